// Atlas records over middleware textures: which regions get sprite frames of
// which texture, and who holds which reference.
#include "engine/dragonbones/tests/support/EngineFactory.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/middleware/SpriteFrame.h"

#include <gtest/gtest.h>

namespace {

using dragonBones::EngineTextureAtlasData;
using dragonBones::EngineTextureData;
using engine::middleware::SpriteFrame;
using engine::middleware::Texture2D;

// Region "b" is listed as 30 by 40 but rotated, so its sprite frame is expected to be 40 by 30.
const char* const kAtlas = R"({"name":"atlas","imagePath":"atlas.png","width":128,"height":64,"SubTexture":[
  {"name":"a","x":10,"y":20,"width":30,"height":40},
  {"name":"b","x":50,"y":0,"width":30,"height":40,"rotated":true}]})";

// Parses the atlas above through the engine's records, with two textures of the atlas's size. The
// fixture owns one reference to each texture, so the tests can work out every other holder from
// the reference counts.
class AtlasTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Records and frames let go first, then the autorelease pool, and last the fixture's own
        // references.
        factory.clear(true);
        engine::drainAutoreleasePool();
        first->release();
        second->release();
    }
    EngineTextureAtlasData* parse(Texture2D* texture) {
        // The atlas is stored under "ui", the name a test must use to remove it.
        auto* atlas = factory.parseTextureAtlasData(kAtlas, texture, "ui");
        return static_cast<EngineTextureAtlasData*>(atlas);
    }
    static EngineTextureData* region(EngineTextureAtlasData* atlas, const char* name) {
        // Use only names found in kAtlas, as the callers dereference the result without checking
        // it.
        return static_cast<EngineTextureData*>(atlas->getTexture(name));
    }
    dbtest::EngineFactory factory;
    Texture2D* first = dbtest::makeTexture(128, 64);
    Texture2D* second = dbtest::makeTexture(128, 64);
};

TEST_F(AtlasTest, RegionsGetFramesOfTheTextureAndARotatedOneIsTurned) {
    EngineTextureAtlasData* atlas = parse(first);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->getRenderTexture(), first);

    struct Case {
        const char* name;
        engine::Rect rect;
        bool rotated;
    };
    for (const Case& c :
         {Case{"a", engine::Rect(10, 20, 30, 40), false}, Case{"b", engine::Rect(50, 0, 40, 30), true}}) {
        SCOPED_TRACE(c.name);
        SpriteFrame* frame = region(atlas, c.name)->getSpriteFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->getTexture(), first);
        EXPECT_EQ(frame->getRect().origin.x, c.rect.origin.x);
        EXPECT_EQ(frame->getRect().origin.y, c.rect.origin.y);
        EXPECT_EQ(frame->getRect().size.width, c.rect.size.width);
        EXPECT_EQ(frame->getRect().size.height, c.rect.size.height);
        EXPECT_EQ(frame->isRotated(), c.rotated);
        // With no trimmed border, the original size equals the rect's size, already turned for
        // "b", and the offset is zero.
        EXPECT_EQ(frame->getOriginalSize().width, c.rect.size.width);
        EXPECT_EQ(frame->getOriginalSize().height, c.rect.size.height);
        EXPECT_EQ(frame->getOffset().x, 0.0f);
        EXPECT_EQ(frame->getOffset().y, 0.0f);
    }
}

TEST_F(AtlasTest, TheAtlasHoldsOneReferenceAndGivesItBack) {
    const unsigned int before = first->getReferenceCount();
    EngineTextureAtlasData* atlas = parse(first);
    // Frames may hold references that end only when the pool drains; counting earlier could
    // include them.
    engine::drainAutoreleasePool();
    // The atlas's own, and one per sprite frame.
    EXPECT_EQ(first->getReferenceCount(), before + 3);
    // Setting the texture already held must not add a reference, nor lose one.
    atlas->setRenderTexture(first);
    EXPECT_EQ(first->getReferenceCount(), before + 3);

    SpriteFrame* frame = region(atlas, "a")->getSpriteFrame();
    // Keeps the frame alive past its region, so its count can still be read after the atlas is
    // removed.
    frame->retain();
    const unsigned int frameHeld = frame->getReferenceCount();
    factory.removeTextureAtlasData("ui", true);
    // Back to the pool: texture and frames let go.
    EXPECT_EQ(frame->getReferenceCount(), frameHeld - 1);
    // Ends the test's own hold, the last one on this frame. The frame then frees its texture
    // reference, which brings the count back to the starting value.
    frame->release();
    EXPECT_EQ(first->getReferenceCount(), before);
}

TEST_F(AtlasTest, ASecondTextureOnlyReachesRegionsWithoutAFrameAndNullClearsThemAll) {
    EngineTextureAtlasData* atlas = parse(first);
    // Leaves "b" as the only region without a frame, so the second texture has exactly one place
    // to go while "a" keeps the first.
    region(atlas, "b")->setSpriteFrame(nullptr);
    atlas->setRenderTexture(second);
    EXPECT_EQ(atlas->getRenderTexture(), second);
    EXPECT_EQ(region(atlas, "a")->getSpriteFrame()->getTexture(), first);
    EXPECT_EQ(region(atlas, "b")->getSpriteFrame()->getTexture(), second);

    atlas->setRenderTexture(nullptr);
    EXPECT_EQ(atlas->getRenderTexture(), nullptr);
    EXPECT_EQ(region(atlas, "a")->getSpriteFrame(), nullptr);
    EXPECT_EQ(region(atlas, "b")->getSpriteFrame(), nullptr);
    // After the drain, one reference each remains: the fixture's. A higher count would mean the
    // atlas or a frame still held on.
    engine::drainAutoreleasePool();
    EXPECT_EQ(first->getReferenceCount(), 1u);
    EXPECT_EQ(second->getReferenceCount(), 1u);
}

TEST_F(AtlasTest, AnAtlasParsedWithoutTextureHasNoFrames) {
    // A null texture still yields the atlas and its regions; only the sprite frames are absent.
    EngineTextureAtlasData* atlas = parse(nullptr);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->getRenderTexture(), nullptr);
    EXPECT_EQ(region(atlas, "a")->getSpriteFrame(), nullptr);
}

} // namespace
