/*
 * Supplies the font paths, a small texture and the GL fixture that the text tests share. The
 * fixture needs a context and a device before a test body runs, and brackets each test with call
 * recording off and an empty call log.
 */
#include "TextTestSupport.h"

#include "engine/platform/gl/GLDispatch.h"
#include "engine/renderer/gfx/DeviceGraphics.h"
#include "engine/renderer/gfx/Texture2D.h"
#include "tests/support/GLTestContext.h"

namespace texttest {

std::string dejavuSans() { return TEXT_TEST_DEJAVU_DIR "/DejaVuSans.ttf"; }
std::string dejavuSansMono() { return TEXT_TEST_DEJAVU_DIR "/DejaVuSansMono.ttf"; }
std::string dejavuSansBold() { return TEXT_TEST_DEJAVU_DIR "/DejaVuSans-Bold.ttf"; }
std::string symbolMapFont() { return TEXT_TEST_FIXTURE_DIR "/symbol-map-only.ttf"; }

engine::renderer::Texture2D* makeTexture() {
    auto* t = new engine::renderer::Texture2D();
    engine::renderer::Texture::Options options;
    options.width = 1;
    options.height = 1;
    options.glFormat = GL_RGBA;
    t->init(engine::renderer::DeviceGraphics::getInstance(), options);
    return t;
}

void TextGLTest::SetUp() {
    ASSERT_TRUE(testsupport::ensureGLContext()) << "no surfaceless EGL context";
    ASSERT_NE(engine::renderer::DeviceGraphics::getInstance(), nullptr);
    engine::gl::setMode(engine::gl::Mode::Off);
    engine::gl::clearCalls();
}

void TextGLTest::TearDown() {
    // Repeated from SetUp so that a test which stops at a failed assertion while recording does
    // not leave that mode to the next one.
    engine::gl::setMode(engine::gl::Mode::Off);
    engine::gl::clearCalls();
    EXPECT_EQ(engine::gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace texttest
