// Armatures drawn by the real-time display through the render flow: segments
// by texture and blend mode, colour bytes, child armatures in their parent
// slot's place, batching, a buffer-pair change, bone lines and events.
#include "engine/dragonbones/DrawSegments.h"
#include "engine/dragonbones/EngineSlot.h"
#include "engine/dragonbones/runtime/animation/Animation.h"
#include "engine/dragonbones/runtime/armature/Armature.h"
#include "engine/dragonbones/runtime/event/EventObject.h"
#include "engine/dragonbones/tests/RenderFixture.h"
#include "engine/renderer/core/InputAssembler.h"
#include "engine/renderer/core/Pass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using dbtest::SlotSpec;
using dragonBones::blendFactors;
using dragonBones::segmentKey;
using engine::middleware::MiddlewareManager;
using Ranges = std::vector<std::pair<int32_t, int32_t>>;

// Takes all but `leave` vertices of the format-5 pair in use, so the next
// producer's reservation moves to the next pair.
class Filler : public engine::middleware::IMiddleware {
public:
    explicit Filler(std::size_t leaveVertices) : leave(leaveVertices) {}
    void update(float) override {}
    void render(float) override {
        auto& vb = MiddlewareManager::getInstance()->getMeshBuffer(5)->getVertexData();
        // A vertex takes 20 bytes, so leaving 5 free means taking (65535 - 5) * 20 = 1,310,600
        // bytes.
        const std::size_t bytes = (65535 - leave) * 20;
        // Space is reserved before the write position moves over it. The skipped bytes are left
        // unwritten, which does no harm here because no index is added that would draw them.
        vb.checkSpace(bytes, true);
        vb.advance(bytes);
    }
    uint32_t getRenderOrder() override { return 0; }
    std::size_t leave;
};

class DisplayRenderTest : public dbtest::DragonBonesRenderTest {};

