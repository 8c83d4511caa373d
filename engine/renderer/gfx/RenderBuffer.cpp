/*
 * Allocates GL render buffer storage of one format and size and ties the GL name to the object's
 * lifetime: create runs init, and the destructor deletes the name.
 */
#include "engine/renderer/gfx/RenderBuffer.h"

#include "engine/foundation/Log.h"

#include <new>

namespace engine {
namespace renderer {

RenderBuffer* RenderBuffer::create(DeviceGraphics* device, GLenum format, uint16_t width, uint16_t height) {
    RenderBuffer* buffer = new (std::nothrow) RenderBuffer();
    if (!buffer) return nullptr;
    if (!buffer->init(device, format, width, height)) {
        delete buffer;
        return nullptr;
    }
    buffer->autorelease();
    return buffer;
}

RenderBuffer::~RenderBuffer() {
    // A zero name means init never ran, so there is nothing to delete.
    if (_glID == 0) {
        engine::log("E/renderer (43): The render-buffer (%p) is invalid!", static_cast<void*>(this));
        return;
    }
    gl::DeleteRenderbuffers(1, &_glID);
}

bool RenderBuffer::init(DeviceGraphics* device, GLenum format, uint16_t width, uint16_t height) {
    _device = device;
    _format = format;
    _width = width;
    _height = height;
    GLint previous = 0;
    // The current binding is saved here and put back below, so allocating the storage leaves the
    // caller's GL binding as it was.
    gl::GetIntegerv(GL_RENDERBUFFER_BINDING, &previous);
    gl::GenRenderbuffers(1, &_glID);
    gl::BindRenderbuffer(GL_RENDERBUFFER, _glID);
    gl::RenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    gl::BindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previous));
    return true;
}

} // namespace renderer
} // namespace engine
