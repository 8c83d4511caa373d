// Skeletons drawn into the shared mesh buffers through the render flow: which
// slots draw, how they split into segments, their colour bytes, batching,
// vertex effects, a buffer-pair change and the debug records.
#include "engine/renderer/core/InputAssembler.h"
#include "engine/renderer/core/Pass.h"
#include "engine/spine/AttachmentVertices.h"
#include "engine/spine/RenderSegments.h"
#include "engine/spine/VertexEffectDelegate.h"
#include "engine/spine/tests/SpineRenderFixture.h"

#include <cmath>
#include <cstring>

using namespace spine;
using engine::middleware::MeshBuffer;
using engine::middleware::MiddlewareManager;
using spinetest::skeletonJson;
using spinetest::SpineRenderTest;

namespace {

// Makes room for all but `leave` vertices of the format-5 buffer pair in use,
// so the next display's reservation moves to the next pair.
class Filler : public engine::middleware::IMiddleware {
public:
    // Nothing to advance: this middleware exists only for its place in the render order and the
    // space it takes.
    void update(float) override {}
    // Takes the space without writing any vertices, since a test that uses it looks only at what
    // the display draws afterwards. It must render before the display in the same frame, or the
    // buffer is not yet full when the display reserves its vertices.
    void render(float) override {
        auto& vb = MiddlewareManager::getInstance()->getMeshBuffer(5)->getVertexData();
        // A format-5 vertex takes 20 bytes and a pair is counted as holding 65,535 vertices. With
        // leave at 5, 65,530 vertices are taken, which is 1,310,600 bytes.
        const size_t bytes = (65535 - leave) * 20;
        vb.checkSpace(bytes, true);
        vb.advance(bytes);
    }
    uint32_t getRenderOrder() override { return 0; }
    size_t leave = 0;
};

// Draws one display of six slots under each range in turn, so a range must replace the one before
// it completely and take effect on the next frame.
TEST_F(SpineRenderTest, SlotRangesPickTheDrawnSlots) {
    show(skeletonJson(6));
    struct Case {
        int start, end;
        std::set<int> drawn;
    };
    // Both ends are inclusive and -1 means unset. A start without an end runs to the last slot,
    // while an end without a start draws nothing. With 4..1 the end slot has gone by before the
    // start is reached, so nothing closes the range and slots 4 and 5 draw.
    const Case cases[] = {
        {-1, -1, {0, 1, 2, 3, 4, 5}},
        {-1, 5, {}},
        {2, -1, {2, 3, 4, 5}},
        {3, 3, {3}},
        {1, 3, {1, 2, 3}},
        {4, 1, {4, 5}}, // the end slot before the start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        display->setSlotsRange(c.start, c.end);
        frame();
        EXPECT_EQ(drawnSlots(), c.drawn);
    }
}

// A segment is a run of neighbouring slots that share texture and blend mode. Slot 4 has the same
// key as slots 0 and 1 but still gets its own segment, because joining them would draw it before
// slots 2 and 3.
TEST_F(SpineRenderTest, SegmentsSplitOnTextureAndBlendModeWithTheirFactors) {
    show(skeletonJson(5));
    for (bool premultiplied : {false, true}) {
        SCOPED_TRACE(premultiplied);
        display->setOpacityModifyRGB(premultiplied);
        frame();
        // 0, 1 normal on page a; 2 additive; 3 on page b; 4 normal on page a.
        ASSERT_EQ(assembler->getIACount(), 4u);
        // Offsets and counts are in indices, six to a region. Slots 0 and 1 share the first 12, so
        // the later segments start at 12, 18 and 24.
        const int32_t starts[] = {0, 12, 18, 24};
        const int32_t counts[] = {12, 6, 6, 6};
        const uint32_t names[] = {pageA->name(), pageA->name(), pageB->name(), pageA->name()};
        const int blends[] = {0, 1, 0, 0};
        // Premultiplied alpha changes only the source factor here. The destination factors below
        // hold for both passes of the loop.
        const uint16_t src = premultiplied ? 1 : 770;
        const uint16_t dsts[] = {771, 1, 771, 771};
        for (size_t s = 0; s < 4; ++s) {
            SCOPED_TRACE(s);
            EXPECT_EQ(assembler->getIA(s)->getStart(), starts[s]);
            EXPECT_EQ(assembler->getIA(s)->getCount(), counts[s]);
            engine::renderer::EffectVariant* e = assembler->getEffect(s);
            ASSERT_NE(e, nullptr);
            // The segment must draw with a variant other than the fixture's effect, since blend
            // factors differ between segments of the same display.
            EXPECT_NE(e, effect);
            EXPECT_EQ(e->getHash(), segmentKey(names[s], blends[s], premultiplied, false, false, 7));
            engine::renderer::Pass* pass = e->getPasses().at(0);
            EXPECT_EQ(pass->getState(engine::renderer::Pass::BLEND_SRC), src);
            EXPECT_EQ(pass->getState(engine::renderer::Pass::BLEND_DST), dsts[s]);
            // The alpha channel uses the same destination factor as the colour channels.
            EXPECT_EQ(pass->getState(engine::renderer::Pass::BLEND_DST_ALPHA), dsts[s]);
        }
    }
    // Effects stay in place by index from frame to frame.
    engine::renderer::EffectVariant* first = assembler->getEffect(0);
    // Nothing changed since the last frame, so segment 0 must find its effect again instead of
    // getting a new one.
    frame();
    EXPECT_EQ(assembler->getEffect(0), first);
}

// Checks the blend table and the segment key as plain functions, without drawing anything.
TEST_F(SpineRenderTest, BlendFactorsAndKeys) {
    const struct {
        int mode;
        bool premultiplied;
        uint16_t src, dst;
    } table[] = {
        {0, false, 770, 771}, {0, true, 1, 771},  {1, false, 770, 1}, {1, true, 1, 1},      {2, false, 774, 771},
        {2, true, 774, 771},  {3, false, 1, 769}, {3, true, 1, 769},  {9, false, 770, 771},
    };
    // In modes 2 and 3 the source factor is the same with and without premultiplied alpha, and the
    // unknown mode 9 falls back to the factors of mode 0.
    for (const auto& row : table) {
        const BlendFactors f = blendFactors(row.mode, row.premultiplied);
        EXPECT_EQ(f.src, row.src) << row.mode << row.premultiplied;
        EXPECT_EQ(f.dst, row.dst) << row.mode << row.premultiplied;
    }
    // Each argument adds its own multiple: the blend mode counts in steps of 65,536, the three
    // flags add 1,048,576, 16,777,216 and 33,554,432, and the last number counts in steps of
    // 67,108,864. Its fraction is dropped, so 2.9 adds two steps.
    EXPECT_EQ(segmentKey(5, 1, true, true, true, 2.9), 5.0 + 65536 + 1048576 + 16777216 + 33554432 + 2 * 67108864.0);
    // The sum wraps at 32 bits.
    EXPECT_EQ(segmentKey(7, 0, false, false, false, 64), 7.0);
    // Keys are compared with a tolerance: a difference of 0.009 counts as the same key, one of
    // 0.02 as a change.
    EXPECT_FALSE(segmentKeyChanged(10.0, 10.009));
    EXPECT_TRUE(segmentKeyChanged(10.0, 10.02));
}

// Follows the colour from the skeleton's hex digits to the bytes in the vertex buffer, for each
// pairing of premultiplied alpha and tint.
TEST_F(SpineRenderTest, ColourBytesWithAndWithoutPremultipliedAlphaAndTint) {
    // One slot at alpha 128 / 255 with a dark colour.
    const std::string json = R"({"skeleton": {"spine": "3.8.99"}, "bones": [{"name": "root"}], "slots": [
        {"name": "s0", "bone": "root", "attachment": "a0", "color": "ffffff80", "dark": "402010"}],
        "skins": [{"name": "default", "attachments": {"s0": {"a0": {"path": "red", "width": 4, "height": 4}}}}]})";
    show(json);
    struct Case {
        bool premultiplied, tint;
        std::vector<uint8_t> light, dark;
    };
    // Hex 80 is alpha 128, and 402010 is 64, 32, 16. Premultiplying scales by 128 / 255, so 255
    // becomes 128 and the dark colour becomes 32, 16, 8. The dark colour's fourth byte does not
    // carry the slot's alpha: it is 255 with premultiplied alpha and 0 without.
    const Case cases[] = {
        {false, false, {255, 255, 255, 128}, {}},
        {true, false, {128, 128, 128, 128}, {}},
        {false, true, {255, 255, 255, 128}, {64, 32, 16, 0}},
        {true, true, {128, 128, 128, 128}, {32, 16, 8, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.premultiplied) + std::to_string(c.tint));
        display->setOpacityModifyRGB(c.premultiplied);
        display->setUseTint(c.tint);
        frame();
        // Tint needs a second colour per vertex, so the display moves to the wider format 6 and
        // its vertices land in another buffer.
        const int format = c.tint ? 6 : 5;
        // Exactly one region's four vertices, which also shows that the buffer starts afresh each
        // frame.
        ASSERT_EQ(mesh(format)->getVertexData().getWritePos(), 4 * vertexBytes(format));
        for (size_t v = 0; v < 4; ++v) {
            const uint8_t* bytes = vertex(v, format);
            // The light colour sits in bytes 16 to 19 of a vertex, and with tint the dark colour
            // follows in bytes 20 to 23.
            EXPECT_EQ(std::vector<uint8_t>(bytes + 16, bytes + 20), c.light) << v;
            if (c.tint) {
                EXPECT_EQ(std::vector<uint8_t>(bytes + 20, bytes + 24), c.dark) << v;
            }
        }
    }
}

