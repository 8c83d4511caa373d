// Frame caches, the cache manager and the cached display: what a frame
// records, how caching proceeds, shared caches by key, and cached frames
// replayed into the mesh buffer with their play counts and events.
#include "engine/dragonbones/ArmatureCache.h"
#include "engine/dragonbones/ArmatureCacheMgr.h"
#include "engine/dragonbones/DrawSegments.h"
#include "engine/dragonbones/EngineArmatureCacheDisplay.h"
#include "engine/dragonbones/runtime/animation/Animation.h"
#include "engine/dragonbones/runtime/armature/Armature.h"
#include "engine/dragonbones/runtime/event/EventObject.h"
#include "engine/dragonbones/tests/RenderFixture.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/middleware/FrameCacheBudget.h"
#include "engine/renderer/core/InputAssembler.h"
#include "tests/support/OutputCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using dbtest::SlotSpec;
using dragonBones::ArmatureCache;
using dragonBones::ArmatureCacheMgr;
using dragonBones::EngineArmatureCacheDisplay;
using Ranges = std::vector<std::pair<int32_t, int32_t>>;

// "walk" (30 frames at 60 per second): b0 moves 30 to the right and s1 fades
// out; "idle" lasts 6 frames.
const char* const kWalk = R"(,{"name":"walk","duration":30,"playTimes":1,
    "bone":[{"name":"b0","translateFrame":[{"duration":30,"tweenEasing":0,"x":0},{"duration":0,"x":30}]}],
    "slot":[{"name":"s1","colorFrame":[{"duration":30,"tweenEasing":0,"value":{"aM":100}},
                                       {"duration":0,"value":{"aM":0}}]}]})";

std::string walkingSkeleton(const std::vector<SlotSpec>& slots, const std::string& extraArmatures = "") {
    std::string json = dbtest::skeletonJson(slots, "", "", extraArmatures);
    const std::string idle = R"({"name":"idle","duration":6})";
    return json.insert(json.find(idle) + idle.size(), kWalk);
}

std::vector<dbtest::Vertex> frameVertices(const ArmatureCache::FrameData& frame) {
    std::vector<dbtest::Vertex> out(frame.vb.getWritePos() / 20);
    if (!out.empty()) std::memcpy(out.data(), frame.vb.getBuffer(), out.size() * 20);
    return out;
}

class CacheTest : public dbtest::DragonBonesRenderTest {
protected:
    void TearDown() override {
        for (EngineArmatureCacheDisplay* cached : cachedDisplays) {
            cached->dispose();
            cached->release();
        }
        cachedDisplays.clear();
        ArmatureCacheMgr::destroyInstance();
        engine::drainAutoreleasePool();
        dbtest::DragonBonesRenderTest::TearDown();
    }
    // Parses the skeleton and both pages under "rig", without building.
    void load(const std::string& skeleton) {
        ASSERT_NE(factory->parseDragonBonesData(skeleton.c_str(), "rig"), nullptr);
        ASSERT_NE(factory->parseTextureAtlasData(dbtest::atlasJson("red").c_str(), pageA->texture, "rig"), nullptr);
        ASSERT_NE(factory->parseTextureAtlasData(dbtest::atlasJson("blue").c_str(), pageB->texture, "rig"), nullptr);
    }
    EngineArmatureCacheDisplay* cachedDisplay(bool share = true) {
        auto* cached = new EngineArmatureCacheDisplay("main", "rig", "rig", share);
        cached->bindNodeProxy(holder);
        cached->setEffect(effect);
        cachedDisplays.push_back(cached);
        return cached;
    }
    std::vector<EngineArmatureCacheDisplay*> cachedDisplays;
};

