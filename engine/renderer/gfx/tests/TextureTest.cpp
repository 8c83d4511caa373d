/*
 * Creates textures, render buffers and frame buffers on a live context and checks the GL calls
 * they send, the warnings they print and their reference counts. Most texture tests go through
 * make(), which records init() and captures stdout, then look up single calls with callsNamed().
 * The recorded list outlasts make(), so tests clear it before they count the calls of a later
 * step. Objects are given up with release(), and the last release also destroys the GL side.
 */
#include "GfxTestSupport.h"

#include "engine/foundation/AutoreleasePool.h"
#include "engine/renderer/gfx/FrameBuffer.h"
#include "engine/renderer/gfx/GLStateCache.h"
#include "engine/renderer/gfx/RenderBuffer.h"
#include "engine/renderer/gfx/Texture2D.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace engine;
using namespace engine::renderer;
using gfxtest::GfxTest;
using Strings = std::vector<std::string>;

namespace {

class TextureTest : public GfxTest {
protected:
    // Creates a texture while recording; returns the captured stdout.
    std::string make(Texture2D*& texture, TextureOptions& options) {
        texture = new Texture2D();
        record();
        testing::internal::CaptureStdout();
        texture->init(device, options);
        std::string out = testing::internal::GetCapturedStdout();
        // Stops recording but leaves the calls in the list, where callsNamed() reads them after
        // make() returns. The texture belongs to the caller.
        gl::setMode(gl::Mode::Off);
        return out;
    }
    // Returns the full text of the matching calls in the order they were made, empty if there were
    // none.
    static std::vector<std::string> callsNamed(const char* name) {
        std::vector<std::string> out;
        for (const auto& c : gl::calls())
            if (std::string(c.name) == name) out.push_back(c.text());
        return out;
    }
    static std::string texParameter(GLenum pname, GLenum value) {
        // 3553 is GL_TEXTURE_2D, the target of the parameters checked here.
        return "glTexParameteri(3553, " + std::to_string(pname) + ", " + std::to_string(value) + ")";
    }
};

TEST(TextureFilter, MapsFilterAndMipFilterCodes) {
    struct Case {
        uint8_t filter, mip;
        GLenum expected;
    };
    // The filter code picks the first half of the GL name, used within a level, and the mip code
    // the second half, used between levels. A mip code of 255 means no mipmaps and gives the plain
    // filter.
    for (const Case& c :
         {Case{0, 255, GL_NEAREST}, Case{0, 0, GL_NEAREST_MIPMAP_NEAREST}, Case{0, 1, GL_NEAREST_MIPMAP_LINEAR},
          Case{1, 255, GL_LINEAR}, Case{1, 0, GL_LINEAR_MIPMAP_NEAREST}, Case{1, 1, GL_LINEAR_MIPMAP_LINEAR}}) {
        EXPECT_EQ(Texture::glFilter(c.filter, c.mip), c.expected) << int(c.filter) << "/" << int(c.mip);
    }
    testing::internal::CaptureStdout();
    // An unknown code falls back to linear with one warning. An unknown filter overrides a valid
    // mip code too: 3 with mip 0 gives linear between levels, not nearest.
    EXPECT_EQ(Texture::glFilter(3, 255), static_cast<GLenum>(GL_LINEAR));
    EXPECT_EQ(Texture::glFilter(3, 0), static_cast<GLenum>(GL_LINEAR_MIPMAP_LINEAR));
    EXPECT_EQ(Texture::glFilter(1, 7), static_cast<GLenum>(GL_LINEAR_MIPMAP_LINEAR));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "W/renderer (106): Unknown filter: 3\nW/renderer (106): Unknown filter: 3\n"
              "W/renderer (112): Unknown mipFilter: 7\n");
}

TEST_F(TextureTest, MipChainRulesDecideWhatIsUploadedAndGenerated) {
    struct Case {
        size_t images;
        size_t levelsUploaded;
        bool generated;
        bool invalidLine;
    };
    // A 256x256 chain has 9 levels, from 256 down to 1. With one image GL generates the rest, with
    // nine nothing is missing, and with eight the chain ends at 2x2: the error is printed, the
    // levels are still uploaded and none is generated.
    for (const Case& c : {Case{1, 1, true, false}, Case{9, 9, false, false}, Case{8, 8, false, true}}) {
        TextureOptions options;
        options.width = options.height = 256;
        options.genMipmaps = true;
        options.glFormat = GL_RGBA;
        options.images.resize(c.images);
        Texture2D* texture = nullptr;
        const std::string out = make(texture, options);
        EXPECT_EQ(callsNamed("glTexImage2D").size(), c.levelsUploaded) << c.images;
        EXPECT_EQ(callsNamed("glGenerateMipmap").size(), c.generated ? 1u : 0u) << c.images;
        EXPECT_EQ(out.find("E/renderer (86): texture-2d mipmap is invalid, should have a 1x1 mipmap.\n") !=
                      std::string::npos,
                  c.invalidLine);
        gl::clearCalls();
        texture->release();
    }
}

