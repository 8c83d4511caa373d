#pragma once

#include "engine/renderer/flow/RenderLevels.h"

#include <cstdint>
#include <memory>

namespace engine {
namespace renderer {

class Camera;
class DeviceGraphics;
class ForwardRenderer;
class ModelBatcher;
class NodeProxy;
class ParallelTask;
class Scene;

// Drives one frame of the script scene: frame producers, the node matrices and
// opacities straight from the node arrays (large passes split with one
// worker thread), the proxies' walk into the batcher, and the forward
// renderer. Owns the level table and installs it as the current one; the
// most recently made flow is the current one. Main thread only.
class RenderFlow {
public:
    using LevelEntry = RenderLevels::LevelEntry;

    // A pass goes parallel from this many common units / entries of a level.
    static constexpr size_t PARALLEL_UNITS = 5;
    static constexpr size_t PARALLEL_ENTRIES = 500;

    RenderFlow(DeviceGraphics* device, Scene* scene, ForwardRenderer* forwardRenderer);
    // Joins the worker; touches neither the scene nor the renderer.
    ~RenderFlow();
    RenderFlow(const RenderFlow&) = delete;
    RenderFlow& operator=(const RenderFlow&) = delete;

    // The most recently made flow still alive, or null.
    static RenderFlow* getInstance() { return _instance; }

    // The producers of geometry outside the node tree, which a library above
    // the renderer registers: every frame calls `update` before the matrices
    // and `render` right after the batcher's begin. Either may be null.
    struct FrameProducers {
        void (*update)(float dt) = nullptr;
        void (*render)(float dt) = nullptr;
    };
    static void setFrameProducers(const FrameProducers& producers) { _producers = producers; }

    // One frame; a null root does nothing at all. With a camera only that
    // camera draws, otherwise every camera of the scene.
    void render(NodeProxy* root, float dt, Camera* camera);
    void visit(NodeProxy* node);

    void addLevelEntry(uint64_t level, const LevelEntry& entry) { _levels->addLevelEntry(level, entry); }
    void removeLevelEntry(uint64_t level, const Mat4* worldMatrix) { _levels->removeLevelEntry(level, worldMatrix); }
    RenderLevels* getLevels() const { return _levels.get(); }

    ModelBatcher* getBatcher() const { return _batcher.get(); }
    Scene* getScene() const { return _scene; }
    DeviceGraphics* getDevice() const { return _device; }
    ForwardRenderer* getRenderer() const { return _forward; }
    // Off: every pass on the main thread (for measuring the worker's worth).
    void setWorkerEnabled(bool enabled) { _workerEnabled = enabled; }

    // Seconds each step of the last frame took, for measuring: the local
    // pass, the world pass, the walk with its batching, the upload at the
    // batcher's end of frame, and the forward renderer's GL calls.
    struct StepTimes {
        double local = 0;
        double world = 0;
        double walk = 0;
        double upload = 0;
        double draw = 0;
    };
    // Filled by every frame while set; null stops it.
    void setStepTimes(StepTimes* times) { _stepTimes = times; }

    // The passes, each over [0, n / 2) for part 0 and [n / 2, n) for part 1;
    // WHOLE covers everything.
    enum Part : int { PART_0 = 0, PART_1 = 1, WHOLE = 2 };
    void updateLocalMatrices(int part);
    // Over the level chosen by setCurrentLevel, until the table changes;
    // render chooses each in turn and none after.
    void updateLevelWorldMatrices(int part);
    void setCurrentLevel(uint64_t level);

private:
    enum WorkerStage : int32_t { STAGE_NONE = 1, STAGE_LOCAL = 2, STAGE_WORLD = 4 };

    // Makes this flow's table the current one, filled from every placed proxy.
    void installLevels();
    void runSplit(WorkerStage stage);

    std::unique_ptr<ModelBatcher> _batcher;
    Scene* _scene = nullptr;
    DeviceGraphics* _device = nullptr;
    ForwardRenderer* _forward = nullptr;
    uint64_t _currentLevel = 0;
    const RenderLevels::Level* _currentEntries = nullptr;
    std::unique_ptr<RenderLevels> _levels;
    int32_t _workerStage = STAGE_NONE;
    bool _workerEnabled = true;
    std::unique_ptr<ParallelTask> _task;
    StepTimes* _stepTimes = nullptr;

    static RenderFlow* _instance;
    static FrameProducers _producers;
};

} // namespace renderer
} // namespace engine
