// Tiled-map assemblers drawing registered children between their tile
// ranges, and 3D particle assemblers copying particles and trails untouched
// into one mesh buffer per vertex format.
#include "engine/renderer/tests/support/BatchTestSupport.h"

#include "engine/renderer/flow/MeshBuffer.h"
#include "engine/renderer/flow/Particle3DAssembler.h"
#include "engine/renderer/flow/TiledMapAssembler.h"

#include <cstring>

using namespace batchtest;

class TiledMapTest : public BatchTest {
protected:
    void SetUp() override {
        BatchTest::SetUp();
        if (HasFatalFailure()) return;
        // Three overlapping opaque tiles, one range each: red 0..16,
        // blue 6..22, white 12..28; a green object 3..19 stands on the map.
        ASSERT_TRUE(evalOk(R"JS(
            var tiles = quads([[0, 0, 16, 16], [6, 6, 22, 22], [12, 12, 28, 28]], [255, 0, 0, 255]);
            for (var k = 4; k < 8; ++k) bytes(tiles.v).set([0, 0, 255, 255], k * 20 + 16);
            for (var k = 8; k < 12; ++k) bytes(tiles.v).set([255, 255, 255, 255], k * 20 + 16);
            var object = quads([[3, 3, 19, 19]], [0, 255, 0, 255]);
        )JS"));
        map = new TiledMapAssembler();
        owned.push_back(map);
        map->setVertexFormat(VertexFormat::PosUvColor);
        map->setRenderDataList(renderData("tiles"));
        for (uint64_t r = 0; r < 3; ++r) {
            map->updateEffect(r, variant(1));
            map->updateMeshIndex(r, 0);
            map->updateVerticesRange(r, static_cast<int32_t>(r * 4), 4);
            map->updateIndicesRange(r, static_cast<int32_t>(r * 6), 6);
        }
        mapNode = sprite(map);
        child = sprite(assembler("object", {variant(1)}), 1, mapNode);
    }

    // Which colour shows where tile 0 and the object overlap, where tiles 0
    // and 1 and the object do, and where all four do.
    std::string order() {
        frame();
        std::string out;
        for (int xy : {4, 7, 13}) {
            const testsupport::Rgba p = pixel(xy, xy);
            out += isColor(p, 255, 0, 0)       ? "red"
                   : isColor(p, 0, 0, 255)     ? "blue"
                   : isColor(p, 0, 255, 0)     ? "green"
                   : isColor(p, 255, 255, 255) ? "white"
                                               : "other";
            if (xy != 13) out += " ";
        }
        return out;
    }
    int32_t verticesDrawn() { return batcher->getMeshBuffer(VertexFormat::PosUvColor)->getVertexOffset(); }

    TiledMapAssembler* map = nullptr;
    NodeProxy* mapNode = nullptr;
    NodeProxy* child = nullptr;
};

TEST_F(TiledMapTest, ChildrenDrawJustBeforeTheirRange) {
    // Without registration the object is an ordinary child, drawn after.
    EXPECT_EQ(order(), "green green green");
    // Before range 1: after red, under blue and white; drawn once.
    map->updateNodes(1, {"nope", child->getID()});
    EXPECT_EQ(order(), "green blue white");
    EXPECT_EQ(verticesDrawn(), 16);
    // Index 0: before every tile.
    map->clearNodes(1);
    map->updateNodes(0, {child->getID()});
    child->enableVisit(true);
    EXPECT_EQ(order(), "red blue white");
    // Index 3, one past the last range: after every tile.
    map->clearNodes(0);
    map->updateNodes(3, {child->getID()});
    child->enableVisit(true);
    EXPECT_EQ(order(), "green green green");
    EXPECT_EQ(verticesDrawn(), 16);
    // Index 5: never, and the map left the object unvisited.
    map->clearNodes(3);
    map->updateNodes(5, {child->getID()});
    EXPECT_EQ(order(), "red blue white");
    EXPECT_EQ(verticesDrawn(), 12);
}

TEST_F(TiledMapTest, RegisteredChildUsesTheMapsCurrentMatrix) {
    map->updateNodes(1, {child->getID()});
    frame();
    // The map moves; the object's own world record is stale, as the
    // regular walk no longer visits it.
    moveTo(mapNode, 2, 2);
    frame();
    EXPECT_TRUE(isColor(pixel(6, 6), 0, 255, 0)); // object 5..21 over red 2..18
    EXPECT_TRUE(isColor(pixel(4, 4), 255, 0, 0));
    EXPECT_EQ(verticesDrawn(), 16);
}

// Maps drawn as each other's registered children (after their last range),
// far deeper than the native stack would allow if each map's drawing called
// the next; the leaf at the end still draws, once.
TEST_F(BatchTest, MapsNestedAsEachOthersChildrenDrawWithoutNativeRecursion) {
    const int depth = 50000;
    makeUnit(0, depth + 1);
    ASSERT_TRUE(evalOk("var leaf = quads([[4, 4, 12, 12]], [0, 255, 0, 255]);"
                       "for (var i = 0; i <= " +
                       std::to_string(depth) + "; ++i) { units[0].dirty[i] |= 0x80; units[0].culling[i] = 1; }"));
    uint8_t* parents = nullptr;
    size_t length = 0;
    ASSERT_TRUE(object("units[0].parent")->getTypedArrayData(&parents, &length));
    ASSERT_GE(length, static_cast<size_t>(depth + 1) * 8);
    std::vector<NodeProxy*> chain;
    NodeProxy* parent = nullptr;
    for (int i = 0; i <= depth; ++i) {
        NodeProxy* n = proxy(0, static_cast<uint64_t>(i), "n" + std::to_string(i));
        chain.push_back(n);
        if (parent == nullptr) {
            roots.push_back(n);
        } else {
            // Its parent record (unit, index), as the scripts write it.
            const uint32_t record[2] = {0, static_cast<uint32_t>(i - 1)};
            std::memcpy(parents + static_cast<size_t>(i) * 8, record, sizeof(record));
            n->notifyUpdateParent();
            auto* map = new TiledMapAssembler();
            owned.push_back(map);
            map->updateNodes(0, {n->getID()});
            parent->setAssembler(map);
        }
        parent = n;
    }
    parent->setAssembler(assembler("leaf", {variant(1)}));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(frame(), 1u) << i;
        EXPECT_TRUE(isColor(pixel(8, 8), 0, 255, 0)) << i;
        EXPECT_EQ(batcher->getMeshBuffer(VertexFormat::PosUvColor)->getVertexOffset(), 4) << i;
    }
    // Leaf first: a node destroyed above a long chain re-levels all of it.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->destroyImmediately();
}