TEST_F(TextureTest, NpotTextureClampsWrapAndDropsMipmaps) {
    TextureOptions options;
    // One side that is no power of two is enough: 64 is one, 100 is not. Repeat then becomes clamp
    // to edge, and the minifying filter is plain linear in spite of mipFilter 1.
    options.width = 100;
    options.height = 64;
    options.wrapS = options.wrapT = GL_REPEAT;
    options.genMipmaps = true;
    options.mipFilter = 1;
    Texture2D* texture = nullptr;
    const std::string out = make(texture, options);
    EXPECT_EQ(out, "W/renderer (270): WebGL1 doesn't support all wrap modes with NPOT textures\n"
                   "W/renderer (278): NPOT textures do not support mipmap filter\n");
    EXPECT_EQ(callsNamed("glTexParameteri"),
              (Strings{texParameter(GL_TEXTURE_MIN_FILTER, GL_LINEAR), texParameter(GL_TEXTURE_MAG_FILTER, GL_LINEAR),
                       texParameter(GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE),
                       texParameter(GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE)}));
    EXPECT_TRUE(callsNamed("glGenerateMipmap").empty());
    // One empty level 0 was added to the caller's list and allocated by GL.
    ASSERT_EQ(options.images.size(), 1u);
    EXPECT_EQ(callsNamed("glTexImage2D").size(), 1u);
    gl::clearCalls();
    texture->release();
}

TEST_F(TextureTest, PowerOfTwoWithoutMipmapsIgnoresTheMipFilter) {
    TextureOptions options;
    options.minFilter = 0;
    options.mipFilter = 1;
    Texture2D* texture = nullptr;
    make(texture, options);
    // If mipFilter were used this would be GL_NEAREST_MIPMAP_LINEAR, which samples levels the
    // texture does not have.
    EXPECT_EQ(callsNamed("glTexParameteri")[0], texParameter(GL_TEXTURE_MIN_FILTER, GL_NEAREST));
    gl::clearCalls();
    texture->release();
}

TEST_F(TextureTest, UnpackAlignmentFollowsBppForMipmappedNativeUploadsOnly) {
    std::vector<uint8_t> pixels(64, 0);
    TextureOptions options;
    // A row is 3 pixels of 32 bits, 12 bytes, which is a multiple of 4 but not of 8, hence the
    // alignment of 4 below.
    options.width = 3;
    options.height = 1;
    options.bpp = 32;
    options.genMipmaps = true;
    options.glFormat = GL_RGBA;
    options.images = {{pixels.data(), 12}};
    // With nothing remembered, the alignment call cannot be dropped as a repeat and must show up
    // in the list.
    GLStateCache::invalidate();
    Texture2D* texture = nullptr;
    make(texture, options);
    EXPECT_EQ(callsNamed("glPixelStorei"), (Strings{"glPixelStorei(3317, 4)"}));
    gl::clearCalls();

    record();
    TextureSubImageOption sub;
    sub.width = 3;
    sub.height = 1;
    sub.imageData = pixels.data();
    sub.imageDataLength = 12;
    texture->updateSubImage(sub);
    // A sub-image upload uses alignment 1 whatever the row size. It differs from the 4 set before,
    // so the cache passes it on.
    EXPECT_EQ(callsNamed("glPixelStorei"), (Strings{"glPixelStorei(3317, 1)"}));
    EXPECT_EQ(callsNamed("glTexSubImage2D").size(), 1u);
    recorded();
    texture->release();
}

TEST_F(TextureTest, UploadsShorterThanTheImageAreRefusedBeforeGlReadsThem) {
    std::vector<uint8_t> pixels(4 * 4 * 4, 0);
    TextureOptions options;
    options.glFormat = GL_RGBA;
    // One byte less than the 64 that the default size needs in RGBA. The upload is then left out
    // altogether, not replaced by an allocation without data.
    options.images = {{pixels.data(), 4 * 4 * 4 - 1}};
    Texture2D* texture = nullptr;
    const std::string out = make(texture, options);
    EXPECT_NE(out.find("E/renderer: Texture data of level 0 is too short: 63 bytes, 64 needed"), std::string::npos);
    EXPECT_TRUE(callsNamed("glTexImage2D").empty());
    gl::clearCalls();

    struct Case {
        GLenum format, type;
        uint16_t width, height;
        uint32_t length;
        bool accepted;
    };
    // The need is width * height * bytes per pixel with no row padding: 3 * 2 * 3 = 18 for RGB and
    // 4 * 4 * 2 = 32 for 5_6_5, so 31 is refused. The last case needs 17179344900 bytes, more than
    // 32 bits can count, and must not pass as small.
    for (const Case& c :
         {Case{GL_RGBA, GL_UNSIGNED_BYTE, 4, 4, 64, true}, Case{GL_RGB, GL_UNSIGNED_BYTE, 3, 2, 18, true},
          Case{GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 4, 4, 31, false}, Case{GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 4, 4, 32, true},
          Case{GL_RGBA, GL_UNSIGNED_BYTE, 0xFFFF, 0xFFFF, 64, false}}) {
        TextureImageOption image;
        image.data = pixels.data();
        image.length = c.length;
        image.width = c.width;
        image.height = c.height;
        TextureOptions o;
        o.glFormat = c.format;
        o.glInternalFormat = c.format;
        o.glType = c.type;
        Texture2D* t = nullptr;
        make(t, o);
        // Drops the calls of init(), so that the count below covers updateImage() alone.
        gl::clearCalls();
        record();
        testing::internal::CaptureStdout();
        t->updateImage(image);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(callsNamed("glTexImage2D").size(), c.accepted ? 1u : 0u) << c.width << "x" << c.height;
        recorded();
        t->release();
    }
    texture->release();
}

