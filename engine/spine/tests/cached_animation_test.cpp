// Cached displays: the play clock (start, end, complete, loops, the queue,
// pause and time scales), shared and private caches, and the replay, whose
// bytes match what the real-time display draws for the same pose.
#include "engine/foundation/AutoreleasePool.h"
#include "engine/middleware/FrameCacheBudget.h"
#include "engine/renderer/core/InputAssembler.h"
#include "engine/renderer/core/Pass.h"
#include "engine/spine/SkeletonAnimation.h"
#include "engine/spine/SkeletonCacheAnimation.h"
#include "engine/spine/SkeletonDataMgr.h"
#include "engine/spine/tests/SpineFixtures.h"
#include "engine/spine/tests/SpineRenderFixture.h"
#include "tests/support/OutputCapture.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace spine;
using spinetest::skeletonJson;
using spinetest::withAnimations;

namespace {

const float kInterval = SkeletonCache::FrameInterval;

// What one frame drew: the mesh buffer's bytes and the assembler's ranges.
struct Drawn {
    std::vector<uint8_t> vertices;
    std::vector<uint8_t> indices;
    std::vector<int32_t> ranges; // start, count per input assembler
    std::vector<double> keys;    // per effect
};

class CachedAnimationTest : public spinetest::SpineRenderTest {
protected:
    void TearDown() override {
        for (auto& display : displays) display.reset();
        SkeletonCacheMgr::destroyInstance();
        engine::drainAutoreleasePool();
        for (const std::string& uuid : uuids) SkeletonDataMgr::getInstance()->releaseData(uuid);
        SpineRenderTest::TearDown();
    }
    // Registers the skeleton (with its animations) under the uuid.
    void registerSkeleton(const std::string& uuid, const std::string& json) {
        read(withAnimations(json));
        SkeletonDataMgr::getInstance()->registerData(uuid, data, atlas, loader, {});
        data = nullptr;
        atlas = nullptr;
        loader = nullptr;
        uuids.push_back(uuid);
    }
    SkeletonCacheAnimation* cached(const std::string& uuid, bool shared) {
        displays.emplace_back(new SkeletonCacheAnimation(uuid, shared));
        return displays.back().get();
    }
    // Updates one frame interval at a time, recording the listeners' calls.
    void listen(SkeletonCacheAnimation* display) {
        display->setStartListener([this](const std::string& name) { heard.push_back("start " + name); });
        display->setEndListener([this](const std::string& name) { heard.push_back("end " + name); });
        display->setCompleteListener([this](const std::string& name) { heard.push_back("complete " + name); });
    }
    Drawn drawn(int format) {
        frame();
        Drawn out;
        auto& vb = mesh(format)->getVertexData();
        auto& ib = mesh(format)->getIndexData();
        out.vertices.assign(vb.getBuffer(), vb.getBuffer() + vb.getWritePos());
        out.indices.assign(ib.getBuffer(), ib.getBuffer() + ib.getWritePos());
        for (size_t k = 0; k < assembler->getIACount(); ++k) {
            out.ranges.push_back(assembler->getIA(k)->getStart());
            out.ranges.push_back(assembler->getIA(k)->getCount());
            out.keys.push_back(assembler->getEffect(k)->getHash());
        }
        return out;
    }

