/*
 * Records the GL calls made through the state cache to see which reach GL, which are dropped as
 * repeats and what is remembered, then runs the pixel transforms on small byte arrays. A fixture
 * test calls record() once its setup is done and compares the call texts from recorded() with an
 * exact list. The cache is static and outlives a test, so tests undo their bindings and arrays or
 * end with invalidate(). The GLStateCacheTransform tests need no fixture: they work on byte
 * vectors in memory.
 */
#include "GfxTestSupport.h"

#include "engine/renderer/gfx/GLStateCache.h"

#include <vector>

using namespace engine;
using namespace engine::renderer;
using gfxtest::GfxTest;
using Strings = std::vector<std::string>;

namespace {

class GLStateCacheTest : public GfxTest {};

TEST_F(GLStateCacheTest, RepeatedBufferBindIsOneCallUntilTheBufferIsDeleted) {
    GLuint names[2] = {0, 0};
    gl::GenBuffers(2, names);
    const std::string a = std::to_string(names[0]);
    record();
    // The second bind repeats the remembered name and is dropped. The element target has a slot of
    // its own, so the same name there is a new call.
    GLStateCache::bindBuffer(GL_ARRAY_BUFFER, names[0]);
    GLStateCache::bindBuffer(GL_ARRAY_BUFFER, names[0]);
    GLStateCache::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, names[0]);
    GLStateCache::deleteBuffers(1, names);
    EXPECT_EQ(GLStateCache::boundArrayBuffer(), -1);
    // Only the array name was reset: the element name still claims the buffer.
    EXPECT_EQ(GLStateCache::boundElementArrayBuffer(), static_cast<GLint>(names[0]));
    // The delete left -1 in the array slot, which matches no buffer name, so this bind goes out
    // although it repeats the last one.
    GLStateCache::bindBuffer(GL_ARRAY_BUFFER, names[0]);
    EXPECT_EQ(recorded(), (Strings{"glBindBuffer(34962, " + a + ")", "glBindBuffer(34963, " + a + ")",
                                   "glDeleteBuffers(1, " + gl::detail::argText(static_cast<const void*>(names)) + ")",
                                   "glBindBuffer(34962, " + a + ")"}));
    // Binding a deleted name brings it back to life in OpenGL ES, so names[0] is deleted a second
    // time along with names[1].
    GLStateCache::deleteBuffers(2, names);
}

TEST_F(GLStateCacheTest, OtherBufferTargetsAlwaysReachGlAndAreNotCached) {
    // Puts a known 0 in the array slot before recording, so the last check can tell that the pixel
    // unpack binds left it alone.
    GLStateCache::bindBuffer(GL_ARRAY_BUFFER, 0);
    record();
    GLStateCache::bindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    GLStateCache::bindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    EXPECT_EQ(recorded().size(), 2u);
    EXPECT_EQ(GLStateCache::boundArrayBuffer(), 0);
}

TEST_F(GLStateCacheTest, TextureUnitOutOfRangeReachesGlButKeepsTheRememberedUnit) {
    GLuint tex = 0;
    gl::GenTextures(1, &tex);
    GLStateCache::activeTexture(GL_TEXTURE0 + 3);
    record();
    // 34024 is GL_TEXTURE0 (33984) plus 40. The call is passed on, but unit 3 stays the remembered
    // one, so the binds that follow are noted under unit 3.
    GLStateCache::activeTexture(GL_TEXTURE0 + 40);
    GLStateCache::bindTexture(GL_TEXTURE_2D, tex);
    GLStateCache::bindTexture(GL_TEXTURE_2D, tex); // same pair: still a GL call
    EXPECT_EQ(recorded(), (Strings{"glActiveTexture(34024)", "glBindTexture(3553, " + std::to_string(tex) + ")",
                                   "glBindTexture(3553, " + std::to_string(tex) + ")"}));
    EXPECT_EQ(GLStateCache::boundTextureOfUnit(3).texture, tex);
    // Unit 3 is emptied through the cache before the name is deleted, otherwise the cache would go
    // on naming a dead texture.
    GLStateCache::activeTexture(GL_TEXTURE0 + 3);
    GLStateCache::bindTexture(GL_TEXTURE_2D, 0);
    GLStateCache::activeTexture(GL_TEXTURE0);
    gl::DeleteTextures(1, &tex);
}