// The same vertex is read before and after batching is turned on, with the node moved to x 100 and
// scaled by 2.
TEST_F(SpineRenderTest, BatchingMovesVerticesToTheWorldAndDropsTheModel) {
    show(skeletonJson(1));
    ASSERT_TRUE(evalOk("setTRS(units[0], 0, [100, 50, 0], [0, 0, 0, 1], [2, 2, 1]);"));
    frame();
    EXPECT_TRUE(assembler->getUseModel());
    // The region is 4 wide about the root, so its left edge is at -2 in the skeleton's own space.
    // The node's matrix is left to the model transform.
    EXPECT_FLOAT_EQ(x(0), -2);
    display->setBatchEnabled(true);
    frame();
    EXPECT_FALSE(assembler->getUseModel());
    // The node's matrix is now in the vertex itself: -2 scaled by 2 and moved by 100 gives 96.
    // Using the model as well would apply the matrix twice.
    EXPECT_FLOAT_EQ(x(0), 100 - 4);
    // The key tells batched segments apart.
    EXPECT_EQ(assembler->getEffect(0)->getHash(), segmentKey(pageA->name(), 0, false, false, true, 7));
}

TEST_F(SpineRenderTest, NothingDrawsWithoutTextureOpacityOrNode) {
    // Must be set before show, so that the skeleton is set up with page b lacking its texture.
    withoutPageB = true;
    show(skeletonJson(4));
    frame();
    EXPECT_EQ(drawnSlots(), (std::set<int>{0, 1, 2})); // slot 3's page has no texture
    // Opacity 0: nothing drawn, but the slot records are still written.
    display->setDebugSlotsEnabled(true);
    ASSERT_TRUE(evalOk("units[0].opacity[0] = 0; units[0].dirty[0] |= 0x20;"));
    frame(); // the traversal after render takes the new opacity
    frame();
    // The display still ran this frame, but at opacity 0 it adds no segment for the renderer to
    // draw.
    EXPECT_EQ(assembler->getIACount(), 0u);
    std::vector<float> records = debugFloats();
    // A slot record is a type, a length and eight corner floats, ten in all. Three slots and the
    // closing 0 make 31 floats, so the slot without texture has no record either.
    ASSERT_EQ(records.size(), 3u * 10 + 1);
    EXPECT_EQ(records[0], 1);
    EXPECT_EQ(records[1], 8);
    EXPECT_EQ(records.back(), 0);
    // Without a node nothing at all happens.
    display->bindNodeProxy(nullptr);
    frame();
    // The render order comes from the node, so without one it falls back to 0.
    EXPECT_EQ(display->getRenderOrder(), 0u);
}

