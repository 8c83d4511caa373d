/*
 * Draws a scene with forward lighting, one view at a time. A frame resets the pools, collects the
 * lights, requests views for shadow-casting lights and then for cameras, and walks the view pool
 * by index. Drawing reaches the three stage methods through the callbacks that init registers.
 * They rely on _lights and _shadowLights, which updateLights must have filled for this frame, and
 * on the device that init supplies.
 */
#include "engine/renderer/core/ForwardRenderer.h"

#include "engine/renderer/core/BuiltinNames.h"
#include "engine/renderer/core/Camera.h"
#include "engine/renderer/core/EffectBase.h"
#include "engine/renderer/core/Model.h"
#include "engine/renderer/core/RenderTypes.h"
#include "engine/renderer/core/Scene.h"
#include "engine/renderer/flow/NodeProxy.h"
#include "engine/renderer/gfx/DeviceGraphics.h"
#include "engine/renderer/gfx/NameHash.h"
#include "engine/renderer/gfx/Texture2D.h"

#include <algorithm>
#include <string>

namespace engine {
namespace renderer {

namespace {
// Caps the lights sent to shaders. At four floats a light, a pooled block must hold at least 16.
constexpr size_t kMaxLights = 4;
// The size override is shared by the whole process: setting it on one renderer affects the others
// until clearViewSize.
bool g_viewSizeSet = false;
float g_viewWidth = 0.0f;
float g_viewHeight = 0.0f;
// Scratch blocks shared by every renderer: made once, never freed.
float* shadowInfoScratch() {
    static auto* block = new float[4];
    return block;
}
Mat4* shadowMatricesScratch() {
    static auto* matrices = new Mat4[4];
    return matrices;
}
const std::vector<std::string>& shadowStages() {
    static const auto* stages = new std::vector<std::string>{"shadowcast"};
    return *stages;
}
} // namespace

ForwardRenderer::ForwardRenderer() : _floatPool([] { return new FloatBlock; }, 8) {
    // Both counts exist from the start, so programs see zeros even before a scene with lights has
    // been rendered.
    setDefine("ENGINE_NUM_LIGHTS", 0);
    setDefine("ENGINE_NUM_SHADOW_LIGHTS", 0);
}

ForwardRenderer::~ForwardRenderer() {
    _lights.clear();
    _shadowLights.clear();
    _defines.clear();
}

bool ForwardRenderer::init(DeviceGraphics* device, const std::vector<ProgramLib::Template>& programTemplates,
                           Texture2D* defaultTexture, int32_t width, int32_t height) {
    BaseRenderer::init(device, programTemplates, defaultTexture);
    _width = width;
    _height = height;
    // The callbacks capture this, so they must not be run once the renderer is gone.
    registerStage("opaque", [this](const View& view, std::vector<StageItem>& items) { opaqueStage(view, items); });
    registerStage("shadowcast", [this](const View& view, std::vector<StageItem>& items) { shadowStage(view, items); });
    registerStage("transparent",
                  [this](const View& view, std::vector<StageItem>& items) { transparentStage(view, items); });
    return true;
}

void ForwardRenderer::setDefine(const std::string& name, int value) { _defines[name] = Value(value); }

void ForwardRenderer::setViewSize(float width, float height) {
    g_viewWidth = width;
    g_viewHeight = height;
    g_viewSizeSet = true;
}

void ForwardRenderer::clearViewSize() { g_viewSizeSet = false; }

void ForwardRenderer::viewSize(int32_t& width, int32_t& height) const {
    if (!g_viewSizeSet) {
        width = _width;
        height = _height;
        return;
    }
    width = truncToInt32(g_viewWidth);
    height = truncToInt32(g_viewHeight);
}

// Must run before a view or float block is requested, since it recycles those of the previous
// frame; pointers taken from _floatPool do not outlive the frame.
void ForwardRenderer::beginFrame() {
    _floatPool.reset();
    resetFrame();
}

void ForwardRenderer::render(Scene* scene, float deltaTime) {
    // Without init there is no device to draw with.
    if (scene == nullptr || _device == nullptr) return;
    beginFrame();
    // Slot 0 accumulates seconds as given by the caller, slot 1 is the latest step and slot 2
    // counts rendered frames. After two calls with 0.5 they hold 1.0, 0.5 and 2.
    _time[0] += deltaTime;
    _time[1] = deltaTime;
    _time[2] += 1.0f;
    _device->setUniformFloatArray(kTimeHash, 4, _time, 4);

    updateLights(scene);
    // Sorted before the views are extracted, because the order of the cameras here becomes the
    // order of their views.
    scene->sortCameras();
    int32_t width = 0, height = 0;
    viewSize(width, height);
    for (Camera* camera : scene->getCameras()) camera->extractView(*requestView(), width, height);
    renderViews(scene);
}

// Follows the same path as render for a single camera, but leaves the time uniform and the frame
// count untouched.
void ForwardRenderer::renderCamera(Camera* camera, Scene* scene) {
    if (camera == nullptr || scene == nullptr || _device == nullptr) return;
    beginFrame();
    updateLights(scene);
    int32_t width = 0, height = 0;
    viewSize(width, height);
    camera->extractView(*requestView(), width, height);
    renderViews(scene);
}

void ForwardRenderer::renderViews(Scene* scene) {
    RecyclePool<View>& views = viewPool();
    for (size_t i = 0; i < views.getLength(); ++i) renderView(*views.getData(i), *scene);
    // Runs after the last view, because the views of a frame draw from the same scene.
    scene->removeModels();
}

void ForwardRenderer::updateLights(Scene* scene) {
    _lights.clear();
    _shadowLights.clear();

    const RefVector<Light> sceneLights = scene->getLights();
    for (Light* light : sceneLights) {
        light->update(_device);
        if (light->getShadowType() != 0) {
            // At most two lights enter _shadowLights, which keeps the shadow arrays and the four
            // texture keys within bounds.
            if (_shadowLights.size() <= 1) _shadowLights.pushBack(light);
            light->extractView(*requestView(), shadowStages());
            // Shadow casters go to the front, so they are the last to fall to the cap of four.
            // Each insertion pushes earlier ones back: A and C casting and B not, in the order A,
            // B, C, ends as C, A, B.
            _lights.insert(0, light);
        } else {
            _lights.pushBack(light);
        }
    }
    if (!sceneLights.empty()) updateDefines();
    // Counts the scene's lights without the cap; drawItems uses it to tell an unlit scene.
    _numLights = sceneLights.size();
}

// Builds the per-light defines and, alongside, a key describing the light setup. One light of type
// 1 with shadow type 2 gives "12", then the counts 1 and 1 make it "1211", which is hashed.
void ForwardRenderer::updateDefines() {
    _definesKey.clear();
    for (size_t i = 0; i < _lights.size(); ++i) {
        const Light* light = _lights[i];
        const std::string index = std::to_string(i);
        setDefine("ENGINE_LIGHT_" + index + "_TYPE", light->getType());
        setDefine("ENGINE_SHADOW_" + index + "_TYPE", light->getShadowType());
        _definesKey += std::to_string(light->getType());
        _definesKey += std::to_string(light->getShadowType());
    }
    // The define is capped while the key takes the full count: six lights give a define of 4 but a
    // 6 in the key.
    setDefine("ENGINE_NUM_LIGHTS", static_cast<int>(std::min(_lights.size(), kMaxLights)));
    setDefine("ENGINE_NUM_SHADOW_LIGHTS", static_cast<int>(std::min(_shadowLights.size(), kMaxLights)));
    _definesKey += std::to_string(_lights.size());
    _definesKey += std::to_string(_shadowLights.size());
    _definesHash = hashName(_definesKey);
}

void ForwardRenderer::submitCameraUniforms(const View& view) {
    _device->setUniformMat4(kMatViewHash, view.matView.m);
    _device->setUniformMat4(kMatViewInvHash, view.matViewInv.m);
    _device->setUniformMat4(kMatProjHash, view.matProj.m);
    _device->setUniformMat4(kMatViewProjHash, view.matViewProj.m);
    Vec3 position;
    view.getPosition(position);
    const float cameraPos[4] = {position.x, position.y, position.z, 0.0f};
    _device->setUniformVec4(kCameraPosHash, cameraPos);
}

void ForwardRenderer::submitLightsUniforms() {
    // Without lights the uniforms keep whatever they held; the light count define is what tells
    // shaders how many entries to read.
    if (_lights.empty()) return;
    const size_t n = std::min(_lights.size(), kMaxLights);
    float* directions = _floatPool.add()->values;
    float* colors = _floatPool.add()->values;
    float* positions = _floatPool.add()->values;
    for (size_t i = 0; i < n; ++i) {
        const Light* light = _lights[i];
        const bool spot = light->getType() == Light::SPOT;
        const Vec3& direction = light->getDirectionUniform();
        const Vec3& color = light->getColorUniform();
        const Vec3& position = light->getPositionUniform();
        // Each light owns four consecutive floats, so light 2 starts at index 8.
        float* d = directions + 4 * i;
        float* c = colors + 4 * i;
        float* p = positions + 4 * i;
        d[0] = direction.x, d[1] = direction.y, d[2] = direction.z;
        d[3] = spot ? light->getSpotAngleUniform() : 0.0f;
        c[0] = color.x, c[1] = color.y, c[2] = color.z;
        c[3] = spot ? light->getSpotExp() : 0.0f;
        p[0] = position.x, p[1] = position.y, p[2] = position.z;
        p[3] = light->getRange();
    }
    // The sizes are a float count and an element count: three lights send 12 floats as 3 vectors.
    _device->setUniformFloatArray(kLightDirectionHash, 4 * n, directions, n);
    _device->setUniformFloatArray(kLightColorHash, 4 * n, colors, n);
    _device->setUniformFloatArray(kLightPositionAndRangeHash, 4 * n, positions, n);
}

void ForwardRenderer::submitShadowUniforms() {
    const size_t m = _shadowLights.size();
    float* info = _floatPool.add()->values;
    Mat4* matrices = shadowMatricesScratch();
    for (size_t j = 0; j < m; ++j) {
        const Light* light = _shadowLights[j];
        matrices[j] = light->getViewProjMatrix();
        info[4 * j] = light->getShadowMinDepth();
        info[4 * j + 1] = light->getShadowMaxDepth();
        info[4 * j + 2] = static_cast<float>(light->getShadowResolution());
        info[4 * j + 3] = light->getShadowDarkness();
    }
    // Sends the matrices as one run of floats from the first one's storage, 32 for two lights, so
    // Mat4 must stay exactly 16 packed floats.
    _device->setUniformFloatArray(kShadowLightViewProjMatrixHash, 16 * m, matrices[0].m, m);
    _device->setUniformFloatArray(kShadowInfoHash, 4 * m, info, m);
}

void ForwardRenderer::drawItems(std::vector<StageItem>& items) {
    // Programs are linked for the whole list before the first draw.
    linkPrograms(items);
    if (_shadowLights.empty() && _numLights == 0) {
        for (const StageItem& item : items) draw(item);
        return;
    }
    for (const StageItem& item : items) {
        for (size_t j = 0; j < _shadowLights.size(); ++j) {
            // Shadow maps are bound again for each item, ahead of its draw, with a texture unit
            // allocated for each map.
            _device->setTexture(kShadowMapHashes[j], _shadowLights[j]->getShadowMap(), allocTextureUnit());
        }
        draw(item);
    }
}

void ForwardRenderer::opaqueStage(const View& view, std::vector<StageItem>& items) {
    submitCameraUniforms(view);
    submitLightsUniforms();
    submitShadowUniforms();
    drawItems(items);
}

void ForwardRenderer::shadowStage(const View& view, std::vector<StageItem>& items) {
    const Light* light = view.shadowLight;
    // A view without a shadow light leaves the shadow uniforms untouched but still draws its
    // casting items.
    if (light != nullptr) {
        float* info = shadowInfoScratch();
        info[0] = light->getShadowMinDepth();
        info[1] = light->getShadowMaxDepth();
        info[2] = light->getShadowDepthScale();
        info[3] = light->getShadowDarkness();
        _device->setUniformMat4(kShadowMapLightViewProjMatrixHash, view.matViewProj.m);
        _device->setUniformFloatArray(kShadowMapInfoHash, 4, info, 1);
        _device->setUniformFloat(kShadowMapBiasHash, light->getShadowBias());
    }
    for (const StageItem& item : items) {
        // With -1 the first pass that has the define answers for the whole item; an item without
        // it casts no shadow.
        const Value* casting = item.effect->getDefine("ENGINE_CASTING_SHADOW", -1);
        if (casting != nullptr && casting->asBool()) draw(item);
    }
}

void ForwardRenderer::transparentStage(const View& view, std::vector<StageItem>& items) {
    submitCameraUniforms(view);
    Vec3 cameraPos;
    Vec3 forward;
    view.getPosition(cameraPos);
    view.getForward(forward);
    submitLightsUniforms();
    submitShadowUniforms();

    for (StageItem& item : items) {
        Vec3 position;
        NodeProxy* node = item.model->getNode();
        if (node != nullptr) node->getWorldPosition(&position);
        Vec3 offset;
        Vec3::subtract(position, cameraPos, &offset);
        // The offset from the camera is projected on the view's forward vector, negated and cut to
        // a whole number, so 7.8 and 7.2 both become 7 and tie. Integer keys also keep the
        // comparison below consistent, as std::sort requires.
        item.sortKey = truncToInt32(-offset.dot(forward));
    }
    // Items with more passes come first whatever their key; the larger key leads among equals.
    // std::sort promises no order for full ties.
    std::sort(items.begin(), items.end(), [](const StageItem& a, const StageItem& b) {
        if (a.passes.size() != b.passes.size()) return a.passes.size() > b.passes.size();
        return a.sortKey > b.sortKey;
    });
    drawItems(items);
}

} // namespace renderer
} // namespace engine