TEST_F(GLStateCacheTest, AttributeEnablesAreElidedAndIndex16IsDropped) {
    record();
    GLStateCache::enableVertexAttribArray(3);
    GLStateCache::enableVertexAttribArray(3);
    GLStateCache::disableVertexAttribArray(4); // not enabled
    // The slots run from 0 to 15. Both the enable and the pointer call for 16 are dropped without
    // reaching GL, so neither shows in the recorded list.
    GLStateCache::enableVertexAttribArray(16);
    GLStateCache::vertexAttribPointer(16, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    GLStateCache::disableVertexAttribArray(3);
    GLStateCache::disableVertexAttribArray(3);
    EXPECT_EQ(recorded(), (Strings{"glEnableVertexAttribArray(3)", "glDisableVertexAttribArray(3)"}));
    EXPECT_FALSE(GLStateCache::attributePointer(16, nullptr));
}

TEST_F(GLStateCacheTest, PixelStoreHandlesTheWebGlSwitchesWithoutGl) {
    record();
    // The three WEBGL names are no GL enums, so the cache keeps them to itself. A value other than
    // 1 also switches on, as the 5 shows further down.
    GLStateCache::pixelStorei(GLStateCache::UNPACK_FLIP_Y_WEBGL, 5);
    GLStateCache::pixelStorei(GLStateCache::UNPACK_PREMULTIPLY_ALPHA_WEBGL, 1);
    GLStateCache::pixelStorei(GLStateCache::UNPACK_COLORSPACE_CONVERSION_WEBGL, 1);
    // The first 4 is sent even though it is GL's default, because SetUp invalidated the cache and
    // it takes no value as known. The repeat is dropped, and after invalidate() the same 4 is sent
    // again.
    GLStateCache::pixelStorei(GL_UNPACK_ALIGNMENT, 4);
    GLStateCache::pixelStorei(GL_UNPACK_ALIGNMENT, 4);
    GLStateCache::invalidate();
    GLStateCache::pixelStorei(GL_UNPACK_ALIGNMENT, 4);
    GLStateCache::pixelStorei(GL_PACK_ALIGNMENT, 4);
    EXPECT_EQ(recorded(), (Strings{"glPixelStorei(3317, 4)", "glPixelStorei(3317, 4)", "glPixelStorei(3333, 4)"}));
    // invalidate also cleared the switches.
    EXPECT_FALSE(GLStateCache::isUnpackFlipY());
    EXPECT_FALSE(GLStateCache::isUnpackPremultiplyAlpha());
    GLStateCache::pixelStorei(GLStateCache::UNPACK_FLIP_Y_WEBGL, 5);
    EXPECT_TRUE(GLStateCache::isUnpackFlipY());
    GLStateCache::invalidate();
}

TEST_F(GLStateCacheTest, BoundAttributeBytesCountsEnabledAttributesOfTheBoundBuffer) {
    GLuint names[2];
    gl::GenBuffers(2, names);
    GLStateCache::bindBuffer(GL_ARRAY_BUFFER, names[0]);
    GLStateCache::enableVertexAttribArray(0);
    // The attribute takes the buffer bound to GL_ARRAY_BUFFER at this moment, so the bind has to
    // come before the pointer call.
    GLStateCache::vertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 12, nullptr);
    GLStateCache::enableVertexAttribArray(1);
    GLStateCache::vertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 12, reinterpret_cast<void*>(8));
    GLStateCache::bindBuffer(GL_ARRAY_BUFFER, names[1]);
    GLStateCache::enableVertexAttribArray(2);
    GLStateCache::vertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
    GLStateCache::vertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
    GLStateCache::bindBuffer(GL_ARRAY_BUFFER, names[0]);
    // Attribute 0 has 2 floats (8 bytes) and attribute 1 has 4 bytes, which makes 12. Attribute 2
    // is enabled but reads names[1], and attribute 5 was never enabled, so neither counts.
    EXPECT_EQ(GLStateCache::boundAttributeBytes(), 12u);

    VertexAttributePointer p;
    ASSERT_TRUE(GLStateCache::attributePointer(1, &p));
    EXPECT_EQ(p.buffer, names[0]);
    EXPECT_EQ(p.pointer, 8u);
    EXPECT_FALSE(GLStateCache::attributePointer(5, &p)); // recorded but disabled

    for (GLuint i = 0; i < 3; ++i) GLStateCache::disableVertexAttribArray(i);
    GLStateCache::deleteBuffers(2, names);
}

