// Middleware textures and sprite frames: defaults, references, callbacks.
#include "engine/foundation/AutoreleasePool.h"
#include "engine/middleware/SpriteFrame.h"
#include "engine/middleware/Texture2D.h"
#include "engine/renderer/gfx/Texture2D.h"
#include "tests/support/OutputCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace engine;
using middleware::SpriteFrame;
using MTexture = middleware::Texture2D;

// Parameters set while no callback is installed are dropped, not kept for later, so the single
// entry checked below comes from the second call alone.
TEST(MiddlewareTextureTest, StartsEmptyAndHandsParametersToItsCallbackIndexFirst) {
    auto* texture = new MTexture();
    EXPECT_EQ(texture->getPixelsWide(), 0);
    EXPECT_EQ(texture->getPixelsHigh(), 0);
    EXPECT_EQ(texture->getRealTextureIndex(), 0);
    EXPECT_EQ(texture->getNativeTexture(), nullptr);

    // Without a callback nothing happens.
    texture->setTexParameters({GL_LINEAR, GL_NEAREST, GL_REPEAT, GL_CLAMP_TO_EDGE});
    std::vector<std::string> calls;
    // A negative index shows that the value reaches the callback signed and unchanged.
    texture->setRealTextureIndex(-7);
    texture->setTexParamCallback([&](int32_t index, uint32_t min, uint32_t mag, uint32_t s, uint32_t t) {
        calls.push_back(std::to_string(index) + " " + std::to_string(min) + " " + std::to_string(mag) + " " +
                        std::to_string(s) + " " + std::to_string(t));
    });
    texture->setTexParameters({GL_LINEAR, GL_NEAREST, GL_REPEAT, GL_CLAMP_TO_EDGE});
    // The string pins the argument order: index, min (GL_LINEAR 9729), mag (GL_NEAREST 9728), wrap
    // s (GL_REPEAT 10497), wrap t (GL_CLAMP_TO_EDGE 33071). The four values differ, so swapping
    // two of them would show.
    EXPECT_EQ(calls, (std::vector<std::string>{"-7 9729 9728 10497 33071"}));
    texture->setTexParamCallback(nullptr);
    texture->setTexParameters({});
    EXPECT_EQ(calls.size(), 1u);
    texture->release();
}

TEST(MiddlewareTextureTest, HoldsOneReferenceOfItsNativeTexture) {
    // Device textures without GL names complain when they go.
    testsupport::OutputCapture quiet;
    auto* native = new renderer::Texture2D();
    auto* other = new renderer::Texture2D();
    auto* texture = new MTexture();
    texture->setNativeTexture(native);
    texture->setNativeTexture(native);
    // Two is the test's own reference from new plus the one the middleware texture holds; setting
    // the same texture again must not add a third.
    EXPECT_EQ(native->getReferenceCount(), 2u);
    texture->setNativeTexture(other);
    EXPECT_EQ(native->getReferenceCount(), 1u);
    EXPECT_EQ(other->getReferenceCount(), 2u);
    texture->setNativeTexture(nullptr);
    EXPECT_EQ(other->getReferenceCount(), 1u);
    texture->setNativeTexture(native);
    // Destroying the middleware texture gives back its reference too, so the test's own is the
    // last and must be released below.
    texture->release();
    EXPECT_EQ(native->getReferenceCount(), 1u);
    native->release();
    other->release();
}

TEST(SpriteFrameTest, AnAutoreleasedFrameKeepsItsTextureUntilItGoes) {
    auto* texture = new MTexture();
    SpriteFrame* frame = SpriteFrame::createWithTexture(texture, Rect(1, 2, 30, 40), true, Vec2(3, 4), Size(32, 48));
    ASSERT_NE(frame, nullptr);
    // The frame comes back autoreleased. This reference keeps it alive when the pool is cleared,
    // which leaves a count of exactly 1.
    frame->retain();
    AutoreleasePoolStack::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(frame->getReferenceCount(), 1u);
    EXPECT_EQ(frame->getTexture(), texture);
    // One reference is the test's and one the frame's; the latter goes with the frame's last
    // release below.
    EXPECT_EQ(texture->getReferenceCount(), 2u);
    EXPECT_EQ(frame->getRect().size.width, 30);
    EXPECT_EQ(frame->getRect().origin.y, 2);
    EXPECT_TRUE(frame->isRotated());
    EXPECT_EQ(frame->getOffset().x, 3);
    EXPECT_EQ(frame->getOriginalSize().height, 48);
    frame->release();
    EXPECT_EQ(texture->getReferenceCount(), 1u);
    texture->release();
}

} // namespace
