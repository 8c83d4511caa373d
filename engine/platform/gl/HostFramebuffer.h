#pragma once
// The framebuffer the GL view draws into. The surfaceless EGL context has no
// usable framebuffer 0, so the view makes this object (an RGB565 colour render
// buffer and a DEPTH24_STENCIL8 render buffer) and binds it before anything
// reads the "default" framebuffer binding.

#include <cstdint>
#include <vector>

namespace engine {
namespace platform {

class HostFramebuffer {
public:
    HostFramebuffer() = default;
    ~HostFramebuffer();
    HostFramebuffer(const HostFramebuffer&) = delete;
    HostFramebuffer& operator=(const HostFramebuffer&) = delete;

    // Creates the render buffers and the framebuffer and leaves it bound.
    // Needs a current context; returns false when GL reports it incomplete.
    bool create(int width, int height);
    void destroy();
    void bind() const;

    uint32_t framebuffer() const { return _framebuffer; }
    uint32_t colorRenderbuffer() const { return _color; }
    uint32_t depthStencilRenderbuffer() const { return _depthStencil; }
    int width() const { return _width; }
    int height() const { return _height; }

    // Reads a rectangle of the bound framebuffer as tightly packed RGBA8 rows,
    // bottom row first as GL returns them.
    static std::vector<uint8_t> readPixels(int x, int y, int width, int height);

private:
    uint32_t _framebuffer = 0;
    uint32_t _color = 0;
    uint32_t _depthStencil = 0;
    int _width = 0;
    int _height = 0;
};

} // namespace platform
} // namespace engine
