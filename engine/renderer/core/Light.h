/*
 * Declares a light whose state falls into three groups: settings written by setters, uniforms
 * derived from them, and shadow resources owned by the light. The getters only read stored values
 * or the node's matrix and compute no uniforms, so direction, position and shadow getters reflect
 * the last update(), and the view-projection matrix reflects the last extractView(). The node and
 * the shadow objects are reference counted and released with the light.
 */
#pragma once

#include "engine/foundation/Ref.h"
#include "engine/foundation/math/Color.h"
#include "engine/foundation/math/Mat4.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
namespace renderer {

class DeviceGraphics;
class FrameBuffer;
class NodeProxy;
class RenderBuffer;
class Texture2D;
class View;

// A light source placed by a node. Each frame it derives its shader uniforms
// from the node's world matrix and, when it casts shadows, makes a fresh
// shadow map and fills a shadow view. Without a node it uses the identity
// pose: at the origin, shining down -z.
class Light final : public Ref {
public:
    // The values are fixed because setType() takes a plain integer and stores it unchecked.
    enum Type : int32_t { DIRECTIONAL = 0, POINT = 1, SPOT = 2, AMBIENT = 3 };

    Light() = default;
    ~Light() override;

    void setColor(float r, float g, float b);
    const Color3F& getColor() const { return _color; }
    void setIntensity(float intensity);
    float getIntensity() const { return _intensity; }
    void setRange(float range) { _range = range; }
    float getRange() const { return _range; }
    // Takes the full cone angle in radians and refreshes the cached cosine as well.
    void setSpotAngle(float angle);
    float getSpotAngle() const { return _spotAngle; }
    void setSpotExp(float exp) { _spotExp = exp; }
    float getSpotExp() const { return _spotExp; }
    void setType(int32_t type) { _type = type; }
    int32_t getType() const { return _type; }
    // 0 turns shadows off; any other value makes the next update() create a shadow target.
    void setShadowType(int32_t type) { _shadowType = type; }
    int32_t getShadowType() const { return _shadowType; }
    void setShadowResolution(uint32_t resolution) { _shadowResolution = resolution; }
    uint32_t getShadowResolution() const { return _shadowResolution; }
    void setShadowBias(float bias) { _shadowBias = bias; }
    float getShadowBias() const { return _shadowBias; }
    void setShadowDarkness(float darkness) { _shadowDarkness = darkness; }
    float getShadowDarkness() const { return _shadowDarkness; }
    void setShadowMinDepth(float depth) { _shadowMinDepth = depth; }
    // 1.0 for a directional light.
    float getShadowMinDepth() const;
    void setShadowMaxDepth(float depth) { _shadowMaxDepth = depth; }
    // 1.0 for a directional light.
    float getShadowMaxDepth() const;
    void setShadowDepthScale(float scale) { _shadowDepthScale = scale; }
    float getShadowDepthScale() const { return _shadowDepthScale; }
    void setShadowFrustumSize(float size) { _shadowFrustumSize = size; }
    float getShadowFrustumSize() const { return _shadowFrustumSize; }
    void setFrustumEdgeFalloff(int32_t falloff) { _frustumEdgeFalloff = falloff; }
    int32_t getFrustumEdgeFalloff() const { return _frustumEdgeFalloff; }
    void setNode(NodeProxy* node);
    NodeProxy* getNode() const { return _node; }
    void setWorldMatrix(const Mat4& worldMatrix);
    // The node's world matrix (the identity without a node).
    const Mat4& getWorldMatrix() const;

    // These three are null until update() has run with a non-zero shadow type. Each update()
    // replaces them, so a pointer kept across frames without its own reference can dangle.
    Texture2D* getShadowMap() const { return _shadowMap; }
    FrameBuffer* getShadowFrameBuffer() const { return _shadowFrameBuffer; }
    RenderBuffer* getShadowDepthBuffer() const { return _shadowDepthBuffer; }
    const Vec3& getColorUniform() const { return _colorUniform; }
    const Vec3& getDirectionUniform() const { return _directionUniform; }
    const Vec3& getPositionUniform() const { return _positionUniform; }
    float getSpotAngleUniform() const { return _spotAngleUniform; }
    const Mat4& getViewProjMatrix() const { return _viewProjMatrix; }

    // Call once the node's transform is final for the frame and before extractView(), which uses
    // the frame buffer created here.
    void update(DeviceGraphics* device);
    void extractView(View& out, const std::vector<std::string>& stages);

private:
    void updateColorUniform();
    void destroyShadowResources();
    void createShadowResources(DeviceGraphics* device);
    void getWorldPose(Mat4* out) const;

    int32_t _type = DIRECTIONAL;
    Color3F _color{1.0f, 1.0f, 1.0f};
    float _intensity = 1.0f;
    float _range = 1.0f;
    float _spotAngle = 1.0471976f;
    float _spotExp = 1.0f;
    Vec3 _directionUniform;
    Vec3 _positionUniform;
    // Colour times intensity; white at intensity 1 matches the defaults above.
    Vec3 _colorUniform{1.0f, 1.0f, 1.0f};
    // Cosine of half the default spot angle, so the uniform is right even if setSpotAngle() is
    // never called.
    float _spotAngleUniform = 0.8660254f;
    int32_t _shadowType = 0;
    FrameBuffer* _shadowFrameBuffer = nullptr;
    Texture2D* _shadowMap = nullptr;
    RenderBuffer* _shadowDepthBuffer = nullptr;
    // Side of the square shadow map in pixels. It is narrowed to 16 bits when the target is
    // created, so it must not exceed 65535.
    uint32_t _shadowResolution = 1024;
    float _shadowBias = 0.0005f;
    float _shadowDarkness = 1.0f;
    // Near and far planes of the shadow projection. They apply to directional lights too, although
    // the public getters report 1.0 for those.
    float _shadowMinDepth = 1.0f;
    float _shadowMaxDepth = 1000.0f;
    float _shadowDepthScale = 50.0f;
    int32_t _frustumEdgeFalloff = 0;
    Mat4 _viewProjMatrix;
    float _shadowFrustumSize = 50.0f;
    Mat4 _worldMatrix;
    // Pose used for the shadow view; extractView() refills it from the node before inverting it.
    Mat4 _worldRT;
    NodeProxy* _node = nullptr;
    // Light direction in the node's local space, which update() transforms by the world matrix.
    Vec3 _forward{0.0f, 0.0f, -1.0f};
};

} // namespace renderer
} // namespace engine
