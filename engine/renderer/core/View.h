#pragma once

#include "engine/foundation/Ref.h"
#include "engine/foundation/math/Color.h"
#include "engine/foundation/math/Mat4.h"
#include "engine/renderer/core/RenderTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
namespace renderer {

class FrameBuffer;
class Light;

// Everything one pass over the scene needs. Views come from cameras and
// shadow-casting lights every frame and are pooled by the renderer, so a
// reused view keeps what its previous extraction wrote.
class View final : public Ref {
public:
    View();
    ~View() override = default;

    // The third row of matView, neither negated nor normalised.
    void getForward(Vec3& out) const;
    // The translation of the inverse of matView.
    void getPosition(Vec3& out) const;

    int32_t id = 0;
    Rect rect{0.0f, 0.0f, 1.0f, 1.0f};
    Color4F color{0.3f, 0.3f, 0.3f, 1.0f};
    int32_t depth = 1;
    int32_t stencil = 1;
    int32_t cullingMask = 1;
    uint8_t clearFlags = 3;
    Mat4 matView;
    Mat4 matViewInv;
    Mat4 matProj;
    Mat4 matViewProj;
    Mat4 matInvViewProj;
    std::vector<std::string> stages;
    FrameBuffer* frameBuffer = nullptr;
    Light* shadowLight = nullptr;
};

} // namespace renderer
} // namespace engine
