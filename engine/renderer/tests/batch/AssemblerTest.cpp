// Assemblers filling the mesh buffers: world positions, ranges, model
// matrices, opacity written into script arrays, and hostile ranges and
// formats (run under AddressSanitizer in CI).
#include "engine/renderer/tests/support/BatchTestSupport.h"

#include "engine/renderer/flow/MeshBuffer.h"
#include "tests/support/OutputCapture.h"

#include <cstring>

using namespace batchtest;

// Runs quads built in script through assemblers and checks the result in three places: the
// vertices and indices staged in the mesh buffer, the pixels of the frame, and the script arrays
// themselves. A test evaluates script to make the arrays, wraps them in an assembler, and either
// calls the assembler directly or puts it on a sprite and calls frame(), which returns the number
// of draws. The staged helpers read what the last frame left, so they need a frame() first.
class AssemblerTest : public BatchTest {
protected:
    // The first `count` floats the mesh buffer of the 20-byte format holds.
    std::vector<float> stagedFloats(size_t count) {
        // Nothing compares count with the amount staged, so callers must ask for no more than the
        // frame wrote.
        MeshBuffer* mb = batcher->getMeshBuffer(VertexFormat::PosUvColor);
        return std::vector<float>(mb->getVertexData(), mb->getVertexData() + count);
    }
    std::vector<uint16_t> stagedIndices(size_t count) {
        MeshBuffer* mb = batcher->getMeshBuffer(VertexFormat::PosUvColor);
        return std::vector<uint16_t>(mb->getIndexData(), mb->getIndexData() + count);
    }
};

// The quad spans 0 to 4, so the move puts it at x 10 to 14 and y 20 to 24; pixel (2, 2) would be
// lit had the move been lost.
TEST_F(AssemblerTest, MovedNodeDrawsShiftedWhileScriptDataStayLocal) {
    ASSERT_TRUE(evalOk("var q = quads([[0, 0, 4, 4]], [255, 0, 0, 255]);"));
    NodeProxy* n = sprite(assembler("q", {variant(1)}));
    moveTo(n, 10, 20);
    EXPECT_EQ(frame(), 1u);
    EXPECT_TRUE(isColor(pixel(12, 22), 255, 0, 0));
    EXPECT_TRUE(isColor(pixel(2, 2), 0, 0, 0));
    EXPECT_EQ(run("Array.prototype.slice.call(q.v, 0, 4).join()"), "0,0,0.25,0.75");
    // The first uv after a two-float position is copied, not clobbered.
    const std::vector<float> staged = stagedFloats(5);
    EXPECT_FLOAT_EQ(staged[0], 10);
    EXPECT_FLOAT_EQ(staged[1], 20);
    EXPECT_FLOAT_EQ(staged[2], 0.25f);
    EXPECT_FLOAT_EQ(staged[3], 0.75f);
}