TEST(Particle3DAssemblerSpaces, KeepTheLowEightBits) {
    auto* a = new Particle3DAssembler();
    EXPECT_EQ(a->getParticleSpace(), 1);
    EXPECT_EQ(a->getTrailSpace(), 1);
    a->setTrailSpace(257);
    a->setParticleSpace(-1);
    EXPECT_EQ(a->getTrailSpace(), 1);
    EXPECT_EQ(a->getParticleSpace(), 255);
    a->release();
}

class ParticleTest : public BatchTest {};

TEST_F(ParticleTest, ParticlesAndTrailsFillTwoMeshBuffersUntouched) {
    auto* trailFormat =
        new VertexFormat({{"a_position", 3, GL_FLOAT}, {"a_uv0", 2, GL_FLOAT}, {"a_color", 4, GL_UNSIGNED_BYTE, true}});
    owned.push_back(trailFormat);
    ASSERT_TRUE(evalOk(R"JS(
        var particles = quads([[0, 0, 8, 8]], [255, 0, 0, 255]);
        var trails = spriteData(4, 5, [0, 0, 255, 255], QUAD);
        [[20, 20], [28, 20], [20, 28], [28, 28]].forEach(function (p, k) { trails.v[k * 6] = p[0]; trails.v[k * 6 + 1] = p[1]; trails.v[k * 6 + 2] = 0.5; });
        var before = bytes(particles.v).join() + "|" + bytes(trails.v).join();
    )JS"));
    auto* a = new Particle3DAssembler();
    owned.push_back(a);
    a->setVertexFormat(VertexFormat::PosUvColor);
    a->setTrailVertexFormat(trailFormat);
    RenderDataList* list = renderData("particles");
    renderData("trails", list, 1);
    a->setRenderDataList(list);
    a->updateEffect(0, variant(1));
    a->updateEffect(1, variant(2));
    NodeProxy* n = sprite(a);
    moveTo(n, 3, 3); // not applied: the scripts place particles themselves
    EXPECT_EQ(frame(), 2u);
    EXPECT_TRUE(isColor(pixel(1, 1), 255, 0, 0));
    EXPECT_TRUE(isColor(pixel(24, 24), 0, 0, 255));
    EXPECT_EQ(run("bytes(particles.v).join() + '|' + bytes(trails.v).join() === before"), "true");
    MeshBuffer* particleBuffer = batcher->getMeshBuffer(VertexFormat::PosUvColor);
    MeshBuffer* trailBuffer = batcher->getMeshBuffer(trailFormat);
    ASSERT_NE(particleBuffer, trailBuffer);
    EXPECT_EQ(std::memcmp(particleBuffer->getVertexBytes(), list->getRenderData(0)->getVertices(), 80), 0);
    EXPECT_EQ(std::memcmp(trailBuffer->getVertexBytes(), list->getRenderData(1)->getVertices(), 96), 0);
    // Without a trail format the trails draw nothing.
    a->setTrailVertexFormat(nullptr);
    EXPECT_EQ(frame(), 1u);
}
