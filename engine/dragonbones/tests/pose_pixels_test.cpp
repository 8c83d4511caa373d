// A hand-made armature drawn through the render flow, real time and cached,
// against the view the pose reference computes (pose_reference.py beside
// this file, which wrote fixtures/poses.json): per case the display, the
// time or cached frame, the node's place and scale, batching or not, and
// the view's rows. Every region's top texture rows differ from its bottom
// rows, so an image or mesh drawn upside down shows.
#include "engine/dragonbones/ArmatureCacheMgr.h"
#include "engine/dragonbones/EngineArmatureCacheDisplay.h"
#include "engine/dragonbones/runtime/animation/Animation.h"
#include "engine/dragonbones/tests/RenderFixture.h"
#include "engine/foundation/AutoreleasePool.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using dragonBones::EngineArmatureCacheDisplay;

class PosePixelsTest : public dbtest::DragonBonesRenderTest {
protected:
    void SetUp() override {
        DragonBonesRenderTest::SetUp();
        if (HasFatalFailure()) return;
        fixture = middlewaretest::readJson(DRAGONBONES_POSE_FIXTURE);
        ASSERT_TRUE(fixture.IsObject() && fixture.HasMember("cases")) << DRAGONBONES_POSE_FIXTURE;
        pageA = paintedPage(fixture["page"]);
        textured = texturedEffect();
        ASSERT_NE(factory->parseDragonBonesData(fixture["skeleton"].GetString(), "pose"), nullptr);
        ASSERT_NE(factory->parseTextureAtlasData(fixture["atlas"].GetString(), pageA->texture, "pose"), nullptr);
    }
    void TearDown() override {
        dragonBones::ArmatureCacheMgr::destroyInstance();
        engine::drainAutoreleasePool();
        DragonBonesRenderTest::TearDown();
    }

    rapidjson::Document fixture;
    engine::renderer::EffectVariant* textured = nullptr;
};

TEST_F(PosePixelsTest, ImagesAndMeshesStandUprightWhereTheReferencePosesThem) {
    for (const auto& c : fixture["cases"].GetArray()) {
        SCOPED_TRACE(c["name"].GetString());
        const std::string armature = c["armature"].GetString(), animation = c["animation"].GetString();
        EngineArmatureCacheDisplay* cached = nullptr;
        placeHolder(c["node"]);
        const bool batch = c["batch"].GetBool();
        if (std::string(c["display"].GetString()) == "realtime") {
            display = factory->buildArmatureDisplay(armature, "pose");
            ASSERT_NE(display, nullptr);
            display->bindNodeProxy(holder);
            display->setEffect(textured);
            display->setBatchEnabled(batch);
            factory->add(display->getArmature());
            display->getAnimation()->gotoAndStopByTime(animation, static_cast<float>(c["time"].GetDouble()));
        } else {
            cached = new EngineArmatureCacheDisplay(armature, "pose", "pose", true);
            cached->bindNodeProxy(holder);
            cached->setEffect(textured);
            cached->setBatchEnabled(batch);
            const int index = c["frame"].GetInt();
            cached->playAnimation(animation, 1);
            cached->update((static_cast<float>(index) + 0.5f) * dragonBones::ArmatureCache::CacheFrameInterval);
            EXPECT_EQ(cached->getCurrentFrameIndex(), index);
            cached->setTimeScale(0); // the frames drawn stay on it
        }
        frame();
        const std::string differences = viewDiffers(c["rows"], fixture["legend"]);
        EXPECT_TRUE(differences.empty()) << differences;
        if (cached != nullptr) {
            cached->dispose();
            cached->release();
        } else {
            display->dispose();
            display = nullptr;
            factory->update(0); // the armature goes back to the pool
        }
    }
}

} // namespace