    std::vector<spinetest::RefPtr<SkeletonCacheAnimation>> displays;
    std::vector<std::string> uuids;
    std::vector<std::string> heard;
};

TEST_F(CachedAnimationTest, APlayStartsOnceAndEndsAtItsLastFrame) {
    registerSkeleton("hero", skeletonJson(1));
    for (bool loop : {true, false}) {
        SCOPED_TRACE(loop);
        heard.clear();
        SkeletonCacheAnimation* display = cached("hero", false);
        listen(display);
        EXPECT_EQ(display->getFrameIndex(), -1);
        display->setAnimation("move", loop);
        EXPECT_EQ(display->getFrameIndex(), 0);
        display->update(kInterval);
        EXPECT_EQ(heard, std::vector<std::string>{"start move"});
        int lastBeforeEnd = -1;
        for (int n = 1; n < 100; ++n) {
            const size_t before = heard.size();
            const int index = display->getFrameIndex();
            display->update(kInterval);
            if (heard.size() != before && lastBeforeEnd < 0) {
                lastBeforeEnd = index;
                // Frame 29 of the 30 is reached: a loop goes back to 0 without
                // drawing it, a single play holds it.
                EXPECT_EQ(display->getFrameIndex(), loop ? 0 : 29);
            }
        }
        EXPECT_GE(lastBeforeEnd, 27);
        const std::vector<std::string> play = {"end move", "complete move"};
        std::vector<std::string> expected = {"start move"};
        for (int plays = loop ? 3 : 1; plays > 0; --plays) expected.insert(expected.end(), play.begin(), play.end());
        EXPECT_EQ(heard, expected);
    }
}

TEST_F(CachedAnimationTest, CapturingStopsAtTheByteBoundAndTheLastFrameIsHeld) {
    using engine::middleware::FrameCacheBudget;
    static_assert(FrameCacheBudget::kByteLimit < (size_t{1} << 30), "well under a gigabyte");
    registerSkeleton("hero", skeletonJson(1));
    // The bytes of the first three frames of "move".
    SkeletonCache* probe = cached("hero", false)->getSkeletonCache();
    EXPECT_EQ(probe->getBudget().getLimit(), FrameCacheBudget::kByteLimit);
    probe->buildAnimationFrames("move");
    probe->advanceToFrame("move", 2);
    const size_t bound = probe->getCachedBytes();
    EXPECT_GE(bound, 3u * 4u * 24u);

    SkeletonCacheAnimation* display = cached("hero", false);
    SkeletonCache* cache = display->getSkeletonCache();
    cache->getBudget().setLimit(bound);
    listen(display);
    testsupport::OutputCapture capture;
    display->setAnimation("move", false);
    for (int n = 0; n < 10; ++n) display->update(kInterval);
    SkeletonCache::AnimationFrames* move = cache->buildAnimationFrames("move");
    EXPECT_EQ(move->getFrameCount(), 3);
    EXPECT_EQ(cache->getCachedBytes(), bound);
    EXPECT_TRUE(move->isCutShort());
    EXPECT_FALSE(move->isComplete());
    // The last captured frame is held; the play never ends.
    EXPECT_EQ(display->getFrameIndex(), 2);
    EXPECT_EQ(heard, std::vector<std::string>{"start move"});
    // Another animation of the cache gets nothing either; one line said so.
    display->setAnimation("spin", false);
    for (int n = 0; n < 3; ++n) display->update(kInterval);
    EXPECT_EQ(cache->buildAnimationFrames("spin")->getFrameCount(), 0);
    EXPECT_EQ(capture.out(), "Spine: the frame cache of \"hero\" reached " + std::to_string(bound) + " bytes (bound " +
                                 std::to_string(bound) +
                                 ") at animation \"move\": caching stops and the last cached frame is held\n");
    // Frames given back make room again.
    cache->resetAllAnimationFrames();
    EXPECT_FALSE(move->isCutShort());
    cache->advanceToFrame("spin", 0);
    EXPECT_EQ(cache->buildAnimationFrames("spin")->getFrameCount(), 1);
}

TEST_F(CachedAnimationTest, QueuedAnimationsPauseAndTimeScales) {
    registerSkeleton("hero", skeletonJson(1));
    SkeletonCacheAnimation* display = cached("hero", false);
    listen(display);
    display->setAnimation("spin", false);
    display->addAnimation("move", true);
    for (int n = 0; n < 20; ++n) display->update(kInterval);
    EXPECT_EQ(heard, (std::vector<std::string>{"start spin", "end spin", "complete spin", "start move"}));

    // Paused: the frame stays; a time scale of 2 with a global one of 1.5
    // advances three frames an update.
    const int index = display->getFrameIndex();
    display->paused(true);
    display->update(kInterval);
    EXPECT_EQ(display->getFrameIndex(), index);
    display->paused(false);
    display->setTimeScale(2);
    SkeletonAnimation::setGlobalTimeScale(1.5f);
    display->update(kInterval);
    SkeletonAnimation::setGlobalTimeScale(1);
    EXPECT_NEAR(display->getFrameIndex(), index + 3, 1);
    // A missing animation shows nothing and calls no listener.
    heard.clear();
    display->setAnimation("nope", true);
    display->update(kInterval);
    EXPECT_TRUE(heard.empty());
}

TEST_F(CachedAnimationTest, SharedCachesComeFromTheManagerByUuid) {
    registerSkeleton("hero", skeletonJson(1));
    SkeletonCacheAnimation* a = cached("hero", true);
    SkeletonCacheAnimation* b = cached("hero", true);
    SkeletonCacheAnimation* own = cached("hero", false);
    EXPECT_EQ(a->getSkeletonCache(), b->getSkeletonCache());
    EXPECT_NE(own->getSkeletonCache(), a->getSkeletonCache());
    EXPECT_EQ(SkeletonCacheMgr::getInstance()->buildSkeletonCache("hero"), a->getSkeletonCache());
    engine::drainAutoreleasePool();
    EXPECT_EQ(own->getSkeletonCache()->getReferenceCount(), 1u);
    EXPECT_EQ(a->getSkeletonCache()->getReferenceCount(), 3u); // the map's and the two displays'

    // A skin set through one display drops the frames both use.
    a->setAnimation("move", false);
    b->setAnimation("move", false);
    a->update(5 * kInterval);
    SkeletonCache::AnimationFrames* frames = a->getSkeletonCache()->buildAnimationFrames("move");
    EXPECT_GT(frames->getFrameCount(), 0);
    b->setSkin("default");
    EXPECT_EQ(frames->getFrameCount(), 0);

    // Removed from the manager, the cache stays with its displays; the next
    // shared display gets a new one.
    SkeletonCache* first = a->getSkeletonCache();
    SkeletonCacheMgr::getInstance()->removeSkeletonCache("hero");
    EXPECT_EQ(first->getReferenceCount(), 2u);
    EXPECT_NE(cached("hero", true)->getSkeletonCache(), first);
    // An unregistered uuid gives a cache without skeleton: nothing plays.
    SkeletonCacheAnimation* nobody = cached("nobody", true);
    EXPECT_EQ(nobody->getSkeleton(), nullptr);
    nobody->setAnimation("move", true);
    nobody->update(kInterval);
    EXPECT_EQ(nobody->findBone("root"), nullptr);
}

TEST_F(CachedAnimationTest, AReplayedFrameMatchesTheRealTimeDrawingOfItsPose) {
    // Slot 1 half transparent, slot 2 additive, slot 3 on page b, slot 4 with a dark colour.
    std::string json = skeletonJson(5);
    spinetest::addToSlot(json, "a1", R"("color": "ffffff80")");
    spinetest::addToSlot(json, "a4", R"("dark": "402010")");
    registerSkeleton("hero", json);
    ASSERT_TRUE(evalOk("setTRS(units[0], 0, [100, 50, 0], [0, 0, 0, 1], [2, 2, 1]);"));

    // Both show the pose after four steps of "move".
    spinetest::RefPtr<SkeletonAnimation> live(new SkeletonAnimation());
    live->initWithUUID("hero");
    live->setAnimation(0, "move", false);
    for (int n = 0; n < 4; ++n) live->update(kInterval);
    live->paused(true);
    SkeletonCacheAnimation* replay = cached("hero", true);
    replay->setAnimation("move", false);
    replay->update(3.5f * kInterval);
    ASSERT_EQ(replay->getFrameIndex(), 3);
    replay->paused(true);
    live->bindNodeProxy(holder);
    live->setEffect(effect);
    replay->bindNodeProxy(holder);
    replay->setEffect(effect);

    struct Case {
        bool tint, premultiplied, batch;
        engine::Color4B color;
    };
    const Case cases[] = {
        {false, false, false, {255, 255, 255, 255}}, {true, false, false, {255, 255, 255, 255}},
        {true, true, false, {255, 255, 255, 255}},   {false, true, true, {255, 255, 255, 255}},
        {true, false, true, {255, 128, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tint) + std::to_string(c.premultiplied) + std::to_string(c.batch));
        const int format = c.tint ? 6 : 5;
        live->setUseTint(c.tint);
        replay->setUseTint(c.tint);
        live->setOpacityModifyRGB(c.premultiplied);
        replay->setOpacityModifyRGB(c.premultiplied);
        live->setBatchEnabled(c.batch);
        replay->setBatchEnabled(c.batch);
        live->setColor(c.color);
        replay->setColor(c.color);

        replay->onDisable();
        live->onEnable();
        const Drawn expected = drawn(format);
        live->onDisable();
        replay->onEnable();
        const Drawn got = drawn(format);

        EXPECT_EQ(got.indices, expected.indices);
        EXPECT_EQ(got.ranges, expected.ranges);
        EXPECT_EQ(got.keys, expected.keys);
        ASSERT_EQ(got.vertices.size(), expected.vertices.size());
        ASSERT_EQ(expected.vertices.size(), 20u * static_cast<size_t>(format) * 4);
        const size_t stride = static_cast<size_t>(format) * 4;
        for (size_t at = 0; at < got.vertices.size(); ++at) {
            if (at % stride < 16) {
                EXPECT_EQ(got.vertices[at], expected.vertices[at]) << "position byte " << at;
            } else {
                // The two compute colours in another order of float products.
                EXPECT_LE(std::abs(got.vertices[at] - expected.vertices[at]), 1) << "colour byte " << at;
            }
        }
    }
    // With premultiplied alpha the additive segment adds with GL_ONE, GL_ONE.
    engine::renderer::Pass* pass = assembler->getEffect(1)->getPasses().at(0);
    EXPECT_EQ(pass->getState(engine::renderer::Pass::BLEND_SRC), 770u);
    replay->setOpacityModifyRGB(true);
    frame();
    pass = assembler->getEffect(1)->getPasses().at(0);
    EXPECT_EQ(pass->getState(engine::renderer::Pass::BLEND_SRC), 1u);
    EXPECT_EQ(pass->getState(engine::renderer::Pass::BLEND_DST), 1u);
    live.reset();
}

} // namespace
