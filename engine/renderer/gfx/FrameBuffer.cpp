/*
 * Creates and deletes the GL framebuffer name and manages counted references to the render targets
 * assigned to it. The setters change the object's own records and make no GL call, so attaching
 * the targets in GL is a separate step.
 */
#include "engine/renderer/gfx/FrameBuffer.h"

namespace engine {
namespace renderer {

namespace {
void replace(RenderTarget*& slot, RenderTarget* target) {
    // Retain first: the same target set again must stay alive.
    if (target) target->retain();
    if (slot) slot->release();
    slot = target;
}
} // namespace

FrameBuffer::~FrameBuffer() { destroy(); }

bool FrameBuffer::init(DeviceGraphics* device, uint16_t width, uint16_t height) {
    _device = device;
    _width = width;
    _height = height;
    gl::GenFramebuffers(1, &_glID);
    return true;
}

// Can run twice, for example by hand and then from the destructor: the list is empty, the slots
// are null and _glID is 0 the second time.
void FrameBuffer::destroy() {
    for (RenderTarget* target : _colorBuffers)
        if (target) target->release();
    _colorBuffers.clear();
    replace(_depthBuffer, nullptr);
    replace(_stencilBuffer, nullptr);
    replace(_depthStencilBuffer, nullptr);
    if (_glID) {
        gl::DeleteFramebuffers(1, &_glID);
        _glID = 0;
    }
}

// The new list is retained before the old one is released, so a target found in both cannot drop
// to zero references in between.
void FrameBuffer::setColorBuffers(const std::vector<RenderTarget*>& renderTargets) {
    for (RenderTarget* target : renderTargets)
        if (target) target->retain();
    for (RenderTarget* target : _colorBuffers)
        if (target) target->release();
    _colorBuffers = renderTargets;
}

void FrameBuffer::setColorBuffer(RenderTarget* renderTarget, size_t index) {
    // Setting index 2 on an empty list grows it to three entries, with 0 and 1 null.
    if (_colorBuffers.size() < index + 1) _colorBuffers.resize(index + 1, nullptr);
    replace(_colorBuffers[index], renderTarget);
}

void FrameBuffer::setDepthBuffer(RenderTarget* renderTarget) { replace(_depthBuffer, renderTarget); }
void FrameBuffer::setStencilBuffer(RenderTarget* renderTarget) { replace(_stencilBuffer, renderTarget); }
void FrameBuffer::setDepthStencilBuffer(RenderTarget* renderTarget) { replace(_depthStencilBuffer, renderTarget); }

} // namespace renderer
} // namespace engine
