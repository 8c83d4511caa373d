#include "TextTestSupport.h"

#include "engine/platform/GLDispatch.h"
#include "engine/renderer/gfx/DeviceGraphics.h"
#include "tests/support/GLTestContext.h"

namespace texttest {

std::string dejavuSans() { return TEXT_TEST_DEJAVU_DIR "/DejaVuSans.ttf"; }
std::string dejavuSansMono() { return TEXT_TEST_DEJAVU_DIR "/DejaVuSansMono.ttf"; }
std::string dejavuSansBold() { return TEXT_TEST_DEJAVU_DIR "/DejaVuSans-Bold.ttf"; }
std::string symbolMapFont() { return TEXT_TEST_FIXTURE_DIR "/symbol-map-only.ttf"; }

void TextGLTest::SetUp() {
    ASSERT_TRUE(testsupport::ensureGLContext()) << "no surfaceless EGL context";
    ASSERT_NE(engine::renderer::DeviceGraphics::getInstance(), nullptr);
    engine::gl::setMode(engine::gl::Mode::Off);
    engine::gl::clearCalls();
}

void TextGLTest::TearDown() {
    engine::gl::setMode(engine::gl::Mode::Off);
    engine::gl::clearCalls();
    EXPECT_EQ(engine::gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace texttest
