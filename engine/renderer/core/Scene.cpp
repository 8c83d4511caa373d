/*
 * Manages what a frame draws: cameras, lights, views and the debug camera are held by reference,
 * while models are plain pointers that must stay alive until removeModels().
 */
#include "engine/renderer/core/Scene.h"

#include "engine/renderer/core/Model.h"
#include "engine/renderer/core/RenderTypes.h"

#include <algorithm>

namespace engine {
namespace renderer {

Scene::Scene() { _models.reserve(500); }

Scene::~Scene() {
    _views.clear();
    _lights.clear();
    _cameras.clear();
    // Storing null just releases the held camera, if there is one.
    assignRetained<Camera>(_debugCamera, nullptr);
}

void Scene::sortCameras() {
    // The entries keep their references; only their order changes.
    std::sort(_cameras.begin(), _cameras.end(),
              [](const Camera* a, const Camera* b) { return a->getPriority() < b->getPriority(); });
}

void Scene::reset() {
    // All bits of -1 are set.
    for (Model* model : _models) model->setCullingMask(-1);
}

void Scene::setDebugCamera(Camera* camera) {
    if (camera != _debugCamera) assignRetained(_debugCamera, camera);
}

} // namespace renderer
} // namespace engine