// One skeleton's vertices end up in two buffer pairs. A segment draws from a single pair, so the
// change must close the open segment even though texture and blend mode stay the same.
TEST_F(SpineRenderTest, APairChangeMidSkeletonStartsANewSegment) {
    show(skeletonJson(2));
    Filler filler;
    filler.leave = 5; // slot 0's four vertices fit, slot 1's do not
    MiddlewareManager::getInstance()->addMiddleware(&filler);
    // Removing and adding the display again puts it behind the filler, so the pair is nearly full
    // by the time the skeleton renders.
    MiddlewareManager::getInstance()->removeMiddleware(display);
    MiddlewareManager::getInstance()->addMiddleware(display);
    frame();
    // The filler lives on the stack, so it has to leave the manager before the test returns. The
    // fatal assertion below can return early, hence the removal comes first.
    MiddlewareManager::getInstance()->removeMiddleware(&filler);
    ASSERT_EQ(assembler->getIACount(), 2u);
    // Index offsets count from the start of the new pair, so slot 1 begins at 0 and not at 6.
    EXPECT_EQ(assembler->getIA(1)->getStart(), 0);
    EXPECT_EQ(assembler->getIA(1)->getCount(), 6);
    EXPECT_EQ(assembler->getIA(0)->getCount(), 6);
    EXPECT_NE(assembler->getIA(0)->getVertexBuffer(), assembler->getIA(1)->getVertexBuffer());
    EXPECT_FLOAT_EQ(x(0), 10 - 2); // slot 1 starts the new pair
}

