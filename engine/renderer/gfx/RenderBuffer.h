/*
 * Declares a render target backed by a GL render buffer, whose format and size are fixed by init
 * and then only read.
 */
#pragma once

#include "engine/renderer/gfx/RenderTarget.h"

#include <cstdint>

namespace engine {
namespace renderer {

class RenderBuffer final : public RenderTarget {
public:
    static RenderBuffer* create(DeviceGraphics* device, GLenum format, uint16_t width, uint16_t height);

    RenderBuffer() = default;
    ~RenderBuffer() override;

    bool init(DeviceGraphics* device, GLenum format, uint16_t width, uint16_t height);

    GLenum getFormat() const { return _format; }
    uint16_t getWidth() const { return _width; }
    uint16_t getHeight() const { return _height; }

private:
    DeviceGraphics* _device = nullptr;
    // These three record what init was given and are not read back from GL.
    GLenum _format = GL_RGBA4;
    uint16_t _width = 0;
    uint16_t _height = 0;
};

} // namespace renderer
} // namespace engine
