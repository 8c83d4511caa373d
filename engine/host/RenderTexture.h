#pragma once
// The application's offscreen target: when the offscreen route is on, a frame
// is drawn into it and then copied onto the view. Nothing turns the route on
// yet, so the GL objects are never made and only the sizes are kept.

#include "engine/renderer/gfx/GLStateCache.h"

#include <cstdint>

namespace engine {

class RenderTexture {
public:
    RenderTexture(float width, float height);
    ~RenderTexture();
    RenderTexture(const RenderTexture&) = delete;
    RenderTexture& operator=(const RenderTexture&) = delete;

    // Binds the offscreen frame buffer with a viewport of its size.
    void bind();
    // Copies the offscreen texture onto the target frame buffer, then puts the
    // GL state it touched back.
    void present();

    float viewWidth() const { return _viewWidth; }
    float viewHeight() const { return _viewHeight; }

private:
    uint32_t _texture = 0;
    uint32_t _targetFramebuffer = 0xFFFFFFFFu;
    uint32_t _framebuffer = 0;
    uint32_t _vertexBuffer = 0;
    uint32_t _indexBuffer = 0;
    uint32_t _vertexArray = 0;
    uint32_t _renderbuffers[2] = {0, 0};
    uint32_t _program = 0;
    int32_t _positionLocation = -1;
    int32_t _texcoordLocation = -1;
    int32_t _samplerLocation = -1;
    int32_t _textureWidth = 0;
    int32_t _textureHeight = 0;
    float _viewWidth = 0.0f;
    float _viewHeight = 0.0f;
};

} // namespace engine