TEST_F(GLStateCacheTest, DeletingABufferRevertsTheAttributesThatReadItAndResetTurnsEveryArrayOff) {
    GLuint name = 0;
    gl::GenBuffers(1, &name);
    GLStateCache::bindBuffer(GL_ARRAY_BUFFER, name);
    GLStateCache::enableVertexAttribArray(2);
    GLStateCache::vertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(4));
    // Taken after the last pointer call, so the growth checked below comes from the delete.
    const uint64_t generation = GLStateCache::attributeGeneration();
    GLStateCache::deleteBuffers(1, &name);
    // As GL does: the attribute has no buffer left, its offset stays.
    VertexAttributePointer p;
    ASSERT_TRUE(GLStateCache::attributePointer(2, &p));
    EXPECT_EQ(p.buffer, 0u);
    EXPECT_EQ(p.pointer, 4u);
    // Starts at -1 so that the 0 expected below must have been written by GL. The enabled flag
    // further down starts at 1 for the same reason.
    GLint glBuffer = -1;
    gl::GetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &glBuffer);
    EXPECT_EQ(glBuffer, 0);
    EXPECT_GT(GLStateCache::attributeGeneration(), generation);

    // An array enabled behind the cache's back is turned off too.
    gl::EnableVertexAttribArray(9);
    GLStateCache::reset();
    for (GLuint i : {2u, 9u}) {
        GLint enabled = 1;
        gl::GetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        EXPECT_EQ(enabled, 0) << i;
    }
    EXPECT_FALSE(GLStateCache::attributePointer(2, nullptr));
    // After reset() both names are a known 0, unlike the -1 that a delete leaves for an unknown
    // binding.
    EXPECT_EQ(GLStateCache::boundArrayBuffer(), 0);
    EXPECT_EQ(GLStateCache::boundElementArrayBuffer(), 0);
}

// One flip to try: in and out have the same length, and a row is width times the bytes per pixel
// of the format, without padding.
struct FlipCase {
    GLenum format;
    int width, height;
    std::vector<uint8_t> in, out;
};

