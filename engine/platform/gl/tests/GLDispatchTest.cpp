/*
 * Tests the GL call dispatch, the EGL context and the host framebuffer against a real driver. The
 * first test makes and drops its own context, while the GLFixture tests share one made at suite
 * set-up. Dispatch tests switch the global mode to Record or Count, issue calls, and then inspect
 * the log or the counter. Because mode and log are shared state, the fixture resets both around
 * each test.
 */
#include "engine/platform/gl/GLDispatch.h"
#include "engine/platform/gl/EGLContext.h"
#include "engine/platform/gl/HostFramebuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

using namespace engine;

namespace {

// First of the file, so the display is not initialised yet: the host loads
// the driver this way while its main thread goes on.
TEST(EGLDisplay, InitialisedOnAnotherThreadItServesAContextMadeOnThisOne) {
    bool initialised = false;
    std::thread load([&initialised] { initialised = platform::EGLContext::initializeDisplay(); });
    // The join orders the thread's write to the flag before the read below, so a plain bool is
    // enough.
    load.join();
    ASSERT_TRUE(initialised);
    std::unique_ptr<platform::EGLContext> context = platform::EGLContext::create(2);
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(context->isCurrent());
    // Declared after the context, so it is destroyed first, while there is still a context to
    // delete its GL objects in.
    platform::HostFramebuffer framebuffer;
    ASSERT_TRUE(framebuffer.create(4, 4));
    gl::ClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    gl::Clear(GL_COLOR_BUFFER_BIT);
    const std::vector<uint8_t> pixel = framebuffer.readPixels(1, 1, 1, 1);
    ASSERT_EQ(pixel.size(), 4u);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    // Once more is harmless, from any thread.
    EXPECT_TRUE(platform::EGLContext::initializeDisplay());
}

// Holds one context for the whole suite and gives each test an empty log with the mode off.
// release() hands the context to a raw static pointer, so it outlives set-up. If creation returned
// null, the fatal assertion in SetUp() keeps the test body from running.
class GLFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { context = platform::EGLContext::create(2).release(); }
    void SetUp() override {
        ASSERT_NE(context, nullptr) << "no surfaceless EGL context";
        gl::setMode(gl::Mode::Off);
        gl::clearCalls();
    }
    void TearDown() override {
        gl::setMode(gl::Mode::Off);
        gl::clearCalls();
    }
    static platform::EGLContext* context;
};
platform::EGLContext* GLFixture::context = nullptr;

TEST_F(GLFixture, ContextIsAnEsContextWithEveryEntryPointLoaded) {
    EXPECT_TRUE(context->isCurrent());
    EXPECT_TRUE(gl::isLoaded());
    const char* version = reinterpret_cast<const char*>(gl::GetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::strncmp(version, "OpenGL ES ", 10), 0) << version;
    EXPECT_EQ(gl::entryCount(), 146u);
    EXPECT_STREQ(gl::entryName(0), "glActiveTexture");
    // An index one past the last entry gives null, so callers can walk the names until they meet
    // it.
    EXPECT_EQ(gl::entryName(gl::entryCount()), nullptr);
}

TEST_F(GLFixture, RecordModeKeepsNamesAndArgumentsInCallOrder) {
    GLuint buffer = 0;
    // Made before recording starts, so this call is not among the five expected below.
    gl::GenBuffers(1, &buffer);
    gl::setMode(gl::Mode::Record);
    gl::BindBuffer(GL_ARRAY_BUFFER, buffer);
    gl::BlendColor(0.5f, 1.0f, 0.0f, 0.25f);
    GLuint program = gl::CreateProgram();
    gl::GetAttribLocation(program, "a_position");
    gl::Finish();
    gl::setMode(gl::Mode::Off);
    gl::BindBuffer(GL_ARRAY_BUFFER, 0); // not recorded

    ASSERT_EQ(gl::calls().size(), 5u) << gl::callsText();
    // Enums are logged as decimal numbers: 34962 is GL_ARRAY_BUFFER. The buffer and program names
    // come from the driver, so the expected text is built from them.
    EXPECT_EQ(gl::calls()[0].text(), "glBindBuffer(34962, " + std::to_string(buffer) + ")");
    EXPECT_EQ(gl::calls()[1].text(), "glBlendColor(0.5, 1, 0, 0.25)");
    EXPECT_EQ(gl::calls()[2].text(), "glCreateProgram()");
    EXPECT_EQ(gl::calls()[3].text(), "glGetAttribLocation(" + std::to_string(program) + ", \"a_position\")");
    EXPECT_EQ(gl::countOf("glFinish"), 1u);
    EXPECT_EQ(gl::callCount(), 5u);
    // Recording passes the calls through to GL.
    EXPECT_NE(program, 0u);
    gl::DeleteProgram(program);
    gl::DeleteBuffers(1, &buffer);
}