TEST_F(CacheTest, CachingProceedsFrameByFrameAndFinishesTheOtherAnimationFirst) {
    load(walkingSkeleton({{}, {}}));
    auto* cache = new ArmatureCache("main", "rig", "rig");
    ASSERT_NE(cache->getSourceDisplay(), nullptr);
    EXPECT_EQ(cache->prepareAnimationData("nothing"), nullptr);
    ArmatureCache::AnimationData* walk = cache->prepareAnimationData("walk");
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(cache->prepareAnimationData("walk"), walk);
    ArmatureCache::AnimationData* idle = cache->prepareAnimationData("idle");

    cache->cacheUntilFrame("walk", 0);
    EXPECT_EQ(walk->getFrameCount(), 1u);
    cache->cacheUntilFrame("walk", 5);
    EXPECT_EQ(walk->getFrameCount(), 6u);
    EXPECT_FALSE(walk->isComplete());
    // The first frame is the pose after one frame time: b0 moved by one.
    std::vector<dbtest::Vertex> first = frameVertices(*walk->frameAt(0));
    ASSERT_EQ(first.size(), 8u);
    EXPECT_NEAR(first[0].x, -2 + 1, 1e-3);

    // "idle" waits until "walk" is complete.
    cache->cacheUntilFrame("idle", 0);
    EXPECT_TRUE(walk->isComplete());
    EXPECT_EQ(walk->getFrameCount(), 30u);
    EXPECT_NEAR(walk->getTotalTime(), 0.5f, 1e-4);
    EXPECT_EQ(idle->getFrameCount(), 1u);
    EXPECT_EQ(walk->frameAt(30), nullptr);
    // A complete animation caches nothing more.
    cache->cacheUntilFrame("walk", 100);
    EXPECT_EQ(walk->getFrameCount(), 30u);

    cache->clearAnimationFrames("walk");
    EXPECT_EQ(walk->getFrameCount(), 0u);
    EXPECT_FALSE(walk->isComplete());
    EXPECT_EQ(walk->getTotalTime(), 0);
    cache->clearAllAnimationFrames();
    EXPECT_EQ(idle->getFrameCount(), 0u);
    // Caching again plays from the start.
    cache->cacheUntilFrame("walk", 0);
    EXPECT_NEAR(frameVertices(*walk->frameAt(0))[0].x, -2 + 1, 1e-3);
    cache->release();
}

TEST_F(CacheTest, CachingStopsAtTheByteBoundAndTheDisplayHoldsTheLastFrame) {
    using engine::middleware::FrameCacheBudget;
    static_assert(FrameCacheBudget::kByteLimit < (std::size_t{1} << 30), "well under a gigabyte");
    load(walkingSkeleton({{}, {}}));
    // The bytes of the first three frames of "walk".
    auto* probe = new ArmatureCache("main", "rig", "rig");
    EXPECT_EQ(probe->getBudget().getLimit(), FrameCacheBudget::kByteLimit);
    probe->prepareAnimationData("walk");
    probe->cacheUntilFrame("walk", 2);
    const std::size_t bound = probe->getCachedBytes();
    EXPECT_GE(bound, 3u * 8u * 20u);
    probe->release();

    EngineArmatureCacheDisplay* cached = cachedDisplay(false);
    ArmatureCache* cache = cached->getArmatureCache();
    cache->getBudget().setLimit(bound);
    cached->playAnimation("walk", 1);
    testsupport::OutputCapture capture;
    for (int k = 0; k < 10; ++k) cached->update(ArmatureCache::CacheFrameInterval);
    ArmatureCache::AnimationData* walk = cache->getAnimationData("walk");
    EXPECT_EQ(walk->getFrameCount(), 3u);
    EXPECT_EQ(cache->getCachedBytes(), bound);
    EXPECT_TRUE(walk->isCutShort());
    EXPECT_FALSE(walk->isComplete());
    // The last cached frame is held and drawn.
    EXPECT_EQ(cached->getCurrentFrameIndex(), 2);
    frame();
    EXPECT_FALSE(ranges().empty());
    // Another animation of the cache gets nothing either; one line said so.
    cached->playAnimation("idle", 1);
    for (int k = 0; k < 3; ++k) cached->update(ArmatureCache::CacheFrameInterval);
    EXPECT_EQ(cache->getAnimationData("idle")->getFrameCount(), 0u);
    const std::string out = capture.out();
    const std::string line = "DragonBones: the frame cache of \"main\" reached " + std::to_string(bound) +
                             " bytes (bound " + std::to_string(bound) +
                             ") at animation \"walk\": caching stops and the last cached frame is held\n";
    EXPECT_EQ(out, line);
    // Frames given back make room again.
    cache->clearAllAnimationFrames();
    EXPECT_FALSE(walk->isCutShort());
    cache->cacheUntilFrame("idle", 0);
    EXPECT_EQ(cache->getAnimationData("idle")->getFrameCount(), 1u);
}