// A record is a type, the number of floats that follow and the floats themselves, and a type of 0
// ends the list. Type 1 is a region, 2 a mesh and 3 a bone.
TEST_F(SpineRenderTest, DebugRecordsOfSlotsMeshesAndBonesAndTheirOverflow) {
    show(skeletonJson(1, R"(, {"name": "m", "bone": "root", "attachment": "m"})",
                      R"(, "m": {"m": {"type": "mesh", "path": "red", "uvs": [0, 0, 1, 0, 1, 1],
                              "triangles": [0, 1, 2], "vertices": [30, 0, 34, 0, 34, 4], "hull": 3}})"));
    // No array exists until a debug option has been on during a frame.
    EXPECT_EQ(display->getDebugData(), nullptr);
    display->setDebugSlotsEnabled(true);
    display->setDebugMeshEnabled(true);
    display->setDebugBonesEnabled(true);
    frame();
    const std::vector<float> expected = {1, 8, -2, -2, -2, 2, 2,  2, 2, -2, // region corners
                                         2, 6, 30, 0,  34, 0, 34, 4,        // the mesh's one triangle
                                         3, 4, 0,  0,  5,  0,               // the root and its tip
                                         0};
    const std::vector<float> records = debugFloats();
    ASSERT_EQ(records.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(records[k], expected[k], 1e-4) << k;
    // Later frames refill the same script array, so a script may keep hold of it.
    se::Object* array = display->getDebugData();
    frame();
    EXPECT_EQ(display->getDebugData(), array);
    // Stopping leaves an all-zero buffer.
    display->onDisable();
    EXPECT_EQ(debugFloats(), std::vector<float>{0});
}

// Overflow must not hand out a list cut off in the middle of a record, so the whole frame's
// records are dropped and only the closing 0 remains.
TEST_F(SpineRenderTest, TooMuchDebugDataHandsScriptsAnEmptyList) {
    // Six slots of a 3,000-triangle mesh: 6 x 18,002 floats, past 102,400.
    std::string triangles, slots, skins;
    // Repeating one triangle keeps the mesh at three vertices. Each triangle still writes six
    // debug floats, so a slot gives 18,000 and a two-float header. Five such slots would fit at
    // 90,010 floats, while six make 108,012.
    for (int k = 0; k < 3000; ++k) triangles += std::string(k ? "," : "") + "0,1,2";
    for (int k = 0; k < 6; ++k) {
        const std::string n = std::to_string(k);
        slots += R"(, {"name": "m)" + n + R"(", "bone": "root", "attachment": "m"})";
        skins += R"(, "m)" + n +
                 R"(": {"m": {"type": "mesh", "path": "red", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [)" + triangles +
                 R"(], "vertices": [0, 0, 4, 0, 4, 4], "hull": 3}})";
    }
    show(skeletonJson(1, slots, skins));
    display->setDebugMeshEnabled(true);
    frame();
    EXPECT_EQ(debugFloats(), std::vector<float>{0});
    // Within bounds again, the next frame's records are whole.
    display->setDebugMeshEnabled(false);
    display->setDebugSlotsEnabled(true);
    frame();
    // One region record of ten floats and the closing 0, since mesh slots add nothing to the slot
    // records.
    EXPECT_EQ(debugFloats().size(), 11u);
}

// The delegate is attached while it is still empty and gets its effect later, so the display must
// ask it for the effect on each frame.
TEST_F(SpineRenderTest, AVertexEffectMovesEveryVertexAndAnEmptyDelegateDoesNothing) {
    show(skeletonJson(3));
    frame();
    std::vector<float> plain;
    for (size_t v = 0; v < 12; ++v) plain.push_back(x(v));
    auto* effects = new VertexEffectDelegate();
    display->setVertexEffectDelegate(effects);
    // Gives up the creator's reference. The display retained the delegate, so the pointer stays
    // usable below.
    effects->release();
    frame();
    for (size_t v = 0; v < 12; ++v) EXPECT_EQ(x(v), plain[v]) << v;
    effects->initJitter(3, 3);
    frame();
    int moved = 0;
    // Jitter is random within 3 units on each axis. A single vertex may happen to stay put, so the
    // test bounds each one and asks only that some moved.
    for (size_t v = 0; v < 12; ++v) {
        EXPECT_LE(std::fabs(x(v) - plain[v]), 3.0f) << v;
        moved += x(v) != plain[v];
    }
    EXPECT_GT(moved, 0);
}

} // namespace

