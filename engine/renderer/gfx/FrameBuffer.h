/*
 * Declares a framebuffer object that groups color, depth and stencil render targets under one GL
 * name, with init() and destroy() bracketing the life of that name.
 */
#pragma once

#include "engine/renderer/gfx/GraphicsHandle.h"
#include "engine/renderer/gfx/RenderTarget.h"

#include <cstdint>
#include <vector>

namespace engine {
namespace renderer {

class FrameBuffer final : public GraphicsHandle {
public:
    FrameBuffer() = default;
    ~FrameBuffer() override;

    bool init(DeviceGraphics* device, uint16_t width, uint16_t height);
    void destroy();

    void setColorBuffers(const std::vector<RenderTarget*>& renderTargets);
    void setColorBuffer(RenderTarget* renderTarget, size_t index);
    void setDepthBuffer(RenderTarget* renderTarget);
    void setStencilBuffer(RenderTarget* renderTarget);
    void setDepthStencilBuffer(RenderTarget* renderTarget);

    // Entries can be null, so check each before use. This is a reference to the live list, which
    // later setter calls change.
    const std::vector<RenderTarget*>& getColorBuffers() const { return _colorBuffers; }
    // The pointer comes without an added reference. A caller that keeps it beyond the next setter
    // call or destroy() must retain it.
    RenderTarget* getDepthBuffer() const { return _depthBuffer; }
    RenderTarget* getStencilBuffer() const { return _stencilBuffer; }
    RenderTarget* getDepthStencilBuffer() const { return _depthStencilBuffer; }
    uint16_t getWidth() const { return _width; }
    uint16_t getHeight() const { return _height; }

private:
    // Stored without a retain, unlike the render targets.
    DeviceGraphics* _device = nullptr;
    std::vector<RenderTarget*> _colorBuffers;
    RenderTarget* _depthBuffer = nullptr;
    RenderTarget* _stencilBuffer = nullptr;
    RenderTarget* _depthStencilBuffer = nullptr;
    uint16_t _width = 0;
    uint16_t _height = 0;
};

} // namespace renderer
} // namespace engine
