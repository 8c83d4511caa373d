// The display of a skeleton: where its skeleton comes from and what it owns,
// its schedule, settings and bounding box, and the vertex-effect delegate.
#include "engine/middleware/MiddlewareManager.h"
#include "engine/spine/AttachmentVertices.h"
#include "engine/spine/EngineLoaders.h"
#include "engine/spine/SkeletonDataMgr.h"
#include "engine/spine/SkeletonRenderer.h"
#include "engine/spine/VertexEffectDelegate.h"
#include "engine/spine/runtime/tests/support/SpineTestSupport.h"
#include "engine/spine/tests/SpineFixtures.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>

using namespace spine;
using spinetest::SpineTest;

namespace {

using RendererPtr = spinetest::RefPtr<SkeletonRenderer>;

// True only when the display is in the update list exactly once, so a display added twice fails as
// well. The cast matches the base pointers that the list holds.
bool scheduled(SkeletonRenderer* renderer) {
    const auto& list = engine::middleware::MiddlewareManager::getInstance()->getUpdateList();
    return std::count(list.begin(), list.end(), static_cast<engine::middleware::IMiddleware*>(renderer)) == 1;
}

// Gives each test a small skeleton read through an atlas without textures. Tests hand out this
// data without giving it away, and what they allocate themselves must be gone before the base
// fixture's teardown.
class RendererTest : public SpineTest {
protected:
    void SetUp() override {
        SpineTest::SetUp();
        atlas = spinetest::makeAtlas(spinetest::kTinyAtlas, nullptr);
        loader = new EngineAtlasAttachmentLoader(atlas);
        data = spinetest::readJson(spinetest::kTinySkeleton, *loader);
        ASSERT_NE(data, nullptr);
    }
    void TearDown() override {
        // The skeleton data was built through the loader, and the loader works on the atlas, so
        // the data goes first.
        delete data;
        delete atlas;
        delete loader;
        SpineTest::TearDown();
    }
    // Tests pass pointers whose object may already be deleted, so the pointer serves only as an
    // address to look up and must not be followed.
    bool alive(void* p) const { return spinetest::isLive(extension, p); }