// Each case is drawn twice on the same display, with and without premultiplied alpha, and checked
// for its index ranges, effect keys, blend factors, vertices and indices. Neighbouring slots merge
// only while both texture and blend mode stay the same.
TEST_F(DisplayRenderTest, SlotsSplitIntoSegmentsByTextureAndBlendMode) {
    struct Case {
        const char* name;
        std::vector<SlotSpec> slots;
        // Pairs of first index and index count, one per segment. A quad has 6 indices, so three
        // merged slots give {0, 18}.
        Ranges ranges;
        std::vector<int> blends; // per segment
        // Per segment, true where it draws from the second page ("blue") and false for the first
        // ("red").
        std::vector<bool> pageB;
    };
    // In the second case the outer slots share texture and mode but stay apart, since joining them
    // would change the draw order around the additive slot. In the third, slots 0 and 1 merge into
    // 12 indices, then a new mode, a new page and another change of both each open a segment.
    const Case cases[] = {
        {"one texture, normal", {{}, {}, {}}, {{0, 18}}, {0}, {false}},
        {"an additive slot between two",
         {{}, {"red", "add"}, {}},
         {{0, 6}, {6, 6}, {12, 6}},
         {0, 1, 0},
         {false, false, false}},
        {"pages and modes",
         {{}, {}, {"red", "screen"}, {"blue"}, {"red", "multiply"}},
         {{0, 12}, {12, 6}, {18, 6}, {24, 6}},
         {0, 12, 0, 10},
         {false, false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(dbtest::skeletonJson(c.slots));
        // The switch is flipped on a live display. segmentKey takes no premultiplied flag, so both
        // rounds expect the same hash while the pass's source factor still has to follow the
        // switch.
        for (bool premultiplied : {false, true}) {
            SCOPED_TRACE(premultiplied);
            display->setOpacityModifyRGB(premultiplied);
            frame();
            ASSERT_EQ(ranges(), c.ranges);
            for (std::size_t s = 0; s < c.ranges.size(); ++s) {
                SCOPED_TRACE(s);
                engine::renderer::EffectVariant* e = assembler->getEffect(s);
                ASSERT_NE(e, nullptr);
                // The assembler must hold a variant of its own; the effect given to the display is
                // shared and must not take on one segment's texture or blend state.
                EXPECT_NE(e, effect);
                const uint32_t name = c.pageB[s] ? pageB->name() : pageA->name();
                EXPECT_EQ(e->getHash(), segmentKey(name, c.blends[s], false, 7));
                const dragonBones::BlendFactors f = blendFactors(c.blends[s], premultiplied);
                engine::renderer::Pass* pass = e->getPasses().at(0);
                EXPECT_EQ(pass->getState(engine::renderer::Pass::BLEND_SRC), f.src);
                EXPECT_EQ(pass->getState(engine::renderer::Pass::BLEND_DST), f.dst);
                // The alpha channel uses the same pair of factors as the colour channels.
                EXPECT_EQ(pass->getState(engine::renderer::Pass::BLEND_SRC_ALPHA), f.src);
                EXPECT_EQ(pass->getState(engine::renderer::Pass::BLEND_DST_ALPHA), f.dst);
            }
        }
        // Each slot's quad, rebased onto its first vertex, at its bone's x.
        std::vector<uint16_t> expected;
        // Bones stand 10 apart and a quad begins 2 to the left of its bone, so slot 2 starts at x
        // = 18.
        for (uint16_t k = 0; k < c.slots.size(); ++k) {
            // For slot 1 this gives 4, 5, 6, 5, 7, 6. Numbering runs on across segments because
            // they all lie in one buffer pair.
            for (uint16_t i : {0, 1, 2, 1, 3, 2}) expected.push_back(static_cast<uint16_t>(4 * k + i));
            EXPECT_FLOAT_EQ(vertex(4 * k).x, 10.0f * k - 2) << k;
        }
        EXPECT_EQ(indices(), expected);
        // Effects stay in place by index from frame to frame.
        engine::renderer::EffectVariant* first = assembler->getEffect(0);
        frame();
        EXPECT_EQ(assembler->getEffect(0), first);
        hide();
    }
}

TEST_F(DisplayRenderTest, BlendFactorsAndKeys) {
    // Premultiplying changes only the source factor of modes 0 and 1, from 0x302 to 1; modes 10
    // and 12 give the same factors either way.
    const struct {
        int mode;
        bool premultiplied;
        uint16_t src, dst;
    } table[] = {
        {0, false, 0x302, 0x303},  {0, true, 1, 0x303},      {1, false, 0x302, 1},  {1, true, 1, 1},
        {10, false, 0x306, 0x303}, {10, true, 0x306, 0x303}, {12, false, 1, 0x301}, {12, true, 1, 0x301},
        {2, false, 0x302, 0x303}, // every other mode draws as normal
    };
    for (const auto& row : table) {
        const dragonBones::BlendFactors f = blendFactors(row.mode, row.premultiplied);
        EXPECT_EQ(f.src, row.src) << row.mode << row.premultiplied;
        EXPECT_EQ(f.dst, row.dst) << row.mode << row.premultiplied;
    }
    // The key is a sum of fields: the texture name, the mode times 2^16, the batch flag times 2^24
    // and the last argument, cut to a whole number, times 2^25. Here 2.9 counts as 2.
    EXPECT_EQ(segmentKey(5, 1, true, 2.9), 5.0 + 65536 + 16777216 + 2 * 33554432.0);
    // The mode is cut to a byte and the sum wraps at 32 bits.
    EXPECT_EQ(segmentKey(5, 0x101, false, 128), 5.0 + 65536);
}

// Results are cut to whole bytes, not rounded. With opacity 128, alpha is 127 * 128 / 255 = 63.7,
// stored as 63; premultiplying then turns green into 127 * 63 / 255 = 31.4, stored as 31.
TEST_F(DisplayRenderTest, ColourBytesFromTheSlotTheNodeAndPremultipliedAlpha) {
    // Multipliers (1, 0.5, 0, 0.5): the slot's colour is (255, 127, 0, 127).
    show(dbtest::skeletonJson({{"red", "normal", R"(,"color":{"rM":100,"gM":50,"bM":0,"aM":50})"}}));
    struct Case {
        const char* name;
        bool premultiplied;
        engine::Color4B nodeColor;
        int opacity;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"plain", false, {255, 255, 255, 255}, 255, {255, 127, 0, 127}},
        {"premultiplied", true, {255, 255, 255, 255}, 255, {127, 63, 0, 127}},
        {"node colour", false, {0, 255, 255, 0}, 255, {0, 127, 0, 127}}, // its alpha plays no part
        {"node opacity", false, {255, 255, 255, 255}, 128, {255, 127, 0, 63}},
        {"both", true, {255, 255, 255, 255}, 128, {63, 31, 0, 63}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        display->setOpacityModifyRGB(c.premultiplied);
        display->setColor(c.nodeColor);
        // The script writes opacity straight into the node's unit memory, so it has to set the
        // dirty bit itself; the |= keeps bits that are already set.
        ASSERT_TRUE(evalOk("units[0].opacity[0] = " + std::to_string(c.opacity) + "; units[0].dirty[0] |= 0x20;"));
        frame(); // the traversal after render takes the new opacity
        frame();
        ASSERT_EQ(vertexCount(), 4u);
        for (std::size_t v = 0; v < 4; ++v) {
            const dbtest::Vertex out = vertex(v);
            EXPECT_EQ((std::vector<uint8_t>{out.r, out.g, out.b, out.a}), c.bytes) << v;
        }
    }
}

// Five slots go in and three quads come out: the child's quad takes the second place, and the two
// slots without a picture leave no gap in the vertices.
TEST_F(DisplayRenderTest, AChildArmatureDrawsInItsParentSlotsPlaceAndHiddenOrUntexturedSlotsDrawNothing) {
    const std::string child = R"({"name":"child","bone":[{"name":"croot"}],"slot":[{"name":"cs","parent":"croot"}],
        "skin":[{"name":"","slot":[{"name":"cs","display":[{"name":"blue"}]}]}],"animation":[]})";
    SlotSpec kid{"red", "normal", R"(,"color":{"aM":50})", R"({"type":"armature","name":"child"})"};
    SlotSpec hidden{"red", "normal", R"(,"displayIndex":-1)"};
    SlotSpec missing{"nowhere"}; // a region no atlas has
    show(dbtest::skeletonJson({{}, kid, hidden, missing, {}}, "", "", child));
    frame();
    // s0, the child's slot in kid's place, s4: three segments by page.
    ASSERT_EQ(vertexCount(), 12u);
    EXPECT_EQ(ranges(), (Ranges{{0, 6}, {6, 6}, {12, 6}}));
    EXPECT_FLOAT_EQ(vertex(0).x, -2);
    EXPECT_FLOAT_EQ(vertex(4).x, 8);
    // Slot s4 sits on the bone at x = 40, so its quad starts at 38, directly behind the child's
    // four vertices.
    EXPECT_FLOAT_EQ(vertex(8).x, 38);
    // The parent slot's alpha passes down.
    EXPECT_EQ(vertex(4).a, 127);
    // The halved alpha belongs to the child's branch alone; slots beside it keep full alpha.
    EXPECT_EQ(vertex(0).a, 255);
    EXPECT_EQ(assembler->getEffect(1)->getHash(), segmentKey(pageB->name(), 0, false, 7));

    // The child's display has the root's; points map into the root's space.
    dragonBones::Armature* childArmature = display->getArmature()->getSlot("s1")->getChildArmature();
    ASSERT_NE(childArmature, nullptr);
    auto* childDisplay = static_cast<dragonBones::EngineArmatureDisplay*>(childArmature->getDisplay());
    EXPECT_EQ(childDisplay->getRootDisplay(), display);
    EXPECT_EQ(display->getRootDisplay(), display);
    // The child hangs on the bone at x = 10, so (1, 2) becomes (11, 2). For the root display the
    // mapping changes nothing, as the last check shows.
    const engine::Vec2 inRoot = childDisplay->convertToRootSpace(engine::Vec2(1, 2));
    EXPECT_FLOAT_EQ(inRoot.x, 11);
    EXPECT_FLOAT_EQ(inRoot.y, 2);
    EXPECT_FLOAT_EQ(display->convertToRootSpace(engine::Vec2(1, 2)).x, 1);
}