TEST_F(CacheTest, FramesRecordSegmentsColourRunsAndBones) {
    const std::string child = R"({"name":"child","bone":[{"name":"croot"}],"slot":[{"name":"cs","parent":"croot"}],
        "skin":[{"name":"","slot":[{"name":"cs","display":[{"name":"red"}]}]}],"animation":[]})";
    SlotSpec kid{"red", "normal", "", R"({"type":"armature","name":"child"})"};
    SlotSpec half{"red", "add", R"(,"color":{"aM":50})"};
    // s0 red, s1 = the child's red slot, s2 additive at half alpha, s3 hidden, s4 blue.
    load(walkingSkeleton({{}, kid, half, {"red", "normal", R"(,"displayIndex":-1)"}, {"blue"}}, child));
    auto* cache = new ArmatureCache("main", "rig", "rig");
    ArmatureCache::AnimationData* idle = cache->prepareAnimationData("idle");
    ASSERT_NE(idle, nullptr);
    cache->cacheUntilFrame("idle", 0);
    const ArmatureCache::FrameData& frame = *idle->frameAt(0);

    // Segments: s0 and the child's slot; s2; s4.
    ASSERT_EQ(frame.segmentCount(), 3u);
    const struct {
        int blend;
        std::size_t indices, floats;
        engine::middleware::Texture2D* texture;
    } segments[] = {{0, 12, 40, pageA->texture}, {1, 6, 20, pageA->texture}, {0, 6, 20, pageB->texture}};
    for (std::size_t s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(frame.getSegments()[s]->segmentBlendMode, segments[s].blend);
        EXPECT_EQ(frame.getSegments()[s]->indexTotal, segments[s].indices);
        EXPECT_EQ(frame.getSegments()[s]->vertexFloats, segments[s].floats);
        EXPECT_EQ(frame.getSegments()[s]->getTexture(), segments[s].texture);
    }
    // Indices count from each segment's first vertex.
    std::vector<uint16_t> indices(frame.ib.getWritePos() / 2);
    std::memcpy(indices.data(), frame.ib.getBuffer(), indices.size() * 2);
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6, 0, 1, 2, 1, 3, 2, 0, 1, 2, 1, 3, 2}));
    // Runs: s0; the child's traversal opens its own even at the same colour;
    // s2 at half alpha; s4 back to full.
    ASSERT_EQ(frame.colorRunCount(), 4u);
    const std::size_t ends[] = {20, 40, 60, 80};
    const float alphas[] = {255, 255, 127, 255};
    for (std::size_t r = 0; r < 4; ++r) {
        EXPECT_EQ(frame.getColors()[r]->runEnd, ends[r]) << r;
        EXPECT_EQ(frame.getColors()[r]->runColour.a, alphas[r]) << r;
        EXPECT_EQ(frame.getColors()[r]->runColour.r, 255) << r;
    }
    // Bones: main's root and five slot bones, then the child's root.
    ASSERT_EQ(frame.boneMatrixCount(), 7u);
    EXPECT_FLOAT_EQ(frame.getBones()[3]->matrix.m[12], 20);
    EXPECT_FLOAT_EQ(frame.getBones()[3]->matrix.m[5], 1); // the runtime's y-up root: d = -1
    cache->release();
}

