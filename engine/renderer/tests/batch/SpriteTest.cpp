// Sprite assemblers: local corners written as world positions into the
// scripts' render data only when something changed, the sliced grid, 3D
// sprites taking the node's z, pixels, and render data too small for the
// writers (run under AddressSanitizer in CI).
#include "engine/renderer/tests/support/BatchTestSupport.h"

#include "engine/renderer/flow/AssemblerSprite.h"
#include "engine/renderer/flow/MeshBuffer.h"

#include <functional>

using namespace batchtest;

namespace {

// Runs the four sprite writers on script-made data and reads the results back through script, the
// staging buffer and pixels. A test evaluates its arrays first, since make() looks them up by
// name, then gives the assembler a node and places it. During frame() a sprite with a dirty bit,
// its own or its node's, turns local corners into world positions inside the script's array, and
// that array is then copied for drawing. Data that does not fit the writer must come through
// unchanged.
enum class Kind { Simple2D, Sliced2D, Simple3D, Sliced3D };

} // namespace

class SpriteTest : public BatchTest {
protected:
    void SetUp() override {
        BatchTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before going on.
        if (HasFatalFailure()) return;
        pos3 = new VertexFormat(
            {{"a_position", 3, GL_FLOAT}, {"a_uv0", 2, GL_FLOAT}, {"a_color", 4, GL_UNSIGNED_BYTE, true}});
        owned.push_back(pos3);
    }

    static bool is3D(Kind kind) { return kind == Kind::Simple3D || kind == Kind::Sliced3D; }
    static bool sliced(Kind kind) { return kind == Kind::Sliced2D || kind == Kind::Sliced3D; }

    // A sprite assembler of that kind over script render data `data`, local
    // data `local` and a dirty array `dirty` holding VERTICES_DIRTY.
    AssemblerSprite* make(Kind kind, const std::string& data, const std::string& local, const std::string& dirty,
                          VertexFormat* format = nullptr) {
        AssemblerSprite* a = nullptr;
        switch (kind) {
            case Kind::Simple2D: a = new SimpleSprite2D(); break;
            case Kind::Sliced2D: a = new SlicedSprite2D(); break;
            case Kind::Simple3D: a = new SimpleSprite3D(); break;
            case Kind::Sliced3D: a = new SlicedSprite3D(); break;
        }
        owned.push_back(a);
        // Without an explicit format the kind decides. The tests pass one to pair a 3D writer with
        // a layout that has no room for z.
        a->setVertexFormat(format != nullptr ? format : is3D(kind) ? pos3 : VertexFormat::PosUvColor);
        a->setRenderDataList(renderData(data));
        a->updateEffect(0, variant(1));
        a->setLocalData(object(local));
        EXPECT_TRUE(evalOk("var " + dirty + " = new Uint32Array([2]);"));
        a->setDirty(object(dirty));
        return a;
    }
    // Places the sprite's node; a z other than 0 makes it a 3D node.
    void place(NodeProxy* n, float x, float y, float z = 0) {
        const std::string i = std::to_string(n->getIndex());
        // Rotation is identity and scale is 1, so a world position is simply the local corner plus
        // (x, y, z), which keeps the expected values easy to work out.
        EXPECT_TRUE(evalOk("units[0].is3D[" + i + "] = " + (z != 0 ? "1" : "0") + "; setTRS(units[0], " + i + ", [" +
                           std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) +
                           "], [0, 0, 0, 1], [1, 1, 1]);"));
    }
    // Clears the node bits that make sprites recompute (the render flow does
    // this every frame).
    void settle(NodeProxy* n) {
        // The mask clears the top two bits of the node's dirty word and keeps the other thirty.
        EXPECT_TRUE(evalOk("units[0].dirty[" + std::to_string(n->getIndex()) + "] &= 0x3fffffff;"));
    }

    VertexFormat* pos3 = nullptr;
};