// Unbatched vertices stay in node space and the model matrix places them when drawn. Batched ones
// are already transformed: the corner (-2, -2), scaled by 2 and moved by (100, 50), lands on (96,
// 46).
TEST_F(DisplayRenderTest, BatchingMovesVerticesIntoTheWorldAndDropsTheModel) {
    show(dbtest::skeletonJson({{}}));
    ASSERT_TRUE(evalOk("setTRS(units[0], 0, [100, 50, 0], [0, 0, 0, 1], [2, 2, 1]);"));
    frame();
    EXPECT_TRUE(assembler->getUseModel());
    EXPECT_FLOAT_EQ(vertex(0).x, -2);
    display->setBatchEnabled(true);
    frame();
    EXPECT_FALSE(assembler->getUseModel());
    EXPECT_FLOAT_EQ(vertex(0).x, 100 - 4);
    EXPECT_FLOAT_EQ(vertex(0).y, 50 - 4);
    EXPECT_EQ(assembler->getEffect(0)->getHash(), segmentKey(pageA->name(), 0, true, 7));
}

TEST_F(DisplayRenderTest, APairChangeMidArmatureStartsANewSegment) {
    show(dbtest::skeletonJson({{}, {}}));
    // The filler has to render before the factory to use up the pair first, so the factory is
    // taken off the schedule and added again behind it. Slot 0 then leaves one free vertex, too
    // few for slot 1's four.
    Filler filler(5); // slot 0's four vertices fit, slot 1's do not
    MiddlewareManager::getInstance()->addMiddleware(&filler);
    factory->stopSchedule();
    MiddlewareManager::getInstance()->addMiddleware(factory);
    frame();
    // The filler lives on the stack, so it is unregistered before the ASSERT below can leave the
    // test early.
    MiddlewareManager::getInstance()->removeMiddleware(&filler);
    // Both ranges begin at 0 because each pair has its own index buffer, and the filler used up
    // vertices only.
    ASSERT_EQ(ranges(), (Ranges{{0, 6}, {0, 6}}));
    EXPECT_NE(assembler->getIA(0)->getVertexBuffer(), assembler->getIA(1)->getVertexBuffer());
    EXPECT_FLOAT_EQ(vertex(0).x, 10 - 2); // slot 1 starts the new pair
    EXPECT_EQ(indices(), (std::vector<uint16_t>{0, 1, 2, 1, 3, 2}));
}

