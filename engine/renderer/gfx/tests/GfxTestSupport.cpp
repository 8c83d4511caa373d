/*
 * Brings GL to a known state before a test and drops the device and pending GL errors after it, so
 * one test does not disturb the next.
 */
#include "GfxTestSupport.h"

#include "engine/renderer/gfx/GLStateCache.h"

using namespace engine;

namespace gfxtest {

void GfxTest::SetUp() {
    ASSERT_TRUE(testsupport::ensureGLContext()) << "no surfaceless EGL context";
    stopRecording();
    hostFramebuffer().bind();
    for (GLuint i = 0; i < 16; ++i) gl::DisableVertexAttribArray(i);
    gl::BindBuffer(GL_ARRAY_BUFFER, 0);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl::UseProgram(0);
    gl::ActiveTexture(GL_TEXTURE0);
    gl::BindTexture(GL_TEXTURE_2D, 0);
    gl::Viewport(0, 0, kViewSize, kViewSize);
    // Has to follow the direct gl calls above, which the cache does not see.
    renderer::GLStateCache::invalidate();
    device = new renderer::DeviceGraphics();
}

void GfxTest::TearDown() {
    stopRecording();
    if (device) device->release();
    device = nullptr;
    while (gl::GetError() != GL_NO_ERROR) {
    }
}

} // namespace gfxtest
