/*
 * Turns light settings and a node's transform into shader uniforms, a shadow render target and the
 * view that draws into it. Colour and spot angle uniforms are refreshed by their setters, while
 * direction, position and shadow resources are refreshed by update(). extractView() then hands out
 * the frame buffer that update() made, so update() has to run first in a frame. The
 * view-projection matrix computed there is kept for later sampling of the shadow map.
 */
#include "engine/renderer/core/Light.h"

#include "engine/foundation/Log.h"
#include "engine/renderer/core/RenderTypes.h"
#include "engine/renderer/core/View.h"
#include "engine/renderer/flow/NodeProxy.h"
#include "engine/renderer/gfx/FrameBuffer.h"
#include "engine/renderer/gfx/RenderBuffer.h"
#include "engine/renderer/gfx/Texture2D.h"

#include <cmath>
#include <new>

namespace engine {
namespace renderer {

namespace {
// Nulling the pointer lets the cleanup run repeatedly, or on a partly created set, without
// releasing an object twice.
template <typename T>
void releaseAndNull(T*& object) {
    if (object != nullptr) object->release();
    object = nullptr;
}
} // namespace

Light::~Light() {
    releaseAndNull(_shadowFrameBuffer);
    releaseAndNull(_shadowDepthBuffer);
    releaseAndNull(_node);
    releaseAndNull(_shadowMap);
}

void Light::setColor(float r, float g, float b) {
    _color = Color3F(r, g, b);
    updateColorUniform();
}

void Light::setIntensity(float intensity) {
    _intensity = intensity;
    updateColorUniform();
}

void Light::updateColorUniform() {
    // Intensity is folded into the colour: a channel of 0.5 at intensity 2 gives a uniform of 1.0.
    // Both setters come through here so that neither value goes stale.
    _colorUniform.set(_color.r * _intensity, _color.g * _intensity, _color.b * _intensity);
}

void Light::setSpotAngle(float angle) {
    _spotAngle = angle;
    // The angle is the full cone in radians, and the uniform is the cosine of its half. The
    // default 1.0471976 (60 degrees) gives cos(30 degrees), about 0.8660254.
    _spotAngleUniform = std::cos(angle * 0.5f);
}

float Light::getShadowMinDepth() const { return _type == DIRECTIONAL ? 1.0f : _shadowMinDepth; }

float Light::getShadowMaxDepth() const { return _type == DIRECTIONAL ? 1.0f : _shadowMaxDepth; }

void Light::setNode(NodeProxy* node) { assignRetained(_node, node); }

void Light::setWorldMatrix(const Mat4& worldMatrix) {
    _worldMatrix = worldMatrix;
    Quaternion rotation;
    Vec3 translation;
    worldMatrix.decompose(nullptr, &rotation, &translation);
    Mat4::createRotation(rotation, &_worldRT);
    _worldRT.translate(translation);
}

const Mat4& Light::getWorldMatrix() const {
    const Mat4* world = _node != nullptr ? _node->getWorldMatrix() : nullptr;
    // Covers both a light without a node and a node that returns no matrix, so the reference is
    // valid either way.
    return world != nullptr ? *world : Mat4::IDENTITY;
}

void Light::getWorldPose(Mat4* out) const {
    if (_node != nullptr) {
        _node->getWorldPoseMatrix(out);
    } else {
        out->setIdentity();
    }
}

void Light::update(DeviceGraphics* device) {
    _worldMatrix = getWorldMatrix();
    _worldMatrix.transformVector(_forward, &_directionUniform);
    // Elements 12 to 14 are the translation of the column-major matrix.
    _positionUniform.set(_worldMatrix.m[12], _worldMatrix.m[13], _worldMatrix.m[14]);
    // The shadow target is rebuilt on each update, so a new resolution takes effect on the next
    // one, and a light whose shadow type became 0 gives up its old target.
    if (_shadowMap != nullptr) destroyShadowResources();
    if (_shadowType != 0) createShadowResources(device);
}

void Light::destroyShadowResources() {
    releaseAndNull(_shadowMap);
    releaseAndNull(_shadowDepthBuffer);
    releaseAndNull(_shadowFrameBuffer);
}

void Light::createShadowResources(DeviceGraphics* device) {
    const auto size = static_cast<uint16_t>(_shadowResolution);
    _shadowMap = new (std::nothrow) Texture2D();
    _shadowDepthBuffer = new (std::nothrow) RenderBuffer();
    _shadowFrameBuffer = new (std::nothrow) FrameBuffer();
    // With nothrow new a failed allocation shows up as null. The set is all or nothing: one
    // failure releases the others, and the light is left with null shadow pointers.
    if (_shadowMap == nullptr || _shadowDepthBuffer == nullptr || _shadowFrameBuffer == nullptr) {
        destroyShadowResources();
        return;
    }

    Texture::Options options;
    options.anisotropy = 1;
    options.glInternalFormat = GL_RGBA;
    // Shadow data goes into an ordinary RGBA colour texture; the 16-bit depth buffer below only
    // serves the depth test while the map is drawn.
    options.glFormat = GL_RGBA;
    options.glType = GL_UNSIGNED_BYTE;
    options.width = size;
    options.height = size;
    options.wrapS = GL_CLAMP_TO_EDGE;
    options.wrapT = GL_CLAMP_TO_EDGE;
    options.minFilter = 1;
    options.magFilter = 1;
    options.mipFilter = 1;
    options.genMipmaps = false;
    options.flipY = false;
    options.premultiplyAlpha = false;
    options.compressed = false;
    _shadowMap->init(device, options);

    _shadowDepthBuffer->init(device, GL_DEPTH_COMPONENT16, size, size);

    _shadowFrameBuffer->init(device, size, size);
    _shadowFrameBuffer->setColorBuffer(_shadowMap, 0);
    _shadowFrameBuffer->setDepthBuffer(_shadowDepthBuffer);
}

void Light::extractView(View& out, const std::vector<std::string>& stages) {
    const auto size = static_cast<float>(_shadowResolution);
    out.shadowLight = this;
    out.rect.set(0.0f, 0.0f, size, size);
    out.color = Color4F(1.0f, 1.0f, 1.0f, 1.0f);
    out.depth = 1;
    out.stencil = 1;
    out.clearFlags = 3;
    out.stages = stages;
    // The frame buffer is borrowed from the light and is null when update() created no shadow
    // resources.
    out.frameBuffer = _shadowFrameBuffer;

    if (_type == DIRECTIONAL || _type == SPOT) {
        getWorldPose(&_worldRT);
        out.matView = _worldRT;
        // The view matrix is the inverse of the light's pose, as for a camera standing at the
        // light.
        out.matView.inverse();
        if (_type == DIRECTIONAL) {
            // The frustum size is the full width of the square volume, so the default 50 spans -25
            // to 25 on both axes.
            const float h = _shadowFrustumSize * 0.5f;
            Mat4::createOrthographicOffCenter(-h, h, -h, h, _shadowMinDepth, _shadowMaxDepth, &out.matProj);
        } else {
            // createPerspective takes degrees while the spot angle is in radians: 1.0471976
            // becomes about 60. The aspect ratio is 1 because the map is square.
            const float degrees = _spotAngle * 180.0f / 3.14159265358979f;
            Mat4::createPerspective(degrees, 1.0f, _shadowMinDepth, _shadowMaxDepth, &out.matProj);
        }
    } else if (_type != POINT && _type != AMBIENT) {
        engine::log("W/renderer (167): Shadow of this light type is not supported");
    }

    Mat4::multiply(out.matProj, out.matView, &out.matViewProj);
    out.matInvViewProj = out.matViewProj;
    out.matInvViewProj.inverse();
    _viewProjMatrix = out.matViewProj;
    // All bits are set, so a mask test against any non-zero mask passes.
    out.cullingMask = -1;
}

} // namespace renderer
} // namespace engine
