/*
 * Runs one frame over the node tree: local matrices first, then world matrices and opacity level
 * by level, then the walk that fills the batcher, and finally the forward renderer. The dirty
 * flags in the node records link the passes: the local pass turns a local change into a world
 * change, and the level pass hands it down from parent to child. Large passes are split between
 * one worker and the calling thread, which waits for the worker before going on.
 */
#include "engine/renderer/flow/RenderFlow.h"

#include "engine/renderer/core/ForwardRenderer.h"
#include "engine/renderer/flow/MemPool.h"
#include "engine/renderer/flow/ModelBatcher.h"
#include "engine/renderer/flow/NodeProxy.h"
#include "engine/renderer/flow/ParallelTask.h"

#include <chrono>
#include <cstring>

namespace engine {
namespace renderer {

RenderFlow* RenderFlow::_instance = nullptr;
RenderFlow::FrameProducers RenderFlow::_producers;

namespace {

// The range of a part over n items.
void partRange(int part, size_t n, size_t* begin, size_t* end) {
    // With five items PART_0 takes 0 and 1 and PART_1 takes 2 to 4, so the halves never overlap
    // and an odd item goes to PART_1.
    const size_t half = n / 2;
    *begin = part == RenderFlow::PART_1 ? half : 0;
    *end = part == RenderFlow::PART_0 ? half : n;
}

uint16_t readUint16(const uint8_t* at) {
    uint16_t value;
    // Copied bytewise, so the address needs no particular alignment.
    std::memcpy(&value, at, sizeof(value));
    return value;
}

// These bits tell children that their parent changed in this frame. Left set, they would make the
// children recompute again in the next one.
const uint32_t CLEARED_PER_FRAME = NodeDirtyFlag::WORLD_CHANGED | NodeDirtyFlag::OPACITY_CHANGED;

// Charges the time since the last step to a field of the step times; does
// nothing without them.
class StepClock {
public:
    explicit StepClock(RenderFlow::StepTimes* times) : _times(times) {
        if (_times != nullptr) _last = std::chrono::steady_clock::now();
    }
    void step(double RenderFlow::StepTimes::*field) {
        if (_times == nullptr) return;
        const auto now = std::chrono::steady_clock::now();
        // Overwrites the field, so it holds the latest frame's time and not a sum.
        _times->*field = std::chrono::duration<double>(now - _last).count();
        _last = now;
    }

private:
    RenderFlow::StepTimes* _times;
    std::chrono::steady_clock::time_point _last;
};

} // namespace

RenderFlow::RenderFlow(DeviceGraphics* device, Scene* scene, ForwardRenderer* forwardRenderer)
    : _batcher(new ModelBatcher(device, scene)), _scene(scene), _device(device), _forward(forwardRenderer),
      _task(new ParallelTask()) {
    _instance = this;
    installLevels();
    _task->init(1);
    // The task is registered once and picks its pass from _workerStage at each run, so the list is
    // not touched while the worker may read it.
    _task->addTask(0, [this](int index) {
        if (_workerStage == STAGE_WORLD) {
            updateLevelWorldMatrices(index);
        } else if (_workerStage == STAGE_LOCAL) {
            updateLocalMatrices(PART_0);
        }
    });
}

RenderFlow::~RenderFlow() {
    // Goes first: it joins the worker, whose task uses this object and its level table.
    _task.reset();
    _batcher.reset();
    // The table uninstalls itself when it is the current one.
    _levels.reset();
    if (_instance == this) _instance = nullptr;
}

void RenderFlow::installLevels() {
    // A fresh table: the old one may hold entries of proxies that died while
    // another table was current.
    _currentEntries = nullptr;
    _levels.reset(new RenderLevels());
    RenderLevels::setCurrent(_levels.get());
    // Must follow setCurrent, since the proxies enter themselves into whichever table is current.
    NodeProxy::refreshAllLevels();
}

void RenderFlow::runSplit(WorkerStage stage) {
    // Written before runTasks, whose atomic flag store makes the stage visible to the worker.
    _workerStage = stage;
    _task->runTasks();
    if (stage == STAGE_LOCAL) {
        updateLocalMatrices(PART_1);
    } else {
        updateLevelWorldMatrices(PART_1);
    }
    // The next pass reads what the worker wrote, so neither half may still be running on return.
    _task->waitTasks();
}

void RenderFlow::render(NodeProxy* root, float dt, Camera* camera) {
    if (root == nullptr) return;
    // Another flow made since took the table over; this one's may be stale.
    if (RenderLevels::getCurrent() != _levels.get()) installLevels();

    // Runs ahead of the matrix passes, so records it marks dirty are picked up in this same frame;
    // its time is not charged to any step.
    if (_producers.update != nullptr) _producers.update(dt);
    StepClock clock(_stepTimes);

    NodeMemPool* pool = NodeMemPool::getInstance();
    if (_workerEnabled && pool != nullptr && pool->getCommonList().size() >= PARALLEL_UNITS) {
        runSplit(STAGE_LOCAL);
    } else {
        _workerStage = STAGE_NONE;
        updateLocalMatrices(WHOLE);
    }
    clock.step(&StepTimes::local);

    const std::vector<RenderLevels::Level>& levels = _levels->getLevels();
    const size_t levelCount = levels.size();
    // Levels run in ascending order and each is finished before the next starts, because an entry
    // reads its parent's world matrix, opacity and flags.
    for (size_t i = 0; i < levelCount; ++i) {
        setCurrentLevel(i);
        if (_workerEnabled && levels[i].size() >= PARALLEL_ENTRIES) {
            runSplit(STAGE_WORLD);
        } else {
            _workerStage = STAGE_NONE;
            updateLevelWorldMatrices(WHOLE);
        }
    }

    // Entries are only read inside the frame: the table may grow after it.
    _currentEntries = nullptr;
    clock.step(&StepTimes::world);

    _batcher->beginFrame();
    if (_producers.render != nullptr) _producers.render(dt);
    NodeProxy::resetGlobalTraversalOrder();
    // The root's own function pointer decides whether the walk starts as a visit or a render.
    const NodeProxy::TraverseFunc traverse = root->traverseFunction;
    traverse(root, _batcher.get(), _scene);
    // Also covers beginFrame and the render producer, not just the walk.
    clock.step(&StepTimes::walk);
    _batcher->endFrame();
    clock.step(&StepTimes::upload);

    if (_forward == nullptr || _scene == nullptr) return;
    if (camera != nullptr) {
        _forward->renderCamera(camera, _scene);
    } else {
        _forward->render(_scene, dt);
    }
    clock.step(&StepTimes::draw);
}

void RenderFlow::visit(NodeProxy* node) {
    // Uses the world matrices as they stand; no matrix pass runs here.
    if (node != nullptr) NodeProxy::visit(node, _batcher.get(), _scene);
}

// The split is by unit, so the two threads write the records of different units.
void RenderFlow::updateLocalMatrices(int part) {
    NodeMemPool* pool = NodeMemPool::getInstance();
    if (pool == nullptr) return;
    const std::vector<UnitCommon*>& commons = pool->getCommonList();
    size_t begin = 0, end = 0;
    partRange(part, commons.size(), &begin, &end);
    for (size_t u = begin; u < end; ++u) {
        const UnitCommon* common = commons[u];
        // The reads below need bytes 2 and 3 of both arrays, hence the minimum length of 4.
        if (common == nullptr || common->header.length() < 4 || common->slotTable.length() < 4) continue;
        if (readUint16(common->header.data() + 2) == 0) continue;
        const UnitNode* unit = pool->getUnit(common->unitID);
        if (unit == nullptr) continue;
        // Never past what every array of the unit holds.
        const size_t slots = unit->getCapacity();
        const uint8_t* slotTable = common->slotTable.data();
        for (size_t i = 0; i < slots; ++i) {
            // Slots are 4 bytes apart and the second 16-bit value is tested: slot 3 is read at
            // byte 14. Zero skips the slot, leaving its flags as they were.
            if (readUint16(slotTable + i * 4 + 2) == 0) continue;
            auto* dirty = reinterpret_cast<uint32_t*>(unit->getRecord(UnitNode::DIRTY, i));
            uint32_t d = *dirty & ~CLEARED_PER_FRAME;
            if ((d & NodeDirtyFlag::LOCAL_DIRTY) != 0) {
                const auto* trs = reinterpret_cast<const NodeProxy::TRS*>(unit->getRecord(UnitNode::TRS, i));
                auto* local = reinterpret_cast<Mat4*>(unit->getRecord(UnitNode::LOCAL_MATRIX, i));
                NodeProxy::composeLocalMatrix(*trs, *unit->getRecord(UnitNode::IS_3D, i) != 0, local);
                // Hands the change on to the level pass, which recomputes the world matrix when it
                // sees WORLD_DIRTY.
                d = (d & ~static_cast<uint32_t>(NodeDirtyFlag::LOCAL_DIRTY)) | NodeDirtyFlag::WORLD_DIRTY;
            }
            *dirty = d;
        }
    }
}

void RenderFlow::setCurrentLevel(uint64_t level) {
    _currentLevel = level;
    const std::vector<RenderLevels::Level>& levels = _levels->getLevels();
    // A level past the end gives null, which updateLevelWorldMatrices treats as nothing to do.
    _currentEntries = level < levels.size() ? &levels[level] : nullptr;
}

void RenderFlow::updateLevelWorldMatrices(int part) {
    if (_currentEntries == nullptr) return;
    const RenderLevels::Level& entries = *_currentEntries;
    size_t begin = 0, end = 0;
    partRange(part, entries.size(), &begin, &end);
    for (size_t i = begin; i < end; ++i) {
        const LevelEntry& e = entries[i];
        // Flags are gathered in a local copy and stored once at the end, after the matrix and
        // opacity they announce.
        uint32_t d = *e.dirty;
        if (e.parentDirty != nullptr) {
            const uint32_t parent = *e.parentDirty;
            // A node that did not move still recomputes when its parent did. It then sets its own
            // WORLD_CHANGED, which carries the change to its children on the next level.
            if ((parent & NodeDirtyFlag::WORLD_CHANGED) != 0 || (d & NodeDirtyFlag::WORLD_DIRTY) != 0) {
                Mat4::multiply(*e.parentWorldMatrix, *e.localMatrix, e.worldMatrix);
                d = (d & ~static_cast<uint32_t>(NodeDirtyFlag::WORLD_DIRTY)) | NodeDirtyFlag::WORLD_CHANGED;
            }
            // Opacity spreads the same way, independently of the matrix. A parent at 128 and an
            // own value of 128 give 16384 / 255, truncated to 64.
            if ((parent & NodeDirtyFlag::OPACITY_CHANGED) != 0 || (d & NodeDirtyFlag::OPACITY_DIRTY) != 0) {
                *e.effectiveOpacity = NodeProxy::combineOpacity(*e.parentEffectiveOpacity, *e.opacity);
                d = (d & ~static_cast<uint32_t>(NodeDirtyFlag::OPACITY_DIRTY)) | NodeDirtyFlag::OPACITY_CHANGED;
            }
        } else {
            // Without a parent entry the node is a root: its local matrix and own opacity are
            // taken over unchanged, and only its own dirty bits count.
            if ((d & NodeDirtyFlag::WORLD_DIRTY) != 0) {
                *e.worldMatrix = *e.localMatrix;
                d = (d & ~static_cast<uint32_t>(NodeDirtyFlag::WORLD_DIRTY)) | NodeDirtyFlag::WORLD_CHANGED;
            }
            if ((d & NodeDirtyFlag::OPACITY_DIRTY) != 0) {
                *e.effectiveOpacity = *e.opacity;
                d = (d & ~static_cast<uint32_t>(NodeDirtyFlag::OPACITY_DIRTY)) | NodeDirtyFlag::OPACITY_CHANGED;
            }
        }
        *e.dirty = d;
    }
}

} // namespace renderer
} // namespace engine