TEST_F(SpriteTest, LocalCornersBecomeWorldPositionsInTheRenderData) {
    struct Case {
        const char* name;
        Kind kind;
        const char* local;
        float x, y, z;
        std::vector<std::pair<int, const char*>> vertices;
    };
    // Simple sprites number their corners left to right, then bottom to top: corner 0 at -50, -50
    // under a node at 10, 20 lands on -40, -30. Sliced sprites have four columns and four rows, so
    // vertex 6 is column 2, row 1: x 90, y 10. The uv values are the same before and after because
    // only positions are written.
    const Case cases[] = {
        {"simple 2D",
         Kind::Simple2D,
         "[-50, -50, 50, 50]",
         10,
         20,
         0,
         {{0, "-40,-30,0.25,0.75"}, {1, "60,-30,0.25,0.75"}, {2, "-40,70,0.25,0.75"}, {3, "60,70,0.25,0.75"}}},
        {"sliced 2D",
         Kind::Sliced2D,
         "[0, 0, 10, 10, 90, 90, 100, 100]",
         0,
         0,
         0,
         {{0, "0,0,0.25,0.75"}, {5, "10,10,0.25,0.75"}, {6, "90,10,0.25,0.75"}, {15, "100,100,0.25,0.75"}}},
        {"simple 3D",
         Kind::Simple3D,
         "[-50, -50, 50, 50]",
         10,
         20,
         5,
         {{0, "-40,-30,5,0.25,0.75"}, {3, "60,70,5,0.25,0.75"}}},
        {"sliced 3D",
         Kind::Sliced3D,
         "[0, 0, 10, 10, 90, 90, 100, 100]",
         1,
         2,
         7,
         {{5, "11,12,7,0.25,0.75"}, {15, "101,102,7,0.25,0.75"}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous case's node so the frame walks this sprite alone.
        roots.clear();
        const std::string id = std::to_string(n++);
        // The number of floats in front of the color: position and uv take 4 in 2D and 5 in 3D.
        const std::string data = "d" + id, fpv = is3D(c.kind) ? "5" : "4";
        ASSERT_TRUE(evalOk("var " + data + " = spriteData(" + (sliced(c.kind) ? "16" : "4") + ", " + fpv +
                           ", [255, 0, 0, 255], " + (sliced(c.kind) ? "GRID" : "QUAD") + ");" + "var local" + id +
                           " = new Float32Array(" + c.local + ");"));
        AssemblerSprite* a = make(c.kind, data, "local" + id, "dirty" + id);
        place(sprite(a), c.x, c.y, c.z);
        EXPECT_EQ(frame(), 1u);
        for (const auto& v : c.vertices) {
            EXPECT_EQ(run("vert(" + data + ", " + std::to_string(v.first) + ", " + fpv + ")"), v.second)
                << "vertex " << v.first;
        }
        // The assembler clears the script's dirty word once it has written the positions,
        // otherwise the sprite would be recomputed every frame.
        EXPECT_EQ(run("dirty" + id + "[0]"), "0");
    }
}

TEST_F(SpriteTest, UnchangedSpritesAreCopiedWithoutRecomputing) {
    ASSERT_TRUE(
        evalOk("var d = spriteData(4, 4, [255, 0, 0, 255], QUAD); var local = new Float32Array([0, 0, 8, 8]);"));
    AssemblerSprite* a = make(Kind::Simple2D, "d", "local", "dirty");
    NodeProxy* n = sprite(a);
    place(n, 10, 10);
    EXPECT_EQ(frame(), 1u);
    EXPECT_EQ(run("vert(d, 3, 4)"), "18,18,0.25,0.75");
    // Nothing dirty: the render data is copied as the scripts left it.
    settle(n);
    ASSERT_TRUE(evalOk("d.v[0] = 3; d.v[1] = 3; local[0] = -100;"));
    EXPECT_EQ(frame(), 1u);
    MeshBuffer* mb = batcher->getMeshBuffer(VertexFormat::PosUvColor);
    // The staging array still holds the frame's vertices here. A 3 proves the script's value was
    // copied; a recompute would have given -90 from the changed local data.
    EXPECT_FLOAT_EQ(mb->getVertexData()[0], 3);
    EXPECT_EQ(run("vert(d, 0, 4)"), "3,3,0.25,0.75");
    // The scripts' dirty bit recomputes from the local data.
    ASSERT_TRUE(evalOk("dirty[0] = 2;"));
    EXPECT_EQ(frame(), 1u);
    // Left edge -100 plus the node's x of 10; the untouched bottom edge 0 plus 10.
    EXPECT_EQ(run("vert(d, 0, 4)"), "-90,10,0.25,0.75");
    EXPECT_EQ(run("dirty[0]"), "0");
    // So does the node moving.
    place(n, 0, 0);
    EXPECT_EQ(frame(), 1u);
    EXPECT_EQ(run("vert(d, 0, 4)"), "-100,0,0.25,0.75");
}

TEST_F(SpriteTest, SpritesDrawWhereTheirNodesAre) {
    ASSERT_TRUE(evalOk("var red = spriteData(4, 4, [255, 0, 0, 255], QUAD);"
                       "var green = spriteData(16, 4, [0, 255, 0, 255], GRID);"
                       "var blue = spriteData(4, 5, [0, 0, 255, 255], QUAD);"
                       "var square = new Float32Array([0, 0, 8, 8]);"
                       "var grid = new Float32Array([0, 0, 2, 2, 6, 6, 8, 8]);"));
    place(sprite(make(Kind::Simple2D, "red", "square", "d1")), 10, 10);
    place(sprite(make(Kind::Sliced2D, "green", "grid", "d2")), 20, 20);
    place(sprite(make(Kind::Simple3D, "blue", "square", "d3")), 0, 20);
    // Red and green share a format and an effect, so they make one batch, and blue makes the
    // other.
    EXPECT_EQ(frame(), 2u); // the 3D format is a mesh buffer of its own
    EXPECT_TRUE(isColor(pixel(14, 14), 255, 0, 0));
    EXPECT_TRUE(isColor(pixel(24, 24), 0, 255, 0));
    // The green grid covers 20 to 28 with lines at 22 and 26. This pixel is in its top left cell
    // and the one before in the middle cell, so outer and inner cells are both checked.
    EXPECT_TRUE(isColor(pixel(21, 27), 0, 255, 0));
    EXPECT_TRUE(isColor(pixel(4, 24), 0, 0, 255));
    EXPECT_TRUE(isColor(pixel(4, 4), 0, 0, 0));
    EXPECT_TRUE(isColor(pixel(30, 30), 0, 0, 0));
}

TEST_F(SpriteTest, RenderDataTooSmallForTheWriterDrawsNothingAndStaysIntact) {
    auto* pos2 = new VertexFormat({{"a_position", 2, GL_FLOAT}});
    owned.push_back(pos2);
    ASSERT_TRUE(evalOk("var square = new Float32Array([0, 0, 8, 8]);"
                       "var grid = new Float32Array([0, 0, 2, 2, 6, 6, 8, 8]);"
                       "var short3 = new Float32Array([1, 2, 3]);"));
    struct Case {
        const char* name;
        Kind kind;
        const char* data;
        const char* local;
        VertexFormat* format;
        uint32_t draws;
    };
    // The simple writers need 4 vertices and 6 indices that stay within 0 to 3, and the sliced
    // ones need 16 vertices, so most cases miss by one. The 2-float cases have the right vertex
    // count, 8 / 2 = 4 and 32 / 2 = 16, and fail only because the format leaves no space for z.
    const Case cases[] = {
        {"3 vertices on a simple sprite", Kind::Simple2D, "spriteData(3, 4, [9, 9, 9, 255], [0, 1, 2, 0, 1, 2])",
         "square", nullptr, 0},
        {"5 indices on a simple sprite", Kind::Simple2D, "spriteData(4, 4, [9, 9, 9, 255], [0, 1, 2, 1, 3])", "square",
         nullptr, 0},
        {"index past the quad", Kind::Simple2D, "spriteData(4, 4, [9, 9, 9, 255], [0, 1, 2, 1, 3, 4])", "square",
         nullptr, 0},
        {"2-float format on a 3D sprite", Kind::Simple3D, "{v: new Float32Array(8), i: new Uint16Array(QUAD)}",
         "square", pos2, 0},
        {"3 vertices on a simple 3D sprite", Kind::Simple3D, "spriteData(3, 5, [9, 9, 9, 255], [0, 1, 2, 0, 1, 2])",
         "square", nullptr, 0},
        {"15 vertices on a sliced sprite", Kind::Sliced2D, "spriteData(15, 4, [9, 9, 9, 255], [0, 1, 2])", "grid",
         nullptr, 0},
        {"2-float format on a sliced 3D sprite", Kind::Sliced3D,
         "{v: new Float32Array(32), i: new Uint16Array([0, 1, 2])}", "grid", pos2, 0},
        // Short local data writes nothing but still draws what is there.
        {"3 local floats", Kind::Simple2D, "spriteData(4, 4, [9, 9, 9, 255], QUAD)", "short3", nullptr, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        roots.clear();
        const std::string data = "h" + std::to_string(n++);
        // The snapshot is taken before the assembler sees the data, so any byte written during the
        // frame shows up in the comparison.
        ASSERT_TRUE(evalOk("var " + data + " = " + c.data + "; var before = bytes(" + data + ".v).join();"));
        AssemblerSprite* a = make(c.kind, data, c.local, "dirty" + data, c.format);
        // Off the origin, so a corner written by mistake would carry the node's offset: local 0, 0
        // would become 3, 4.
        place(sprite(a), 3, 4);
        EXPECT_EQ(frame(), c.draws);
        EXPECT_EQ(run("bytes(" + data + ".v).join() === before"), "true");
    }
}