TEST_F(TextureTest, FloatUploadPassesAQuarterOfTheLengthToTheFlip) {
    // 2x2 RGBA floats: 64 bytes; the flip step counts one byte a component,
    // so it gets 16 and swaps two 8-byte "rows" at the start of the data.
    std::vector<float> pixels(16);
    // Gives each float its own value, so a moved row can be recognised.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<float>(i);
    const std::vector<float> before = pixels;
    TextureOptions options;
    options.width = options.height = 2;
    options.glFormat = GL_RGBA;
    options.glInternalFormat = GL_RGBA32F;
    options.glType = GL_FLOAT;
    options.flipY = true;
    options.images = {{reinterpret_cast<uint8_t*>(pixels.data()), 64}};
    Texture2D* texture = nullptr;
    make(texture, options);
    gl::clearCalls();
    // Eight bytes are two floats, so 0, 1, 2, 3 becomes 2, 3, 0, 1. The flip happens in the
    // caller's own memory.
    EXPECT_EQ(pixels[0], before[2]);
    EXPECT_EQ(pixels[1], before[3]);
    EXPECT_EQ(pixels[2], before[0]);
    EXPECT_EQ(pixels[4], before[4]); // past the quarter length: untouched
    // The cache is static, so a flip switch left on would reach later tests.
    GLStateCache::invalidate();
    texture->release();
}

TEST_F(TextureTest, FrameBufferSlotsAndTargetsAreRetainedBeforeRelease) {
    FrameBuffer* fb = new FrameBuffer();
    fb->init(device, 8, 8);
    RenderBuffer* depth = new RenderBuffer();
    depth->init(device, GL_DEPTH_COMPONENT16, 8, 8);
    // Setting slot 2 of an empty list grows it to three entries, with null in the two before it.
    fb->setColorBuffer(depth, 2);
    ASSERT_EQ(fb->getColorBuffers().size(), 3u);
    EXPECT_EQ(fb->getColorBuffers()[0], nullptr);
    EXPECT_EQ(fb->getColorBuffers()[1], nullptr);
    // Drops the colour slot's reference, so the count checked below is that of the depth slot
    // alone.
    fb->setColorBuffers({});
    fb->setDepthBuffer(depth);
    depth->release(); // the frame buffer holds the only reference now
    // Sets the same object again while its count is 1. The new value must be retained before the
    // old one is released, or the count would reach 0 and the buffer would be destroyed in
    // between.
    fb->setDepthBuffer(depth);
    EXPECT_EQ(depth->getReferenceCount(), 1u);
    EXPECT_EQ(fb->getDepthBuffer(), depth);
    // Gives up the GL name and the attachment. That was the last reference to depth, so it must
    // not be used from here on; the frame buffer object itself still needs its release.
    fb->destroy();
    EXPECT_EQ(fb->getHandle(), 0u);
    EXPECT_EQ(fb->getDepthBuffer(), nullptr);
    fb->release();
}

TEST_F(TextureTest, RenderBufferLeavesTheBindingAsItFoundIt) {
    GLuint other = 0;
    gl::GenRenderbuffers(1, &other);
    gl::BindRenderbuffer(GL_RENDERBUFFER, other);
    RenderBuffer* rb = RenderBuffer::create(device, GL_RGBA4, 4, 4);
    ASSERT_NE(rb, nullptr);
    // create() returns an object whose release is already queued in the autorelease pool. Without
    // this retain, clearing the pool below would destroy it; with it, the count drops to 1.
    rb->retain();
    GLint bound = 0;
    gl::GetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), other);
    EXPECT_NE(rb->getHandle(), 0u);
    AutoreleasePoolStack::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(rb->getReferenceCount(), 1u);
    rb->release();
    gl::BindRenderbuffer(GL_RENDERBUFFER, 0);
    gl::DeleteRenderbuffers(1, &other);
}

TEST_F(TextureTest, DestroyingWithoutAGlNameSaysSo) {
    // Adds nothing to Texture, so no GL name is ever made for it. The render buffer below lacks
    // one because init() is not called, and each reports this when its last reference goes.
    struct Bare : public Texture {};
    testing::internal::CaptureStdout();
    Texture* t = new Bare();
    t->release();
    RenderBuffer* rb = new RenderBuffer();
    rb->release();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("E/renderer (68): Invalid texture: "), std::string::npos);
    EXPECT_NE(out.find("E/renderer (43): The render-buffer ("), std::string::npos);
    EXPECT_NE(out.find(") is invalid!\n"), std::string::npos);
}

} // namespace