TEST_F(CacheTest, ACachedFrameEqualsTheRealTimeVerticesOfThePose) {
    load(walkingSkeleton({{}, {"blue"}, {"red", "add"}}));
    auto* cache = new ArmatureCache("main", "rig", "rig");
    ArmatureCache::AnimationData* walk = cache->prepareAnimationData("walk");
    ASSERT_NE(walk, nullptr);
    cache->cacheUntilFrame("walk", -1);
    ASSERT_EQ(walk->getFrameCount(), 30u);

    display = factory->buildArmatureDisplay("main", "rig");
    ASSERT_NE(display, nullptr);
    display->bindNodeProxy(holder);
    display->setEffect(effect);
    factory->add(display->getArmature());
    display->getAnimation()->play("walk", 1);
    for (std::size_t f = 0; f < 30; f += 1) {
        SCOPED_TRACE(f);
        flow->render(holder, ArmatureCache::CacheFrameInterval, nullptr);
        const std::vector<dbtest::Vertex> cached = frameVertices(*walk->frameAt(f));
        ASSERT_EQ(cached.size(), vertexCount());
        for (std::size_t v = 0; v < cached.size(); ++v) {
            const dbtest::Vertex live = vertex(v);
            EXPECT_NEAR(cached[v].x, live.x, 1e-3) << v;
            EXPECT_NEAR(cached[v].y, live.y, 1e-3) << v;
            EXPECT_EQ(cached[v].u, live.u) << v;
            EXPECT_EQ(cached[v].v, live.v) << v;
            EXPECT_EQ((std::vector<int>{cached[v].r, cached[v].g, cached[v].b, cached[v].a}),
                      (std::vector<int>{live.r, live.g, live.b, live.a}))
                << v;
        }
    }
    cache->release();
}

TEST_F(CacheTest, SegmentsOfACachedFrameNeverPass65535Vertices) {
    // 170 slots showing a child armature of 100 images on one texture: 68,000 vertices.
    std::string childSlots, childSkin;
    for (int k = 0; k < 100; ++k) {
        const std::string n = std::to_string(k);
        childSlots += std::string(k ? "," : "") + R"({"name":"c)" + n + R"(","parent":"croot"})";
        childSkin += std::string(k ? "," : "") + R"({"name":"c)" + n + R"(","display":[{"name":"red"}]})";
    }
    const std::string child = R"({"name":"child","bone":[{"name":"croot"}],"slot":[)" + childSlots +
                              R"(],"skin":[{"name":"","slot":[)" + childSkin + R"(]}],"animation":[]})";
    const std::vector<SlotSpec> slots(170, SlotSpec("red", "normal", "", R"({"type":"armature","name":"child"})"));
    load(walkingSkeleton(slots, child));
    auto* cache = new ArmatureCache("main", "rig", "rig");
    ArmatureCache::AnimationData* idle = cache->prepareAnimationData("idle");
    ASSERT_NE(idle, nullptr);
    cache->cacheUntilFrame("idle", 0);
    const ArmatureCache::FrameData& cachedFrame = *idle->frameAt(0);
    // 16,383 images fill 65,532 vertices; the next one starts a segment.
    ASSERT_EQ(cachedFrame.segmentCount(), 2u);
    EXPECT_EQ(cachedFrame.getSegments()[0]->vertexFloats, 16383u * 4 * 5);
    EXPECT_EQ(cachedFrame.getSegments()[1]->vertexFloats, (17000u - 16383) * 4 * 5);
    EXPECT_EQ(cachedFrame.getSegments()[1]->indexTotal, (17000u - 16383) * 6);
    // The second segment's indices start again from its own first vertex.
    uint16_t firstOfSecond = 1;
    std::memcpy(&firstOfSecond, cachedFrame.ib.getBuffer() + cachedFrame.getSegments()[0]->indexTotal * 2, 2);
    EXPECT_EQ(firstOfSecond, 0);

    // Replayed: each segment in a buffer pair of its own.
    EngineArmatureCacheDisplay* cached = cachedDisplay(false);
    cached->playAnimation("idle", 0);
    frame();
    ASSERT_EQ(assembler->getIACount(), 2u);
    EXPECT_NE(assembler->getIA(0)->getVertexBuffer(), assembler->getIA(1)->getVertexBuffer());
    EXPECT_EQ(ranges()[1], std::make_pair(0, static_cast<int32_t>((17000 - 16383) * 6)));
    cache->release();
}

