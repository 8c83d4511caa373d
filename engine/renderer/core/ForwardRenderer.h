#pragma once

#include "engine/foundation/RefVector.h"
#include "engine/renderer/core/BaseRenderer.h"
#include "engine/renderer/core/Light.h"

#include <cstdint>
#include <vector>

namespace engine {
namespace renderer {

class Camera;

// Renders a scene from its cameras: a shadow view per shadow-casting light,
// then a view per camera, through the stages "opaque", "shadowcast" and
// "transparent". Keeps the light and shadow defines that pick shader
// variants and sets the camera, light, shadow and time uniforms.
class ForwardRenderer final : public BaseRenderer {
public:
    ForwardRenderer();
    ~ForwardRenderer() override;

    // Without a view size set below, render() uses width and height.
    bool init(DeviceGraphics* device, const std::vector<ProgramLib::Template>& programTemplates,
              Texture2D* defaultTexture, int32_t width, int32_t height);

    void render(Scene* scene, float deltaTime);
    void renderCamera(Camera* camera, Scene* scene);

    const RefVector<Light>& getLights() const { return _lights; }
    const RefVector<Light>& getShadowLights() const { return _shadowLights; }
    const float* getTime() const { return _time; }

    // The size (pixels) of the view every renderer draws for, set by the
    // application while it runs and cleared when it ends.
    static void setViewSize(float width, float height);
    static void clearViewSize();

private:
    void beginFrame();
    void renderViews(Scene* scene);
    void viewSize(int32_t& width, int32_t& height) const;
    void updateLights(Scene* scene);
    void updateDefines();
    void submitCameraUniforms(const View& view);
    void submitLightsUniforms();
    void submitShadowUniforms();
    void drawItems(std::vector<StageItem>& items);
    void opaqueStage(const View& view, std::vector<StageItem>& items);
    void shadowStage(const View& view, std::vector<StageItem>& items);
    void transparentStage(const View& view, std::vector<StageItem>& items);
    void setDefine(const std::string& name, int value);

    RefVector<Light> _lights;
    RefVector<Light> _shadowLights;
    float _time[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    struct FloatBlock {
        float values[16];
    };
    RecyclePool<FloatBlock> _floatPool;
    uint64_t _numLights = 0;
    int32_t _width = 0;
    int32_t _height = 0;
};

} // namespace renderer
} // namespace engine