TEST_F(DisplayRenderTest, NothingIsDrawnWithoutNodeEffectOrRenderPass) {
    show(dbtest::skeletonJson({{}}));
    // Without an effect the display adds nothing to the assembler, and setting one again is enough
    // to resume drawing on the next frame.
    display->setEffect(nullptr);
    frame();
    EXPECT_EQ(assembler->getIACount(), 0u);
    display->setEffect(effect);
    frame();
    EXPECT_EQ(assembler->getIACount(), 1u);
    // Outside the manager's render pass the assembler is only reset.
    display->dbRender();
    EXPECT_EQ(assembler->getIACount(), 0u);
    display->bindNodeProxy(nullptr);
    frame();
    // With no node to ask, the render order falls back to 0; the frame before it also has to get
    // through without a node.
    EXPECT_EQ(display->getRenderOrder(), 0u);
}

TEST_F(DisplayRenderTest, BoneLinesStartWithTheirCountAndShortBonesAreFiveLong) {
    const std::string json = dbtest::skeletonJson({{}, {}});
    // b1 gets a length of 20.
    const std::string withLength =
        std::string(json).replace(json.find(R"("name":"b1")"), 11, R"("name":"b1","length":20)");
    show(withLength);
    EXPECT_EQ(display->getDebugData(), nullptr);
    display->setDebugBonesEnabled(true);
    frame();
    se::Object* array = display->getDebugData();
    ASSERT_NE(array, nullptr);
    uint8_t* bytes = nullptr;
    std::size_t length = 0;
    ASSERT_TRUE(array->getTypedArrayData(&bytes, &length));
    // Only a lower bound is checked, as the array may be larger than its content; the leading
    // count tells how many floats are valid.
    ASSERT_GE(length, 13u * 4);
    std::vector<float> floats(13);
    std::memcpy(floats.data(), bytes, 13 * 4);
    // The count 12 is three bones of four floats, each a start and an end point. The root and b0
    // have no length and get 5, while b1 runs from x = 10 to 10 + 20 = 30.
    const std::vector<float> expected = {12, 0, 0, 5, 0, 0, 0, 5, 0, 10, 0, 30, 0};
    for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(floats[k], expected[k], 1e-4) << k;
    frame();
    // The same script array is refilled from frame to frame, so a reference held by script stays
    // valid.
    EXPECT_EQ(display->getDebugData(), array);
}

TEST_F(DisplayRenderTest, EventsReachTheCallbackOnlyForAddedTypes) {
    show(dbtest::skeletonJson({{}}));
    std::vector<std::string> received;
    display->setDBEventCallback([&](dragonBones::EventObject* event) { received.push_back(event->type); });
    display->addDBEventListener("complete", nullptr);
    EXPECT_TRUE(display->hasDBEventListener("complete"));
    EXPECT_FALSE(display->hasDBEventListener("start"));
    display->getAnimation()->play("idle", 1);
    // "idle" lasts 6 frames, so 20 are enough to finish its single play.
    for (int k = 0; k < 20; ++k) frame();
    EXPECT_EQ(received, std::vector<std::string>{"complete"});

    // Removed, or without a callback: nothing.
    received.clear();
    // One borrowed event serves all the dispatches below. The test owns it throughout and hands it
    // back to the pool itself at the end.
    dragonBones::EventObject* event = dragonBones::BaseObject::borrowObject<dragonBones::EventObject>();
    event->type = "complete";
    display->dispatchDBEvent("complete", event);
    EXPECT_EQ(received.size(), 1u);
    display->removeDBEventListener("complete", nullptr);
    display->dispatchDBEvent("complete", event);
    // The listener is put back so that the missing callback is the only reason the last dispatch
    // delivers nothing.
    display->addDBEventListener("complete", nullptr);
    display->setDBEventCallback(nullptr);
    display->dispatchDBEvent("complete", event);
    EXPECT_EQ(received.size(), 1u);
    event->returnToPool();
}

} // namespace