TEST_F(CacheTest, TheManagerSharesCachesByKeyAndRemovesBySubstring) {
    load(walkingSkeleton({{}}));
    ArmatureCacheMgr* manager = ArmatureCacheMgr::getInstance();
    ArmatureCache* first = manager->buildArmatureCache("main", "rig", "rig");
    // Same key, another armature name: the cache made for the first.
    EXPECT_EQ(manager->buildArmatureCache("other", "rig", "rig"), first);
    engine::drainAutoreleasePool();
    EXPECT_EQ(first->getReferenceCount(), 1u);
    for (const char* key : {"abc", "xabc", "abcd", "ab"}) manager->buildArmatureCache("nothing", key, "");
    EXPECT_EQ(manager->getCacheCount(), 5u);
    manager->removeArmatureCache("abc");
    EXPECT_EQ(manager->getCacheCount(), 2u);
    EXPECT_EQ(manager->buildArmatureCache("main", "rig", "rig"), first);

    // A cache removed while a display holds it keeps working for that display.
    EngineArmatureCacheDisplay* cached = cachedDisplay();
    manager->removeArmatureCache("");
    EXPECT_EQ(manager->getCacheCount(), 0u);
    EXPECT_EQ(cached->getArmatureCache(), first);
    EXPECT_NE(manager->buildArmatureCache("main", "rig", "rig"), first);
    cached->playAnimation("idle", 1);
    frame();
    EXPECT_EQ(ranges(), (Ranges{{0, 6}}));

    ArmatureCacheMgr::destroyInstance();
    EXPECT_EQ(ArmatureCacheMgr::getInstance()->getCacheCount(), 0u);
}

