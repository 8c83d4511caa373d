/*
 * Turns the camera's settings and its node's pose into matrices, and copies the result into a View
 * for rendering. updateMatrix does the work for a given target size; extractView, screenToWorld
 * and worldToScreen each run it before they read a matrix, so a moved node or a new size is picked
 * up at that point. Both point conversions go through normalised device coordinates, from -1 to 1
 * across the viewport.
 */
#include "engine/renderer/core/Camera.h"

#include "engine/renderer/core/RenderTypes.h"

#include "engine/foundation/math/MathBase.h"
#include "engine/renderer/core/View.h"
#include "engine/renderer/flow/NodeProxy.h"
#include "engine/renderer/gfx/FrameBuffer.h"

namespace engine {
namespace renderer {

Camera::~Camera() {
    if (_frameBuffer != nullptr) _frameBuffer->release();
    if (_node != nullptr) _node->release();
}

void Camera::setStages(const std::vector<std::string>& stages) {
    // getStages returns a reference to this same vector, so a caller may hand it straight back.
    if (&stages != &_stages) _stages = stages;
}

void Camera::setFrameBuffer(FrameBuffer* frameBuffer) { assignRetained(_frameBuffer, frameBuffer); }

void Camera::setNode(NodeProxy* node) { assignRetained(_node, node); }

void Camera::setWorldMatrix(const Mat4& worldMatrix) {
    Quaternion rotation;
    Vec3 translation;
    worldMatrix.decompose(nullptr, &rotation, &translation);
    _worldPos = translation;
    Mat4::createTranslation(translation, &_worldRT);
    _worldRT.rotate(rotation);
    _worldRT.inverse();
}

void Camera::updateMatrix(int32_t width, int32_t height) {
    if (_node != nullptr) {
        _node->getWorldPoseMatrix(&_worldRT);
    } else {
        _worldRT.setIdentity();
    }
    _matView = _worldRT;
    // inverse() works in place, so it runs on a copy: extractView still needs the uninverted pose
    // as matViewInv.
    _matView.inverse();

    // Converted before dividing, since integers would make 1280 / 720 come out as 1 and not about
    // 1.78.
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    if (_projection != 0) {
        // _orthoHeight is half the visible height: 10 at an aspect of 1.5 spans -10 to 10
        // vertically and -15 to 15 horizontally.
        const float x = aspect * _orthoHeight;
        Mat4::createOrthographicOffCenter(-x, x, -_orthoHeight, _orthoHeight, _near, _far, &_matProj);
    } else {
        // _fov is in radians while the projection is built from degrees: the default 0.7853982
        // becomes about 45.
        const float degrees = static_cast<float>(static_cast<double>(_fov) / 3.1415926 * 180.0);
        Mat4::createPerspective(degrees, aspect, _near, _far, &_matProj);
    }
    Mat4::multiply(_matProj, _matView, &_matViewProj);
    _matInvViewProj = _matViewProj;
    _matInvViewProj.inverse();
}

// The stored rectangle is in fractions of the target: (0.5, 0, 0.5, 1) in 800 by 600 gives (400,
// 0, 400, 600).
Rect Camera::viewportIn(int32_t width, int32_t height) const {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    return Rect(_rect.x * w, _rect.y * h, _rect.w * w, _rect.h * h);
}

void Camera::extractView(View& out, int32_t width, int32_t height) {
    // A frame buffer's own size replaces the caller's, for the viewport as well as the aspect
    // ratio.
    if (_frameBuffer != nullptr) {
        width = _frameBuffer->getWidth();
        height = _frameBuffer->getHeight();
    }
    out.rect = viewportIn(width, height);
    out.color = _color;
    out.depth = truncToInt32(_depth);
    out.stencil = _stencil;
    out.clearFlags = _clearFlags;

    updateMatrix(width, height);
    out.matView = _matView;
    out.matViewInv = _worldRT;
    out.matProj = _matProj;
    out.matViewProj = _matViewProj;
    out.matInvViewProj = _matInvViewProj;

    out.stages = _stages;
    out.frameBuffer = _frameBuffer;
    out.cullingMask = _cullingMask;
}

Vec3& Camera::screenToWorld(Vec3& out, const Vec3& screenPos, int32_t width, int32_t height) {
    updateMatrix(width, height);
    const Rect vp = viewportIn(width, height);
    // With a viewport starting at 400 and 400 wide, pixel 600 maps to 200 * 2 / 400 - 1 = 0, the
    // centre.
    const float nx = (screenPos.x - vp.x) * 2.0f / vp.w - 1.0f;
    const float ny = (screenPos.y - vp.y) * 2.0f / vp.h - 1.0f;
    if (_projection != 0) {
        out.transformMat4(Vec3(nx, ny, screenPos.z * 2.0f - 1.0f), _matInvViewProj);
        return out;
    }
    // For perspective the point is first unprojected onto the far plane, then placed on the line
    // from the camera to it.
    out.transformMat4(Vec3(nx, ny, 1.0f), _matInvViewProj);
    if (_node != nullptr) {
        _node->getWorldPosition(&_worldPos);
    } else {
        _worldPos.set(0.0f, 0.0f, 0.0f);
    }
    // Depth 0 gives near / far, which by similar triangles lies on the near plane, and depth 1
    // gives the far plane; between them distance grows linearly with screenPos.z.
    const float t = lerp(_near / _far, 1.0f, screenPos.z);
    out.set(_worldPos.x * (1.0f - t) + out.x * t, _worldPos.y * (1.0f - t) + out.y * t,
            _worldPos.z * (1.0f - t) + out.z * t);
    return out;
}

Vec3& Camera::worldToScreen(Vec3& out, const Vec3& worldPos, int32_t width, int32_t height) {
    updateMatrix(width, height);
    const Rect vp = viewportIn(width, height);
    out.transformMat4(worldPos, _matViewProj);
    out.x = vp.x + vp.w * (out.x + 1.0f) * 0.5f;
    out.y = vp.y + vp.h * (out.y + 1.0f) * 0.5f;
    out.z = static_cast<float>(static_cast<double>(out.z) * 0.5 + 0.5);
    return out;
}

} // namespace renderer
} // namespace engine