TEST_F(GLFixture, OptionalEntryPointsLoadWhenPresentAndAreRecordedLikeTheOthers) {
    // An ES 3 context has all three.
    ASSERT_TRUE(gl::hasRenderbufferStorageMultisample());
    ASSERT_TRUE(gl::hasBlitFramebuffer());
    ASSERT_TRUE(gl::hasInvalidateFramebuffer());
    // Created while the mode is off, which keeps its many GL calls out of the log.
    platform::HostFramebuffer fb;
    ASSERT_TRUE(fb.create(4, 4));
    gl::setMode(gl::Mode::Record);
    const GLenum attachments[] = {GL_DEPTH_ATTACHMENT};
    gl::InvalidateFramebuffer(GL_FRAMEBUFFER, 1, attachments);
    gl::BlitFramebuffer(0, 0, 4, 4, 0, 0, 4, 4, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl::setMode(gl::Mode::Off);
    ASSERT_EQ(gl::calls().size(), 2u) << gl::callsText();
    // The third argument is a pointer whose address varies, so only the text up to 0x is compared;
    // rfind() from position 0 returns 0 just when the string starts with that prefix.
    EXPECT_EQ(gl::calls()[0].text().rfind("glInvalidateFramebuffer(36160, 1, 0x", 0), 0u) << gl::callsText();
    EXPECT_EQ(gl::calls()[1].text(), "glBlitFramebuffer(0, 0, 4, 4, 0, 0, 4, 4, 16384, 9728)");
    // A blit onto its own source is an error; only the dispatch matters here.
    while (gl::GetError() != GL_NO_ERROR) {
    }
}

TEST_F(GLFixture, CountModeCountsWithoutRecording) {
    gl::setMode(gl::Mode::Count);
    for (int i = 0; i < 3; ++i) gl::Flush();
    EXPECT_EQ(gl::callCount(), 3u);
    EXPECT_TRUE(gl::calls().empty());
    // Clearing resets the counter as well as the log, which was empty already in this mode.
    gl::clearCalls();
    EXPECT_EQ(gl::callCount(), 0u);
}

TEST_F(GLFixture, HostFramebufferIsRgb565WithDepthAndStencilAndReadsBack) {
    platform::HostFramebuffer fb;
    ASSERT_TRUE(fb.create(16, 8));
    GLint bound = 0;
    gl::GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), fb.framebuffer());

    GLint red = 0, green = 0, blue = 0, depth = 0, stencil = 0;
    // The bit depths are those of the bound framebuffer, so these queries rely on create() having
    // left it bound.
    gl::GetIntegerv(GL_RED_BITS, &red);
    gl::GetIntegerv(GL_GREEN_BITS, &green);
    gl::GetIntegerv(GL_BLUE_BITS, &blue);
    gl::GetIntegerv(GL_DEPTH_BITS, &depth);
    gl::GetIntegerv(GL_STENCIL_BITS, &stencil);
    EXPECT_EQ(red, 5);
    EXPECT_EQ(green, 6);
    EXPECT_EQ(blue, 5);
    EXPECT_EQ(depth, 24);
    EXPECT_EQ(stencil, 8);

    // Full and zero channels survive RGB565 exactly: 1.0 is stored as 31 of 31 in red and reads
    // back as 255. A value in between could be rounded and fail an exact comparison.
    gl::ClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    gl::Clear(GL_COLOR_BUFFER_BIT);
    auto pixels = platform::HostFramebuffer::readPixels(0, 0, 16, 8);
    ASSERT_EQ(pixels.size(), 16u * 8u * 4u);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        ASSERT_EQ(pixels[i], 255);
        ASSERT_EQ(pixels[i + 1], 0);
        ASSERT_EQ(pixels[i + 2], 255);
    }
    // Destroyed by hand so the cleared name can be checked; the destructor then finds nothing to
    // delete.
    fb.destroy();
    EXPECT_EQ(fb.framebuffer(), 0u);
}

TEST_F(GLFixture, HostFramebufferRefusesAnEmptySize) {
    platform::HostFramebuffer fb;
    // One zero dimension is enough to refuse, and the check comes before any GL name is generated,
    // so the name stays 0.
    EXPECT_FALSE(fb.create(0, 10));
    EXPECT_EQ(fb.framebuffer(), 0u);
}

} // namespace