TEST_F(CacheTest, PlaysCountAndRaiseStartCompleteAndLoopComplete) {
    load(walkingSkeleton({{}}));
    // Events as letters: s(tart), c(omplete), l(oopComplete).
    const auto run = [&](int playTimes, float timeScale, int updates, EngineArmatureCacheDisplay** out) {
        EngineArmatureCacheDisplay* cached = cachedDisplay();
        auto events = std::make_shared<std::string>();
        cached->setDBEventCallback([events](dragonBones::EventObject* event) { *events += event->type[0]; });
        for (const char* type : {"start", "complete", "loopComplete"}) cached->addDBEventListener(type);
        cached->setTimeScale(timeScale);
        cached->playAnimation("idle", playTimes);
        for (int k = 0; k < updates; ++k) cached->update(ArmatureCache::CacheFrameInterval);
        cached->stopSchedule();
        *out = cached;
        return *events;
    };
    EngineArmatureCacheDisplay* cached = nullptr;
    // Two plays: both end with "complete" then "loopComplete"; the last frame stays.
    EXPECT_EQ(run(2, 1, 40, &cached), "sclcl");
    EXPECT_TRUE(cached->isAnimationComplete());
    const int frames = static_cast<int>(cached->getArmatureCache()->getAnimationData("idle")->getFrameCount());
    EXPECT_GE(frames, 6);
    EXPECT_EQ(cached->getCurrentFrameIndex(), frames - 1);
    // Endless: a pair per play, never complete.
    const std::string endless = run(0, 1, 40, &cached);
    EXPECT_EQ(endless.substr(0, 5), "sclcl");
    EXPECT_EQ(endless.find('s', 1), std::string::npos);
    EXPECT_FALSE(cached->isAnimationComplete());
    // Time scale 0: the time stays at 0 and "start" comes again every update.
    EXPECT_EQ(run(1, 0, 3, &cached), "sss");
    EXPECT_EQ(cached->getCurrentFrameIndex(), 0);

    // A long step through a cached animation ends the play at once.
    cached = cachedDisplay();
    std::vector<std::string> events;
    cached->setDBEventCallback([&](dragonBones::EventObject* event) { events.push_back(event->type); });
    cached->addDBEventListener("complete");
    cached->playAnimation("idle", 3);
    cached->update(1.0f);
    EXPECT_EQ(events, std::vector<std::string>{"complete"});
    EXPECT_EQ(cached->getCurrentFrameIndex(), 0);
    // A listener without callback, or a callback without listener, gives nothing.
    cached->removeDBEventListener("complete");
    cached->update(1.0f);
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(CacheTest, RenderingCopiesTheFrameWithNodeColourBatchAndEffects) {
    load(walkingSkeleton({{}, {"red", "add", R"(,"color":{"aM":50})"}, {"blue"}}));
    EngineArmatureCacheDisplay* cached = cachedDisplay(false);
    // Nothing before a play.
    frame();
    EXPECT_EQ(assembler->getIACount(), 0u);
    cached->playAnimation("idle", 0);
    frame();
    ASSERT_EQ(ranges(), (Ranges{{0, 6}, {6, 6}, {12, 6}}));
    EXPECT_EQ(indices(), (std::vector<uint16_t>{0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6, 8, 9, 10, 9, 11, 10}));
    EXPECT_TRUE(assembler->getUseModel());
    // White node colour without premultiplying: the cached colours as they are.
    EXPECT_EQ(vertex(4).a, 127);
    EXPECT_EQ(vertex(4).r, 255);
    EXPECT_EQ(assembler->getEffect(1)->getHash(), dragonBones::segmentKey(pageA->name(), 1, false, 7));
    EXPECT_EQ(assembler->getEffect(2)->getHash(), dragonBones::segmentKey(pageB->name(), 0, false, 7));
    engine::renderer::EffectVariant* kept = assembler->getEffect(0);

    // Premultiplied: the half-alpha run's colour is halved too.
    cached->setOpacityModifyRGB(true);
    cached->setColor({255, 0, 255, 255});
    frame();
    EXPECT_EQ((std::vector<int>{vertex(0).r, vertex(0).g, vertex(0).b, vertex(0).a}),
              (std::vector<int>{255, 0, 255, 255}));
    EXPECT_EQ((std::vector<int>{vertex(4).r, vertex(4).g, vertex(4).b, vertex(4).a}),
              (std::vector<int>{127, 0, 127, 127}));
    EXPECT_EQ(assembler->getEffect(0), kept);

    // Batched: world space, no model, another key.
    cached->setOpacityModifyRGB(false);
    cached->setColor({255, 255, 255, 255});
    ASSERT_TRUE(evalOk("setTRS(units[0], 0, [100, 50, 0], [0, 0, 0, 1], [2, 2, 1]);"));
    frame();
    const float nodeX = vertex(0).x;
    cached->setBatchEnabled(true);
    frame();
    EXPECT_FALSE(assembler->getUseModel());
    EXPECT_FLOAT_EQ(vertex(0).x, 100 + 2 * nodeX);
    EXPECT_EQ(assembler->getEffect(0)->getHash(), dragonBones::segmentKey(pageA->name(), 0, true, 7));

    // Disposed: inert.
    cached->dispose();
    cached->playAnimation("idle", 1);
    cached->update(0.1f);
    EXPECT_EQ(cached->getArmature(), nullptr);
    EXPECT_EQ(cached->getAnimation(), nullptr);
}

} // namespace
