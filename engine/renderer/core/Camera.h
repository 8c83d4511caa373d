/*
 * Holds the settings that describe a view and the matrices derived from them. Setters for
 * projection, near, far and viewport just store their value; nothing is recomputed until
 * extractView or one of the point conversions runs with a target size. The matrix getters
 * therefore return what the last such call left behind, not the effect of a setter called since.
 */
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
class NodeProxy;
class View;

// The script-configured source of a view: projection, normalised viewport,
// clear values, culling mask, stages and the node that places it. Without a
// node it sits at the origin looking down -z.
class Camera final : public Ref {
public:
    Camera() = default;
    ~Camera() override;

    // 0 selects perspective and any other stored value orthographic. The number is narrowed to
    // eight bits first, so 256 would count as 0.
    void setType(int32_t type) { _projection = static_cast<uint8_t>(type); }
    uint8_t getType() const { return _projection; }
    // In radians; updateMatrix converts to degrees when it builds the projection.
    void setFov(float fov) { _fov = fov; }
    float getFov() const { return _fov; }
    void setNear(float value) { _near = value; }
    float getNear() const { return _near; }
    void setFar(float value) { _far = value; }
    float getFar() const { return _far; }
    void setOrthoHeight(float value) { _orthoHeight = value; }
    float getOrthoHeight() const { return _orthoHeight; }
    void setPriority(int32_t value) { _priority = value; }
    int32_t getPriority() const { return _priority; }
    void setCullingMask(int32_t mask) { _cullingMask = mask; }
    int32_t getCullingMask() const { return _cullingMask; }
    void setDepth(float depth) { _depth = depth; }
    float getDepth() const { return _depth; }
    void setStencil(int32_t stencil) { _stencil = stencil; }
    int32_t getStencil() const { return _stencil; }
    void setClearFlags(uint8_t flags) { _clearFlags = flags; }
    uint8_t getClearFlags() const { return _clearFlags; }
    void setStages(const std::vector<std::string>& stages);
    const std::vector<std::string>& getStages() const { return _stages; }
    void setColor(float r, float g, float b, float a) { _color = Color4F(r, g, b, a); }
    const Color4F& getColor() const { return _color; }
    void setRect(float x, float y, float w, float h) { _rect.set(x, y, w, h); }
    const Rect& getRect() const { return _rect; }
    // The camera keeps a reference to the frame buffer, given back when it is destroyed; the node
    // is held in the same way.
    void setFrameBuffer(FrameBuffer* frameBuffer);
    FrameBuffer* getFrameBuffer() const { return _frameBuffer; }
    void setNode(NodeProxy* node);
    NodeProxy* getNode() const { return _node; }
    void setWorldMatrix(const Mat4& worldMatrix);

    const Mat4& getMatView() const { return _matView; }
    const Mat4& getMatProj() const { return _matProj; }
    const Mat4& getMatViewProj() const { return _matViewProj; }
    const Mat4& getMatInvViewProj() const { return _matInvViewProj; }
    const Mat4& getWorldRT() const { return _worldRT; }

    // Not const, like the two conversions below, because it rebuilds the cached matrices. The size
    // is ignored here when a frame buffer is set, whereas the conversions use the size they are
    // given.
    void extractView(View& out, int32_t width, int32_t height);
    Vec3& screenToWorld(Vec3& out, const Vec3& screenPos, int32_t width, int32_t height);
    Vec3& worldToScreen(Vec3& out, const Vec3& worldPos, int32_t width, int32_t height);

private:
    void updateMatrix(int32_t width, int32_t height);
    Rect viewportIn(int32_t width, int32_t height) const;

    NodeProxy* _node = nullptr;
    uint8_t _projection = 0;
    Color4F _color{0.2f, 0.3f, 0.47f, 1.0f};
    float _depth = 1.0f;
    int32_t _stencil = 1;
    int32_t _cullingMask = 1;
    uint8_t _clearFlags = 3;
    std::vector<std::string> _stages;
    FrameBuffer* _frameBuffer = nullptr;
    float _near = 0.01f;
    float _far = 1000.0f;
    float _fov = 0.7853982f;
    // Fractions of the target, so this default covers it entirely at whatever size.
    Rect _rect{0.0f, 0.0f, 1.0f, 1.0f};
    // Half the visible height in orthographic mode: 10 shows 20 units from bottom to top.
    float _orthoHeight = 10.0f;
    // updateMatrix refreshes this from the node, or sets it to identity without one, and derives
    // _matView as its inverse.
    Mat4 _worldRT;
    // The eye point from which screenToWorld interpolates in perspective mode, refreshed there
    // from the node.
    Vec3 _worldPos;
    Mat4 _matView;
    Mat4 _matProj;
    Mat4 _matViewProj;
    Mat4 _matInvViewProj;
    int32_t _priority = 0;
};

} // namespace renderer
} // namespace engine
