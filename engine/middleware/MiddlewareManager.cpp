#include "engine/middleware/MiddlewareManager.h"

#include "engine/middleware/MeshBuffer.h"
#include "engine/renderer/flow/RenderFlow.h"

#include <algorithm>

namespace engine {
namespace middleware {

namespace {
MiddlewareManager* s_instance = nullptr;

void eraseFirst(std::vector<IMiddleware*>& list, IMiddleware* producer) {
    auto it = std::find(list.begin(), list.end(), producer);
    if (it != list.end()) list.erase(it);
}

// Each pass fetches the instance anew: a producer's callback in the update
// may have destroyed the manager.
void updateFrame(float dt) { MiddlewareManager::getInstance()->update(dt); }
void renderFrame(float dt) { MiddlewareManager::getInstance()->render(dt); }
} // namespace

MiddlewareManager* MiddlewareManager::getInstance() {
    if (s_instance == nullptr) {
        s_instance = new MiddlewareManager();
        // Until a manager is asked for, there is no producer to drive.
        renderer::RenderFlow::setFrameProducers({updateFrame, renderFrame});
    }
    return s_instance;
}

void MiddlewareManager::destroyInstance() {
    MiddlewareManager* instance = s_instance;
    s_instance = nullptr;
    if (instance == nullptr) return;
    if (instance->_passDepth > 0) {
        instance->_destroyed = true;
        return;
    }
    delete instance;
}

MiddlewareManager* MiddlewareManager::peekInstance() { return s_instance; }

uint8_t MiddlewareManager::generateModuleID() {
    static uint8_t counter = 0;
    return ++counter;
}

MiddlewareManager::~MiddlewareManager() {
    for (auto& entry : _meshBuffers) delete entry.second;
}

MeshBuffer* MiddlewareManager::getMeshBuffer(int vertexFormat) {
    if (MeshBuffer::deviceFormat(vertexFormat) == nullptr) return nullptr;
    MeshBuffer*& buffer = _meshBuffers[vertexFormat];
    if (buffer == nullptr) buffer = new MeshBuffer(vertexFormat);
    return buffer;
}

// A producer removed during a pass is still in the update list until the pass
// ends: re-adding it must cancel that removal, so the cancel comes first.
void MiddlewareManager::addMiddleware(IMiddleware* producer) {
    eraseFirst(_removeList, producer);
    if (std::find(_updateList.begin(), _updateList.end(), producer) != _updateList.end()) return;
    _updateList.push_back(producer);
}

void MiddlewareManager::removeMiddleware(IMiddleware* producer) {
    if (_isUpdating || _isRendering) {
        _removeList.push_back(producer);
        return;
    }
    eraseFirst(_updateList, producer);
}

bool MiddlewareManager::isPendingRemoval(IMiddleware* producer) const {
    return std::find(_removeList.begin(), _removeList.end(), producer) != _removeList.end();
}

void MiddlewareManager::purgeRemovals() {
    for (IMiddleware* producer : _removeList) eraseFirst(_updateList, producer);
    _removeList.clear();
}

void MiddlewareManager::endPass() {
    if (--_passDepth == 0 && _destroyed) delete this;
}

// Producers added during the pass wait for the next one: the count is fixed first.
void MiddlewareManager::update(float dt) {
    ++_passDepth;
    _isUpdating = true;
    const std::size_t n = _updateList.size();
    // A destroyed manager hears of no removal any more: its producers may be gone.
    for (std::size_t i = 0; i < n && !_destroyed; ++i) {
        IMiddleware* producer = _updateList[i];
        if (isPendingRemoval(producer)) continue;
        producer->update(dt);
    }
    _isUpdating = false;
    purgeRemovals();
    endPass();
}

// The render orders come from the node traversal that runs after this pass,
// so a new order is noticed in one frame and applied in the next.
void MiddlewareManager::render(float dt) {
    for (auto& entry : _meshBuffers) entry.second->reset();

    ++_passDepth;
    _isRendering = true;
    uint32_t maxOrder = 0;
    bool unsorted = false;
    const std::size_t n = _updateList.size();
    for (std::size_t i = 0; i < n && !_destroyed; ++i) {
        IMiddleware* producer = _updateList[i];
        if (isPendingRemoval(producer)) continue;
        producer->render(dt);
        const uint32_t order = producer->getRenderOrder();
        if (order < maxOrder) {
            unsorted = true;
        } else {
            maxOrder = order;
        }
    }
    _isRendering = false;

    for (auto& entry : _meshBuffers) {
        entry.second->uploadIB();
        entry.second->uploadVB();
    }
    purgeRemovals();

    if (unsorted && !_destroyed) {
        std::sort(_updateList.begin(), _updateList.end(),
                  [](IMiddleware* a, IMiddleware* b) { return a->getRenderOrder() < b->getRenderOrder(); });
    }
    endPass();
}

} // namespace middleware
} // namespace engine