TEST(GLStateCacheTransform, FlipSwapsTightlyPackedRowsOfByteFormatsOnly) {
    // With three rows the outer two swap and the middle one stays; a single row has nothing to
    // swap with. GL_ALPHA keeps its order even with two rows, while GL_LUMINANCE, also one byte a
    // pixel, is flipped.
    const std::vector<FlipCase> cases = {
        {GL_RGBA, 1, 3, {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}, {3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1}},
        {GL_RGBA, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {GL_ALPHA, 1, 2, {1, 2}, {1, 2}},
        {GL_LUMINANCE, 1, 4, {1, 2, 3, 4}, {4, 3, 2, 1}},
        {GL_RGB, 1, 2, {1, 2, 3, 4, 5, 6}, {4, 5, 6, 1, 2, 3}},
        {GL_LUMINANCE_ALPHA, 1, 2, {1, 2, 3, 4}, {3, 4, 1, 2}},
    };
    GLStateCache::pixelStorei(GLStateCache::UNPACK_FLIP_Y_WEBGL, 1);
    for (const auto& c : cases) {
        // The transform works in place, so it gets a copy and the const case stays as it was.
        auto data = c.in;
        GLStateCache::flipYAndPremultiplyIfNeeded(c.format, c.width, c.height, static_cast<uint32_t>(data.size()),
                                                  data.data());
        EXPECT_EQ(data, c.out) << "format " << c.format;
    }
    // Clears the flip switch, which would otherwise still be on for whichever test runs next.
    GLStateCache::invalidate();
}

TEST(GLStateCacheTransform, FlipAndPremultiplyTogether) {
    GLStateCache::pixelStorei(GLStateCache::UNPACK_FLIP_Y_WEBGL, 1);
    GLStateCache::pixelStorei(GLStateCache::UNPACK_PREMULTIPLY_ALPHA_WEBGL, 1);
    std::vector<uint8_t> rgba = {9, 9, 9, 255, 255, 128, 1, 128}; // bottom row last
    GLStateCache::flipYAndPremultiplyIfNeeded(GL_RGBA, 1, 2, 8, rgba.data());
    // The flip moves {255, 128, 1, 128} to the front. Its alpha of 128 then turns 255 into 128,
    // 128 into 65 (64.25 rounded up) and 1 into 1, while the pixel with alpha 255 keeps its
    // colours.
    EXPECT_EQ(rgba, (std::vector<uint8_t>{128, 65, 1, 128, 9, 9, 9, 255}));

    std::vector<uint8_t> rgb = {10, 20, 30};
    GLStateCache::flipYAndPremultiplyIfNeeded(GL_RGB, 1, 1, 3, rgb.data());
    // One row and no alpha channel: neither step has anything to change.
    EXPECT_EQ(rgb, (std::vector<uint8_t>{10, 20, 30}));

    std::vector<uint8_t> la = {200, 0, 255, 64};
    GLStateCache::flipYAndPremultiplyIfNeeded(GL_LUMINANCE_ALPHA, 2, 1, 4, la.data());
    // The pairs are luminance then alpha, so 200 at alpha 0 becomes 0 and 255 at alpha 64 becomes
    // 64.
    EXPECT_EQ(la, (std::vector<uint8_t>{0, 0, 64, 64}));
    GLStateCache::invalidate();
}

TEST(GLStateCacheTransform, PremultiplyTableRoundsUp) {
    struct Case {
        uint8_t a, c, expected;
    };
    // The result is c * a / 255 rounded up: 1 * 1 / 255 gives 1, not 0, and 128 * 128 / 255 =
    // 64.25 gives 65. Exact results such as 64 * 255 / 255 stay as they are.
    for (const Case& k : {Case{255, 77, 77}, Case{0, 200, 0}, Case{1, 1, 1}, Case{128, 255, 128}, Case{128, 128, 65},
                          Case{64, 255, 64}}) {
        uint8_t px[4] = {k.c, k.c, k.c, k.a};
        // Source and destination are the same pixel, so this also covers use in place.
        GLStateCache::premultiplyAlpha(px, px, GL_RGBA, 1, 1);
        EXPECT_EQ(px[0], k.expected) << int(k.a) << "," << int(k.c);
        EXPECT_EQ(px[3], k.a);
    }
}

TEST(GLStateCacheTransform, NeverTouchesBytesBeyondTheGivenLength) {
    // A 5_6_5 RGB upload has 2 bytes a pixel, less than the 3 the flip counts.
    GLStateCache::pixelStorei(GLStateCache::UNPACK_FLIP_Y_WEBGL, 1);
    GLStateCache::pixelStorei(GLStateCache::UNPACK_PREMULTIPLY_ALPHA_WEBGL, 1);
    // At 3 bytes a pixel 2x2 would take 12 bytes, but the length passed is 8. The two 0xEE bytes
    // are markers just past it.
    std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8, 0xEE, 0xEE};
    GLStateCache::flipYAndPremultiplyIfNeeded(GL_RGB, 2, 2, 8, data.data());
    EXPECT_EQ(data[8], 0xEE);
    EXPECT_EQ(data[9], 0xEE);
    // Two RGBA pixels would take 8 bytes and the length covers one, so work on a second pixel
    // would start at the marker.
    std::vector<uint8_t> rgba = {1, 2, 3, 4, 0xEE};
    GLStateCache::flipYAndPremultiplyIfNeeded(GL_RGBA, 2, 1, 4, rgba.data());
    EXPECT_EQ(rgba[4], 0xEE);
    GLStateCache::invalidate();
}

} // namespace