    Atlas* atlas = nullptr;
    AttachmentLoader* loader = nullptr;
    SkeletonData* data = nullptr;
};

// Compares within 1e-4, because rotated bones give corners that are not exact in float.
void expectRect(const engine::Rect& r, float x, float y, float w, float h) {
    EXPECT_NEAR(r.origin.x, x, 1e-4);
    EXPECT_NEAR(r.origin.y, y, 1e-4);
    EXPECT_NEAR(r.size.width, w, 1e-4);
    EXPECT_NEAR(r.size.height, h, 1e-4);
}

TEST_F(RendererTest, ADisplayOverDataOwnsItsSkeletonButNotTheDataUnlessTold) {
    RendererPtr renderer(new SkeletonRenderer(data, false));
    // Kept as a raw pointer so that the test can ask after the skeleton once the display is gone.
    Skeleton* skeleton = renderer->getSkeleton();
    ASSERT_NE(skeleton, nullptr);
    EXPECT_TRUE(scheduled(renderer.get()));
    // Defaults after any constructor.
    EXPECT_EQ(renderer->getTimeScale(), 1.0f);
    EXPECT_FALSE(renderer->isPaused() || renderer->isUseTint() || renderer->isBatchEnabled() ||
                 renderer->isOpacityModifyRGB());
    EXPECT_EQ(renderer->getStartSlotIndex(), -1);
    EXPECT_EQ(renderer->getEndSlotIndex(), -1);
    EXPECT_EQ(renderer->getNodeColor().a, 1.0f);
    EXPECT_EQ(renderer->getRenderOrder(), 0u); // no node
    EXPECT_EQ(renderer->getDebugData(), nullptr);
    renderer.reset();
    EXPECT_FALSE(alive(skeleton));
    // The data outlives the display here because the second constructor argument was false. The
    // fixture deletes it in its teardown.
    EXPECT_TRUE(alive(data));

    // Owning the data deletes it with the display.
    SkeletonData* owned = spinetest::readJson(spinetest::kTinySkeleton, *loader);
    // The true hands the data over to the display, so the test must not delete it as well.
    RendererPtr owner(new SkeletonRenderer(owned, true));
    owner.reset();
    EXPECT_FALSE(alive(owned));
}

// Three ways to end up without a skeleton: null data, a uuid nobody registered and a file that
// does not exist. Scripts can call any of these methods on such a display, so each must return
// quietly.
TEST_F(RendererTest, WithoutSkeletonEveryOperationDoesNothing) {
    SkeletonDataMgr* mgr = SkeletonDataMgr::getInstance();
    // The cast picks the constructor that takes skeleton data, as a bare null pointer does not say
    // which type is meant.
    RendererPtr fromNull(new SkeletonRenderer(static_cast<SkeletonData*>(nullptr)));
    RendererPtr fromUnknown(new SkeletonRenderer());
    fromUnknown->initWithUUID("renderer-test-unknown");
    RendererPtr fromMissingFile(new SkeletonRenderer("/nonexistent/hero.json", atlas));
    for (SkeletonRenderer* r : {fromNull.get(), fromUnknown.get(), fromMissingFile.get()}) {
        EXPECT_EQ(r->getSkeleton(), nullptr);
        expectRect(r->getBoundingBox(), 0, 0, 0, 0);
        r->setToSetupPose();
        r->setBonesToSetupPose();
        r->setSlotsToSetupPose();
        r->updateWorldTransform();
        r->setSkin("default");
        // Reports true even though there is no skeleton to change, so the result does not tell
        // whether an attachment was set.
        EXPECT_TRUE(r->setAttachment("body", "red"));
        EXPECT_EQ(r->findBone("root"), nullptr);
        EXPECT_EQ(r->findSlot("body"), nullptr);
        EXPECT_EQ(r->getAttachment("body", "red"), nullptr);
    }
    // The unknown uuid took no reference, so its display gives none back.
    EXPECT_EQ(fromUnknown->getUUID(), "");
    // Registered only after the display's failed lookup, so the one reference counted below is the
    // registration's own. Had the display given back a reference on its way out, the count would
    // be 0.
    mgr->registerData("renderer-test-unknown", new SkeletonData(), nullptr, nullptr, {});
    fromUnknown.reset();
    EXPECT_EQ(mgr->getReferenceCount("renderer-test-unknown"), 1u);
    // Drops that last reference, and the manager lets the data go.
    mgr->releaseData("renderer-test-unknown");
}

// Follows the count from 3 to 0: the registration and two displays hold one each. Releasing the
// registration leaves 2, the first display's end leaves 1, and the second's end frees the data.
TEST_F(RendererTest, ADisplayByUuidHoldsOneReferenceUntilItGoes) {
    SkeletonDataMgr* mgr = SkeletonDataMgr::getInstance();
    std::vector<int> reported;
    // The callback writes to a local vector, so it has to be taken off again before the test
    // returns.
    mgr->setDestroyCallback([&reported](int index) { reported.push_back(index); });
    SkeletonData* shared = spinetest::readJson(spinetest::kTinySkeleton, *loader);
    // The list holds the texture index that the manager reports once the data is gone.
    mgr->registerData("renderer-test-hero", shared, nullptr, nullptr, {4});
    RendererPtr a(new SkeletonRenderer()), b(new SkeletonRenderer());
    a->initWithUUID("renderer-test-hero");
    b->initWithUUID("renderer-test-hero");
    EXPECT_EQ(a->getSkeleton()->getData(), shared);
    EXPECT_EQ(mgr->getReferenceCount("renderer-test-hero"), 3u);
    mgr->releaseData("renderer-test-hero"); // the loader's reference
    a.reset();
    // Display b still holds the data, so nothing may be reported yet.
    EXPECT_TRUE(reported.empty());
    b.reset();
    // The last display's end reports index 4 exactly once and deletes the data with it.
    EXPECT_EQ(reported, std::vector<int>{4});
    EXPECT_FALSE(alive(shared));
    mgr->setDestroyCallback(nullptr);
}

// Takes one display through changes of colour, slot range and attachments. The steps build on each
// other: the attachments removed on the way stay away until the setup pose is restored.
TEST_F(RendererTest, TheBoundingBoxFoldsRegionsAndMeshesOfEverySlot) {
    RendererPtr renderer(new SkeletonRenderer(data));
    // The 8 x 8 region about the root, and the mesh (0..4 square) on the arm
    // bone at x 5 turned by 90 degrees: x 1..5, y 0..4.
    expectRect(renderer->getBoundingBox(), -4, -4, 9, 8);
    // Neither colour nor the slot range plays a part.
    renderer->findSlot("hand")->getColor().a = 0;
    // The range leaves only slot 0 to draw, yet the box below still includes the mesh of the hand
    // slot.
    renderer->setSlotsRange(0, 0);
    expectRect(renderer->getBoundingBox(), -4, -4, 9, 8);
    renderer->setAttachment("body", "");
    // With the region gone the mesh alone sets the box, from x 1 to 5 and y 0 to 4.
    expectRect(renderer->getBoundingBox(), 1, 0, 4, 4);
    // Only a bounding box left: nothing counts.
    renderer->setAttachment("hand", "");
    // With nothing to fold the result is a zero rectangle, not the extreme start values of a
    // minimum and maximum search.
    expectRect(renderer->getBoundingBox(), 0, 0, 0, 0);
    // The setup pose brings the attachments back.
    renderer->setSlotsToSetupPose();
    // The union of both attachments: x from -4 to 5 is 9 wide, y from -4 to 4 is 8 high.
    expectRect(renderer->getBoundingBox(), -4, -4, 9, 8);
    // A length past the mesh's vertices (scripts can set one) folds only
    // the vertices it has.
    static_cast<VertexAttachment*>(renderer->findSlot("hand")->getAttachment())
        ->setWorldVerticesLength(size_t(1) << 40);
    // The length was set to 2 to the power of 40 floats. Trusting it would read far beyond the
    // mesh's vertices, so the unchanged box shows that the count is bounded.
    expectRect(renderer->getBoundingBox(), -4, -4, 9, 8);
}

// A display built from data is scheduled by its constructor, without a call to onEnable.
TEST_F(RendererTest, ScheduleFollowsEnableDisableAndDestruction) {
    RendererPtr renderer(new SkeletonRenderer(data));
    SkeletonRenderer* raw = renderer.get();
    EXPECT_TRUE(scheduled(raw));
    renderer->onDisable();
    EXPECT_FALSE(scheduled(raw));
    renderer->onEnable();
    // A second enable must not add a second entry, or the display would be updated twice in a
    // frame.
    renderer->onEnable();
    EXPECT_TRUE(scheduled(raw));
    renderer.reset();
    const auto& list = engine::middleware::MiddlewareManager::getInstance()->getUpdateList();
    // A display must take itself off the list when it is destroyed, or the manager would call into
    // freed memory on its next update.
    EXPECT_EQ(std::count(list.begin(), list.end(), static_cast<engine::middleware::IMiddleware*>(raw)), 0);
    // The default constructor makes a display that waits for initialisation.
    RendererPtr waiting(new SkeletonRenderer());
    EXPECT_FALSE(scheduled(waiting.get()));
}

// Covers the conversion of the node colour and the reference counting of the vertex-effect
// delegate.
TEST_F(RendererTest, SettingsAndRetainedObjects) {
    RendererPtr renderer(new SkeletonRenderer(data));
    // Bytes become fractions of 255, so 51 gives 0.2 and 128 gives about 0.502.
    renderer->setColor(engine::Color4B(255, 51, 0, 128));
    EXPECT_FLOAT_EQ(renderer->getNodeColor().r, 1.0f);
    EXPECT_FLOAT_EQ(renderer->getNodeColor().g, 0.2f);
    EXPECT_FLOAT_EQ(renderer->getNodeColor().b, 0.0f);
    EXPECT_FLOAT_EQ(renderer->getNodeColor().a, 128 / 255.0f);
    renderer->setOpacityModifyRGB(true);
    EXPECT_TRUE(renderer->isOpacityModifyRGB());

    auto* effectDelegate = new VertexEffectDelegate();
    renderer->setVertexEffectDelegate(effectDelegate);
    // Setting the same delegate again must leave the count alone: one reference for the creator
    // and one for the display make 2.
    renderer->setVertexEffectDelegate(effectDelegate);
    EXPECT_EQ(effectDelegate->getReferenceCount(), 2u);
    RendererPtr other(new SkeletonRenderer(data));
    other->setVertexEffectDelegate(effectDelegate);
    // Setting null gives back the reference that this display took, so the count goes from 3 to 2
    // again.
    other->setVertexEffectDelegate(nullptr);
    EXPECT_EQ(effectDelegate->getReferenceCount(), 2u);
    renderer.reset();
    // The destroyed display gave back its reference, which leaves the creator's. The release below
    // drops that one and frees the delegate.
    EXPECT_EQ(effectDelegate->getReferenceCount(), 1u);
    effectDelegate->release();
}

// Names are looked up in the skeleton. An unknown attachment name gives null, while an empty name
// in setAttachment clears the slot.
TEST_F(RendererTest, SkinsAndAttachmentsByName) {
    RendererPtr renderer(new SkeletonRenderer(data));
    EXPECT_EQ(renderer->findBone("arm"), renderer->getSkeleton()->findBone("arm"));
    EXPECT_NE(renderer->getAttachment("body", "red"), nullptr);
    EXPECT_EQ(renderer->getAttachment("body", "nothing"), nullptr);
    EXPECT_TRUE(renderer->setAttachment("body", std::string()));
    EXPECT_EQ(renderer->findSlot("body")->getAttachment(), nullptr);
    // The slot was emptied above, so finding an attachment afterwards shows that a change of skin
    // also resets the slots.
    renderer->setSkin("default"); // and the slots back to their setup
    EXPECT_NE(renderer->findSlot("body")->getAttachment(), nullptr);
}

// Writes the fixture's text to temporary files, so the display loads them by path and owns the
// atlas and data it reads.
TEST_F(RendererTest, ReadsSkeletonAndAtlasFiles) {
    const std::string dir = ::testing::TempDir();
    const std::string atlasPath = dir + "renderer_test_tiny.atlas";
    const std::string jsonPath = dir + "renderer_test_tiny.json";
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // display opens the file.
    std::ofstream(atlasPath) << spinetest::kTinyAtlas;
    std::ofstream(jsonPath) << spinetest::kTinySkeleton;
    {
        // The inner block ends the display, and with it what it loaded, before the files are
        // removed.
        RendererPtr renderer(new SkeletonRenderer(jsonPath, atlasPath));
        ASSERT_NE(renderer->getSkeleton(), nullptr);
        EXPECT_EQ(renderer->getSkeleton()->getSlots().size(), 3u);
        expectRect(renderer->getBoundingBox(), -4, -4, 9, 8);
        // A file atlas loads with no provider: its page has no texture.
        auto* region = static_cast<RegionAttachment*>(renderer->getAttachment("body", "red"));
        // The loader keeps an attachment's vertices and texture in its renderer object, so the
        // vertices exist even when the page has no texture.
        auto* vertices = static_cast<AttachmentVertices*>(region->getRendererObject());
        ASSERT_NE(vertices, nullptr);
        EXPECT_EQ(vertices->texture, nullptr);
    }
    {
        // An unreadable skeleton file leaves the display without skeleton.
        RendererPtr renderer(new SkeletonRenderer());
        // The atlas file is readable and only the skeleton file is missing, so the atlas loaded on
        // the way must be freed as well.
        renderer->initWithBinaryFile(jsonPath + ".missing", atlasPath);
        EXPECT_EQ(renderer->getSkeleton(), nullptr);
    }
    std::remove(atlasPath.c_str());
    std::remove(jsonPath.c_str());
}

using DelegateTest = SpineTest;

// A delegate owns its effect: starting a new one frees the old one, whatever its type, and the
// typed getters return null for a type it does not hold.
TEST_F(DelegateTest, HoldsAtMostOneEffectOfItsType) {
    auto* effectDelegate = new VertexEffectDelegate();
    EXPECT_EQ(effectDelegate->getEffectType(), "none");
    // Clearing an empty delegate is allowed and changes nothing.
    effectDelegate->clear();
    EXPECT_EQ(effectDelegate->getEffectType(), "none");
    EXPECT_EQ(effectDelegate->getVertexEffect(), nullptr);

    JitterVertexEffect* first = effectDelegate->initJitter(2, 3);
    JitterVertexEffect* second = effectDelegate->initJitter(4, 5);
    // The first went (the second may take its address).
    EXPECT_EQ(std::count(extension.freed.begin(), extension.freed.end(), first), 1);
    EXPECT_EQ(effectDelegate->getEffectType(), "jitter");
    EXPECT_EQ(effectDelegate->getJitterVertexEffect(), second);
    EXPECT_EQ(effectDelegate->getSwirlVertexEffect(), nullptr);
    EXPECT_EQ(second->getJitterX(), 4);

    // The first pass replaces a jitter with a swirl, the second a swirl with another swirl, so
    // both kinds of change are covered.
    for (bool powOut : {false, true}) {
        SwirlVertexEffect* swirl =
            powOut ? effectDelegate->initSwirlWithPowOut(30, 2) : effectDelegate->initSwirlWithPow(30, 2);
        EXPECT_EQ(effectDelegate->getEffectType(), "swirl");
        EXPECT_EQ(effectDelegate->getSwirlVertexEffect(), swirl);
        EXPECT_EQ(effectDelegate->getVertexEffect(), swirl);
        EXPECT_EQ(effectDelegate->getJitterVertexEffect(), nullptr);
        EXPECT_EQ(swirl->getRadius(), 30);
    }
    effectDelegate->clear();
    EXPECT_EQ(effectDelegate->getEffectType(), "none");
    // Leaves an effect in place on purpose, so that the release below has something to free.
    effectDelegate->initJitter(1, 1);
    effectDelegate->release(); // frees its effect: the fixture sees nothing left
}

} // namespace
