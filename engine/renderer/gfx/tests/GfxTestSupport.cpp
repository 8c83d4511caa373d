#include "GfxTestSupport.h"

#include "engine/renderer/gfx/GLStateCache.h"

using namespace engine;

namespace gfxtest {

void GfxTest::SetUp() {
    ASSERT_TRUE(testsupport::ensureGLContext()) << "no surfaceless EGL context";
    gl::setMode(gl::Mode::Off);
    gl::clearCalls();
    hostFramebuffer().bind();
    for (GLuint i = 0; i < 16; ++i) gl::DisableVertexAttribArray(i);
    gl::BindBuffer(GL_ARRAY_BUFFER, 0);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl::UseProgram(0);
    gl::ActiveTexture(GL_TEXTURE0);
    gl::BindTexture(GL_TEXTURE_2D, 0);
    gl::Viewport(0, 0, kViewSize, kViewSize);
    renderer::GLStateCache::invalidate();
    device = new renderer::DeviceGraphics();
}

void GfxTest::TearDown() {
    gl::setMode(gl::Mode::Off);
    gl::clearCalls();
    if (device) device->release();
    device = nullptr;
    while (gl::GetError() != GL_NO_ERROR) {
    }
}

void GfxTest::record() {
    gl::clearCalls();
    gl::setMode(gl::Mode::Record);
}

std::vector<std::string> GfxTest::recorded() {
    gl::setMode(gl::Mode::Off);
    std::vector<std::string> out;
    for (const auto& call : gl::calls()) out.push_back(call.text());
    gl::clearCalls();
    return out;
}

} // namespace gfxtest
