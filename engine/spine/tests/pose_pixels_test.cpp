// A hand-made skeleton drawn through the render flow, real time and cached,
// against the view the pose reference computes (pose_reference.py beside
// this file, which wrote fixtures/poses.json): per case the display, the
// time or cached frame, premultiplied alpha or not, the node's place and
// scale, batching or not, and the view's rows. The mesh's region has top
// rows of another colour than its bottom rows, so a mesh drawn upside down
// shows.
#include "engine/foundation/AutoreleasePool.h"
#include "engine/spine/SkeletonAnimation.h"
#include "engine/spine/SkeletonCacheAnimation.h"
#include "engine/spine/SkeletonDataMgr.h"
#include "engine/spine/tests/SpineFixtures.h"
#include "engine/spine/tests/SpineRenderFixture.h"

#include <string>

using namespace spine;

namespace {

// Shows a display on the node with the case's alpha mode and batching.
template <typename Display>
void present(Display* display, const rapidjson::Value& c, engine::renderer::NodeProxy* node,
             engine::renderer::EffectVariant* effect) {
    display->paused(true);
    display->setOpacityModifyRGB(c["premultiplied"].GetBool());
    display->setBatchEnabled(c["batch"].GetBool());
    display->bindNodeProxy(node);
    display->setEffect(effect);
}

class PosePixelsTest : public spinetest::SpineRenderTest {
protected:
    void SetUp() override {
        SpineRenderTest::SetUp();
        if (HasFatalFailure()) return;
        fixture = middlewaretest::readJson(SPINE_POSE_FIXTURE);
        ASSERT_TRUE(fixture.IsObject() && fixture.HasMember("cases")) << SPINE_POSE_FIXTURE;
        pageA = paintedPage(fixture["page"]);
        textured = texturedEffect();
        read(fixture["skeleton"].GetString(), fixture["atlas"].GetString());
        SkeletonDataMgr::getInstance()->registerData("pose", data, atlas, loader, {});
        data = nullptr;
        atlas = nullptr;
        loader = nullptr;
    }
    void TearDown() override {
        SkeletonCacheMgr::destroyInstance();
        engine::drainAutoreleasePool();
        SkeletonDataMgr::getInstance()->releaseData("pose");
        SpineRenderTest::TearDown();
    }

    rapidjson::Document fixture;
    engine::renderer::EffectVariant* textured = nullptr;
};

TEST_F(PosePixelsTest, RegionsAndAnUprightMeshLieWhereTheReferencePosesThemAndTheGlowAdds) {
    for (const auto& c : fixture["cases"].GetArray()) {
        SCOPED_TRACE(c["name"].GetString());
        const std::string animation = c["animation"].GetString();
        spinetest::RefPtr<SkeletonAnimation> live;
        spinetest::RefPtr<SkeletonCacheAnimation> cached;
        placeHolder(c["node"]);
        if (std::string(c["display"].GetString()) == "realtime") {
            live.reset(new SkeletonAnimation());
            live->initWithUUID("pose");
            live->setAnimation(0, animation, false);
            live->update(static_cast<float>(c["time"].GetDouble()));
            present(live.get(), c, holder, textured);
        } else {
            cached.reset(new SkeletonCacheAnimation("pose", true));
            const int frame = c["frame"].GetInt();
            cached->setAnimation(animation, false);
            cached->update((static_cast<float>(frame) + 0.5f) * SkeletonCache::FrameInterval);
            ASSERT_EQ(cached->getFrameIndex(), frame);
            present(cached.get(), c, holder, textured);
        }
        frame();
        const std::string differences = viewDiffers(c["rows"], fixture["legend"]);
        EXPECT_TRUE(differences.empty()) << differences;
    }
}

} // namespace