TEST_F(AssemblerTest, RangeOverTheSecondQuadDrawsItAlone) {
    ASSERT_TRUE(evalOk("var two = quads([[0, 0, 8, 8], [20, 20, 28, 28]], [0, 0, 255, 255]);"));
    Assembler* a = assembler("two", {variant(1)});
    // A quad takes four vertices and six indices, so the second one starts at vertex 4 and index
    // 6.
    a->updateVerticesRange(0, 4, 4);
    a->updateIndicesRange(0, 6, 6);
    sprite(a);
    EXPECT_EQ(frame(), 1u);
    EXPECT_TRUE(isColor(pixel(24, 24), 0, 0, 255));
    EXPECT_TRUE(isColor(pixel(4, 4), 0, 0, 0));
    // Indices of vertices 4..7 become 0..3 plus the vertex offset.
    EXPECT_EQ(stagedIndices(6), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
}

TEST_F(AssemblerTest, UseModelDrawsThroughTheWorldMatrixUnlessIgnored) {
    ASSERT_TRUE(evalOk("var q = quads([[0, 0, 4, 4]], [255, 255, 0, 255]);"));
    Assembler* a = assembler("q", {variant(1)});
    a->setUseModel(true);
    NodeProxy* n = sprite(a);
    moveTo(n, 10, 20);
    EXPECT_EQ(frame(), 1u);
    // Staged positions stay local; the model matrix moves them.
    EXPECT_FLOAT_EQ(stagedFloats(1)[0], 0);
    EXPECT_TRUE(isColor(pixel(12, 22), 255, 255, 0));
    EXPECT_TRUE(isColor(pixel(2, 2), 0, 0, 0));
    a->ignoreWorldMatrix();
    EXPECT_EQ(frame(), 1u);
    EXPECT_TRUE(isColor(pixel(2, 2), 255, 255, 0));
    EXPECT_TRUE(isColor(pixel(12, 22), 0, 0, 0));
}

TEST_F(AssemblerTest, OpacityIsWrittenIntoTheScriptColours) {
    struct Case {
        const char* name;
        int32_t blendSrc;
        bool ignore;
        const char* want;
    };
    // The blend source decides how opacity 128 reaches the colour 200,200,200,255. With factor 1
    // the colour channels are scaled too, 200 * 128 / 255 = 100.4, cut to 100; with GL_SRC_ALPHA
    // the alpha byte alone changes.
    const Case cases[] = {
        {"premultiplied", 1, false, "100,100,100,128"},
        {"straight alpha", GL_SRC_ALPHA, false, "200,200,200,128"},
        {"ignored", 1, true, "200,200,200,255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opacity overwrites the colours in place, so each round needs fresh arrays.
        ASSERT_TRUE(evalOk("var q = quads([[0, 0, 4, 4]], [200, 200, 200, 255]);"
                           "var dirty = new Uint32Array(1);"));
        forgetObjects();
        Assembler* a = assembler("q", {variant(1, effect(c.blendSrc))});
        a->setDirty(object("dirty"));
        if (c.ignore) a->ignoreOpacityFlag();
        NodeProxy* n = sprite(a);
        ASSERT_TRUE(evalOk("units[0].opacity[" + std::to_string(n->getIndex()) + "] = 128;"));
        frame({n});
        // Colour is the last four bytes of a 20-byte vertex: 16 to 19 in the first, 3 * 20 + 16 =
        // 76 to 79 in the fourth.
        EXPECT_EQ(run("Array.prototype.slice.call(bytes(q.v), 16, 20).join()"), c.want);
        EXPECT_EQ(run("Array.prototype.slice.call(bytes(q.v), 76, 80).join()"), c.want);
        if (!c.ignore) {
            EXPECT_EQ(run("dirty[0] & 1"), "0");
        }
        // roots is not emptied between rounds, so a node that kept its assembler would draw again
        // in the next one.
        n->clearAssembler();
    }
}

// Scaling starts from the bytes now in the array, so it adds up over calls: 200,100,50 becomes
// 100,50,25 and then 50,25,12, as 25 * 128 / 255 = 12.5 is cut to 12. Alpha is set, not scaled.
TEST_F(AssemblerTest, PremultipliedOpacityRescalesEveryCall) {
    ASSERT_TRUE(evalOk("var q = quads([[0, 0, 4, 4]], [200, 100, 50, 255]);"));
    Assembler* a = assembler("q", {variant(1, effect(1))});
    a->applyOpacity(0, 128);
    a->applyOpacity(0, 128);
    EXPECT_EQ(run("Array.prototype.slice.call(bytes(q.v), 16, 20).join()"), "50,25,12,128");
    // A passless effect counts as straight alpha.
    auto* passless = new EffectVariant();
    owned.push_back(passless);
    a->updateEffect(0, passless);
    a->applyOpacity(0, 7);
    EXPECT_EQ(run("Array.prototype.slice.call(bytes(q.v), 16, 20).join()"), "50,25,12,7");
}

TEST_F(AssemblerTest, RangeSettersGrowAndResetEmpties) {
    ASSERT_TRUE(evalOk("var q = quads([[0, 0, 4, 4]], [255, 0, 0, 255]);"));
    Assembler* a = assembler("q", {variant(1), variant(1)});
    // The two variants give ranges 0 and 1; setting range 5 grows the list to six and fills 2 to 4
    // with defaults.
    a->updateVerticesRange(5, 1, 2);
    ASSERT_EQ(a->getRangeCount(), 6u);
    for (size_t i = 2; i < 5; ++i) {
        const Assembler::RenderRange* r = a->getRange(i);
        EXPECT_EQ(r->effect, nullptr);
        EXPECT_EQ(r->meshIndex, -1);
        EXPECT_EQ(r->verticesStart, 0);
        EXPECT_EQ(r->verticesCount, -1);
        EXPECT_EQ(r->indicesStart, 0);
        EXPECT_EQ(r->indicesCount, -1);
    }
    // Indexes from script past the cap change nothing and allocate nothing.
    a->updateVerticesRange(uint64_t(1) << 40, 0, 1);
    // Index plus one wraps to 0 here, so the cap has to be tested on the index and not on a size
    // derived from it.
    a->updateMeshIndex(~uint64_t(0), 0);
    a->updateIndicesRange(Assembler::MAX_RANGES, 0, 1);
    a->updateEffect(Assembler::MAX_RANGES, variant(1));
    EXPECT_EQ(a->getRangeCount(), 6u);
    a->reset();
    EXPECT_EQ(a->getRangeCount(), 0u);
    sprite(a);
    EXPECT_EQ(frame(), 0u);
}

TEST_F(AssemblerTest, HostileRangesAndFormatsStayInsideTheData) {
    // The odd views start at bytes 3 and 1, so their floats and 16-bit indices are unaligned. tiny
    // holds less than one 20-byte vertex, and wild names vertex 60000 where q has eight.
    ASSERT_TRUE(evalOk(R"JS(
        var q = quads([[0, 0, 4, 4], [8, 8, 12, 12]], [255, 0, 0, 255]);
        // The same quads seen through views at odd byte offsets.
        var rawV = new ArrayBuffer(q.v.byteLength + 3), rawI = new ArrayBuffer(q.i.byteLength + 1);
        new Uint8Array(rawV, 3).set(bytes(q.v));
        new Uint8Array(rawI, 1).set(bytes(q.i));
        var odd = {v: new Uint8Array(rawV, 3), i: new Uint8Array(rawI, 1)};
        var tiny = {v: new Uint8Array(2), i: new Uint16Array([0, 1, 2])};
        var wild = {v: q.v, i: new Uint16Array([0, 1, 60000])};
    )JS"));
    struct Case {
        const char* name;
        const char* data;
        int32_t vStart, vCount, iStart, iCount;
        uint32_t draws;
    };
    // q has 8 vertices and 12 indices. Counts that are negative or too large run to the end of the
    // data, while a start past the end leaves nothing. With vertices 0 to 3 but all twelve
    // indices, the second quad's 4 to 7 fall outside, and the whole range is dropped, not just
    // that quad.
    const Case cases[] = {
        {"whole", "q", 0, -1, 0, -1, 1},
        {"counts past the end", "q", 0, 1000, 0, 1000, 1},
        {"negative counts from a start", "q", 4, -1, 6, -1, 1},
        {"starts past the end", "q", 100, 4, 100, 6, 0},
        {"negative starts", "q", -5, -1, -7, -1, 1},
        {"indices outside the range", "q", 0, 4, 0, -1, 0},
        {"odd offsets", "odd", 0, -1, 0, -1, 1},
        {"two-byte vertices", "tiny", 0, -1, 0, -1, 0},
        {"index past the vertices", "wild", 0, -1, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        roots.clear();
        Assembler* a = assembler(c.data, {variant(1)});
        a->updateVerticesRange(0, c.vStart, c.vCount);
        a->updateIndicesRange(0, c.iStart, c.iCount);
        NodeProxy* n = sprite(a);
        EXPECT_EQ(frame(), c.draws);
        n->clearAssembler();
    }
}

TEST_F(AssemblerTest, FormatsWithoutPositionOrBytesDrawNothing) {
    ASSERT_TRUE(evalOk("var q = quads([[0, 0, 4, 4]], [255, 0, 0, 255]);"));
    auto* noPosition = new VertexFormat({{"a_uv0", 2, GL_FLOAT}, {"a_color", 4, GL_UNSIGNED_BYTE, true}});
    auto* empty = new VertexFormat({});
    owned.push_back(noPosition);
    owned.push_back(empty);
    // Both rounds share q, so their order matters: the empty format has no colour to write, and
    // the 255 expected for it is what the first round left in byte 11.
    for (VertexFormat* format : {noPosition, empty}) {
        roots.clear();
        Assembler* a = assembler("q", {variant(1)}, format);
        a->applyOpacity(0, 3);
        // The format without position still has a colour (at byte 8).
        EXPECT_EQ(run("bytes(q.v)[11]"), format == noPosition ? "3" : "255");
        NodeProxy* n = sprite(a);
        EXPECT_EQ(frame(), 0u);
        n->clearAssembler();
    }
}

TEST_F(AssemblerTest, HugeRequestIsSkippedWithALogLine) {
    ASSERT_TRUE(evalOk("var rects = []; for (var k = 0; k < 16400; ++k) rects.push([0, 0, 1, 1]);"
                       "var big = quads(rects, [255, 0, 0, 255]);"
                       "var q = quads([[0, 0, 4, 4]], [0, 255, 0, 255]);"));
    // 16,400 quads make 65,600 vertices, more than 16-bit indices can address. The big sprite
    // comes first, so the green pixel shows that skipping it doesn't stop the sprites after it.
    sprite(assembler("big", {variant(1)}));
    sprite(assembler("q", {variant(1)}));
    testsupport::OutputCapture capture;
    EXPECT_EQ(frame(), 1u);
    EXPECT_NE(capture.out().find("65600 vertices"), std::string::npos);
    EXPECT_TRUE(isColor(pixel(2, 2), 0, 255, 0));
    EXPECT_TRUE(isColor(pixel(20, 20), 0, 0, 0));
}
