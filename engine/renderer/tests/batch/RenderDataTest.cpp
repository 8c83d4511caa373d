// Render data lists holding script arrays in place.
#include "engine/renderer/tests/support/BatchTestSupport.h"

using namespace batchtest;

// Checks RenderDataList on its own through updateMesh, and then as the data source of a drawn
// sprite. The list keeps the script's arrays rooted instead of copying them, and nativeRoots shows
// how many such holds an array has. That is why script writes appear in the next frame, and why
// clear() both drops the holds and stops the drawing.
class RenderDataTest : public BatchTest {};

TEST_F(RenderDataTest, UpdateMeshGrowsAndKeepsRootsThroughMoves) {
    ASSERT_TRUE(evalOk("var q = quads([[0, 0, 4, 4]], [255, 0, 0, 255]);"));
    RenderDataList list;
    list.updateMesh(3, object("q.v"), object("q.i"));
    // Writing index 3 of an empty list makes it index + 1 long, and the skipped elements exist but
    // are empty.
    ASSERT_EQ(list.size(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_NE(list.getRenderData(i), nullptr);
        EXPECT_EQ(list.getRenderData(i)->getVBytes(), 0u);
        EXPECT_EQ(list.getRenderData(i)->getVertices(), nullptr);
    }
    EXPECT_EQ(list.getRenderData(4), nullptr);
    // One quad is 4 vertices of 20 bytes.
    EXPECT_EQ(list.getRenderData(3)->getVBytes(), 80u);
    EXPECT_EQ(nativeRoots("q.v"), 1u);
    // Growing moves the elements: still one root each, same arrays.
    list.updateMesh(200, object("q.v"), nullptr);
    // Elements 3 and 200 now both hold q.v, while q.i keeps one root because null was passed for
    // it.
    EXPECT_EQ(nativeRoots("q.v"), 2u);
    EXPECT_EQ(nativeRoots("q.i"), 1u);
    EXPECT_EQ(list.getRenderData(3)->getVerticesObject(), object("q.v"));
    // The same arrays again change nothing; null keeps the old array.
    list.updateMesh(3, object("q.v"), object("q.i"));
    list.updateMesh(3, nullptr, nullptr);
    EXPECT_EQ(nativeRoots("q.v"), 2u);
    EXPECT_EQ(list.getRenderData(3)->getIBytes(), 12u);
    // Indexes from script past the cap allocate nothing.
    list.updateMesh(uint64_t(1) << 40, object("q.v"), object("q.i"));
    list.updateMesh(~uint64_t(0), object("q.v"), object("q.i"));
    // Still 201, from index 200. The largest 64-bit index would wrap to 0 if 1 were added before
    // it is compared with the cap.
    EXPECT_EQ(list.size(), 201u);
    list.clear();
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(list.getRenderData(0), nullptr);
    EXPECT_EQ(nativeRoots("q.v"), 0u);
    EXPECT_EQ(nativeRoots("q.i"), 0u);
}

TEST_F(RenderDataTest, ClearedListDrawsNothing) {
    ASSERT_TRUE(evalOk("var q = quads([[0, 0, 4, 4]], [255, 0, 0, 255]);"));
    Assembler* a = assembler("q", {variant(1)});
    sprite(a);
    EXPECT_EQ(frame(), 1u);
    a->getRenderDataList()->clear();
    EXPECT_EQ(frame(), 0u);
    EXPECT_TRUE(isColor(pixel(2, 2), 0, 0, 0));
}

TEST_F(RenderDataTest, ScriptWritesShowWithoutACall) {
    ASSERT_TRUE(evalOk("var q = quads([[0, 0, 4, 4]], [255, 0, 0, 255]);"));
    sprite(assembler("q", {variant(1)}));
    frame();
    EXPECT_TRUE(isColor(pixel(2, 2), 255, 0, 0));
    // The color follows four floats, so it sits at byte 16 of each 20-byte vertex: bytes 16, 36,
    // 56 and 76.
    ASSERT_TRUE(evalOk("for (var k = 0; k < 4; ++k) bytes(q.v).set([0, 0, 255, 255], k * 20 + 16);"));
    frame();
    EXPECT_TRUE(isColor(pixel(2, 2), 0, 0, 255));
}
