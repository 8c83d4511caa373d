#pragma once

#include "engine/renderer/gfx/GraphicsHandle.h"

namespace engine {
namespace renderer {

// What a frame buffer can attach: a texture or a render buffer.
class RenderTarget : public GraphicsHandle {
protected:
    RenderTarget() = default;
    ~RenderTarget() override = default;
};

} // namespace renderer
} // namespace engine