// The mesh's vertex count and its float count come apart here: the template has three vertices,
// the copied data twelve floats for six. Buffers are sized from the template, so writing by the
// float count would run past them.
TEST_F(SpineRenderTest, AMeshGivenMoreVerticesThanItsTemplateFillsOnlyTheTemplate) {
    show(skeletonJson(1, R"(, {"name": "m", "bone": "root", "attachment": "m"})",
                      R"(, "m": {"m": {"type": "mesh", "path": "red", "uvs": [0, 0, 1, 0, 1, 1],
                              "triangles": [0, 1, 2], "vertices": [30, 0, 34, 0, 34, 4], "hull": 3}})"));
    Slot* slot = display->findSlot("m");
    auto* attachment = static_cast<MeshAttachment*>(slot->getAttachment());
    // Scripts can copy another attachment's vertices into the mesh; the
    // mesh then holds that attachment as its deform attachment.
    auto* wider = new PathAttachment(String("wider"));
    for (int k = 0; k < 12; ++k) wider->getVertices().add(static_cast<float>(k));
    wider->setWorldVerticesLength(12);
    wider->copyTo(attachment);
    ASSERT_EQ(attachment->countWorldFloats(*slot), 12u);
    const DrawnAttachment drawn = drawnAttachment(*attachment);
    ASSERT_NE(drawn.vertices, nullptr);
    ASSERT_EQ(drawn.vertices->triangles->vertexCount, 3);
    // The -1 marks floats that were not written. Three vertices at two floats each may fill only
    // the first six.
    std::vector<float> out(12, -1.f);
    computeWorldPositions(drawn, *attachment, *slot, out.data(), 2);
    // The last float inside the template. The root does not move the points, so float 5 keeps its
    // value 5.
    EXPECT_EQ(out[5], 5.f);
    for (size_t k = 6; k < out.size(); ++k) EXPECT_EQ(out[k], -1.f) << k;
    frame();
    // Four vertices for the region and three for the mesh, not the six that the copied data could
    // fill.
    EXPECT_EQ(mesh()->getVertexData().getWritePos(), (4 + 3) * vertexBytes());
}

namespace {

TEST_F(SpineRenderTest, ClippingCutsTheSlotsUpToItsEndSlot) {
    // The clip keeps x <= 0 and ends at s0: s0 (x -2..2) is cut, s1 (x 8..12) is whole.
    show(R"({"skeleton": {"spine": "3.8.99"}, "bones": [{"name": "root"}], "slots": [
        {"name": "clip", "bone": "root", "attachment": "clip"},
        {"name": "s0", "bone": "root", "attachment": "a0"}, {"name": "s1", "bone": "root", "attachment": "a1"}],
        "skins": [{"name": "default", "attachments": {
          "clip": {"clip": {"type": "clipping", "end": "s0", "vertexCount": 4,
                            "vertices": [-10, -10, 0, -10, 0, 10, -10, 10]}},
          "s0": {"a0": {"path": "red", "width": 4, "height": 4}},
          "s1": {"a1": {"path": "red", "x": 10, "width": 4, "height": 4}}}}]})");
    frame();
    // Clipped and whole slots share page and blend mode, so clipping alone does not split the
    // segment.
    ASSERT_EQ(assembler->getIACount(), 1u);
    auto& ib = mesh()->getIndexData();
    const size_t indexCount = ib.getWritePos() / 2;
    // The whole s1 accounts for six indices. More than six means that part of s0 survived the
    // clip.
    ASSERT_GT(indexCount, 6u);
    float minX = 1e9f, maxClipped = -1e9f;
    // The bound leaves out the last six indices, which belong to s1 as the last slot drawn. Its
    // vertices at 8 to 12 would spoil the maximum.
    for (size_t k = 0; k + 6 < indexCount; ++k) {
        uint16_t index;
        // The index buffer is raw bytes, so each 16-bit index is copied out instead of being read
        // through a cast pointer.
        std::memcpy(&index, ib.getBuffer() + k * 2, 2);
        minX = std::min(minX, x(index));
        maxClipped = std::max(maxClipped, x(index));
    }
    // The part of s0 inside the clip keeps its own left edge.
    EXPECT_NEAR(minX, -2, 1e-4);
    EXPECT_NEAR(maxClipped, 0, 1e-4); // nothing of s0 right of the clip
    EXPECT_EQ(drawnSlots().count(1), 1u);
}

} // namespace
