#pragma once

#include "engine/foundation/RefVector.h"
#include "engine/renderer/core/Camera.h"
#include "engine/renderer/core/Light.h"
#include "engine/renderer/core/View.h"

#include <cstdint>
#include <vector>

namespace engine {
namespace renderer {

class Model;

// What one frame renders: cameras, lights and extra views (each entry holds
// a reference; duplicates allowed) and the models the batcher appends
// (not retained).
class Scene final {
public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    void addCamera(Camera* camera) { _cameras.pushBack(camera); }
    // Removes the first entry equal to the camera.
    void removeCamera(Camera* camera) { _cameras.eraseObject(camera); }
    // Null past the end.
    Camera* getCamera(uint32_t index) const { return index < _cameras.size() ? _cameras[index] : nullptr; }
    uint32_t getCameraCount() const { return static_cast<uint32_t>(_cameras.size()); }
    const RefVector<Camera>& getCameras() const { return _cameras; }
    // Ascending priority; equal priorities end in no particular order.
    void sortCameras();

    void addLight(Light* light) { _lights.pushBack(light); }
    void removeLight(Light* light) { _lights.eraseObject(light); }
    Light* getLight(uint32_t index) const { return index < _lights.size() ? _lights[index] : nullptr; }
    uint32_t getLightCount() const { return static_cast<uint32_t>(_lights.size()); }
    const RefVector<Light>& getLights() const { return _lights; }

    void addView(View* view) { _views.pushBack(view); }
    void removeView(View* view) { _views.eraseObject(view); }
    const RefVector<View>& getViews() const { return _views; }

    void addModel(Model* model) { _models.push_back(model); }
    void removeModels() { _models.clear(); }
    const std::vector<Model*>& getModels() const { return _models; }
    // Makes every model of the frame visible to every view.
    void reset();

    void setDebugCamera(Camera* camera);
    Camera* getDebugCamera() const { return _debugCamera; }

private:
    RefVector<Camera> _cameras;
    RefVector<Light> _lights;
    std::vector<Model*> _models;
    RefVector<View> _views;
    Camera* _debugCamera = nullptr;
};

} // namespace renderer
} // namespace engine
