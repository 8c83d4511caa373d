/*
 * Makes one GL context and one host framebuffer on first use and keeps them for the whole program,
 * with helpers that read pixels and buffer sizes back. The helpers make no context themselves, so
 * ensureGLContext must have returned true before any of them is called.
 */
#include "tests/support/GLTestContext.h"

#include "engine/platform/gl/EGLContext.h"
#include "engine/platform/gl/GLDispatch.h"

#include <memory>

namespace testsupport {

namespace {
std::unique_ptr<engine::platform::EGLContext> context;
engine::platform::HostFramebuffer* host = nullptr;
} // namespace

bool ensureGLContext() {
    if (!context) {
        context = engine::platform::EGLContext::create(2);
        if (!context) return false;
        host = new engine::platform::HostFramebuffer();
        if (!host->create(kViewSize, kViewSize)) return false;
    }
    return true;
}

// Dereferences a pointer that stays null until ensureGLContext has made the framebuffer.
engine::platform::HostFramebuffer& hostFramebuffer() { return *host; }

Rgba readPixel(int x, int y) {
    auto p = engine::platform::HostFramebuffer::readPixels(x, y, 1, 1);
    return {p[0], p[1], p[2], p[3]};
}

int bufferSize(unsigned target, unsigned name) {
    using namespace engine;
    GLint previous = 0;
    // Any target other than GL_ARRAY_BUFFER is taken as the element array, so only these two can
    // be passed and restored.
    gl::GetIntegerv(target == GL_ARRAY_BUFFER ? GL_ARRAY_BUFFER_BINDING : GL_ELEMENT_ARRAY_BUFFER_BINDING, &previous);
    gl::BindBuffer(target, name);
    GLint size = 0;
    gl::GetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    gl::BindBuffer(target, static_cast<GLuint>(previous));
    return size;
}

} // namespace testsupport
