/*
 * Starts each test with the host framebuffer bound, the GL state cache invalidated and call
 * recording off, then destroys the manager singleton and drains pending GL errors before the next
 * test.
 */
#include "MiddlewareTestSupport.h"

#include "engine/platform/gl/GLDispatch.h"
#include "engine/renderer/gfx/GLStateCache.h"

namespace mwtest {

using namespace engine;

void GLTest::SetUp() {
    ASSERT_TRUE(testsupport::ensureGLContext()) << "no surfaceless EGL context";
    testsupport::hostFramebuffer().bind();
    renderer::GLStateCache::invalidate();
    gl::setMode(gl::Mode::Off);
    gl::clearCalls();
}

void GLTest::TearDown() {
    gl::setMode(gl::Mode::Off);
    gl::clearCalls();
    middleware::MiddlewareManager::destroyInstance();
    while (gl::GetError() != GL_NO_ERROR) {
    }
}

} // namespace mwtest
