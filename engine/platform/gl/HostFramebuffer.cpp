/*
 * Builds an offscreen GL framebuffer from a colour render buffer and a combined depth and stencil
 * one, and copies pixels back to memory. create() begins with destroy(), so one object can be
 * created again at another size, and a failed completeness check is undone the same way. The
 * members hold GL names, with 0 for none.
 */
#include "engine/platform/gl/HostFramebuffer.h"

#include "engine/platform/gl/GLDispatch.h"

#include <cstdio>

namespace engine {
namespace platform {

HostFramebuffer::~HostFramebuffer() { destroy(); }

bool HostFramebuffer::create(int width, int height) {
    destroy();
    if (width <= 0 || height <= 0) return false;
    _width = width;
    _height = height;

    // Saved so that the caller's render buffer binding survives the two allocations below.
    GLint previousRenderbuffer = 0;
    gl::GetIntegerv(GL_RENDERBUFFER_BINDING, &previousRenderbuffer);

    gl::GenRenderbuffers(1, &_color);
    gl::BindRenderbuffer(GL_RENDERBUFFER, _color);
    gl::RenderbufferStorage(GL_RENDERBUFFER, GL_RGB565, width, height);

    gl::GenRenderbuffers(1, &_depthStencil);
    gl::BindRenderbuffer(GL_RENDERBUFFER, _depthStencil);
    gl::RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    gl::BindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previousRenderbuffer));

    gl::GenFramebuffers(1, &_framebuffer);
    gl::BindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
    gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _color);
    gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _depthStencil);
    // Both attachment points share one packed buffer, so it is allocated once and deleted once.
    gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _depthStencil);

    const GLenum status = gl::CheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        std::printf("E/view: host framebuffer incomplete: 0x%x\n", status);
        std::fflush(stdout);
        destroy();
        return false;
    }
    gl::Viewport(0, 0, width, height);
    return true;
}

void HostFramebuffer::destroy() {
    if (!gl::isLoaded()) return;
    if (_framebuffer) gl::DeleteFramebuffers(1, &_framebuffer);
    if (_color) gl::DeleteRenderbuffers(1, &_color);
    if (_depthStencil) gl::DeleteRenderbuffers(1, &_depthStencil);
    // Zeroed names make a second destroy(), such as the one from the destructor, skip the deletes.
    _framebuffer = _color = _depthStencil = 0;
    _width = _height = 0;
}

void HostFramebuffer::bind() const { gl::BindFramebuffer(GL_FRAMEBUFFER, _framebuffer); }

std::vector<uint8_t> HostFramebuffer::readPixels(int x, int y, int width, int height) {
    std::vector<uint8_t> out;
    if (width <= 0 || height <= 0) return out;
    out.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u);
    GLint previousAlignment = 4;
    gl::GetIntegerv(GL_PACK_ALIGNMENT, &previousAlignment);
    // Alignment 1 rules out row padding: at 8, rows 3 pixels wide would start 16 bytes apart
    // instead of 12 and run past the buffer sized above.
    gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    gl::PixelStorei(GL_PACK_ALIGNMENT, previousAlignment);
    return out;
}

} // namespace platform
} // namespace engine
