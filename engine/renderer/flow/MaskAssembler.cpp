#include "engine/renderer/flow/MaskAssembler.h"

#include "engine/renderer/flow/ModelBatcher.h"
#include "engine/renderer/flow/Retained.h"
#include "engine/renderer/flow/StencilManager.h"

#include <vector>

namespace engine {
namespace renderer {

namespace {

// Sub-handles let go by destroyed masks are released one at a time here: a
// long chain of masks would otherwise unwind through one destructor per link.
void releaseInTurn(AssemblerBase* handle) {
    static std::vector<AssemblerBase*> pending;
    static bool draining = false;
    if (handle == nullptr) return;
    pending.push_back(handle);
    if (draining) return;
    draining = true;
    while (!pending.empty()) {
        AssemblerBase* next = pending.back();
        pending.pop_back();
        next->release();
    }
    draining = false;
}

} // namespace

MaskAssembler::~MaskAssembler() {
    AssemblerBase* render = _renderSubHandle;
    AssemblerBase* clear = _clearSubHandle;
    _renderSubHandle = _clearSubHandle = nullptr;
    releaseInTurn(render);
    releaseInTurn(clear);
}

bool MaskAssembler::setRenderSubHandle(AssemblerBase* handle) {
    if (handle == this) return false;
    assignRetained(_renderSubHandle, handle);
    return true;
}

bool MaskAssembler::setClearSubHandle(AssemblerBase* handle) {
    if (handle == this) return false;
    assignRetained(_clearSubHandle, handle);
    return true;
}

void MaskAssembler::renderNode(NodeProxy* node, ModelBatcher* batcher, Scene* scene) {
    if (batcher == nullptr || _rendering) return;
    _rendering = true;
    // Earlier geometry keeps the stencil state it was drawn with.
    batcher->flush();
    batcher->flushInputAssembler();

    StencilManager* stencil = StencilManager::getInstance();
    stencil->pushMask(_maskInverted);
    stencil->beginClear();
    const int32_t cullingMask = static_cast<int32_t>(node->getCullingMask());
    // Only a render-data assembler can be committed as geometry.
    if (auto* clear = dynamic_cast<Assembler*>(_clearSubHandle)) batcher->commitNode(node, clear, cullingMask);
    batcher->flush();

    stencil->beginWrite();
    if (_imageStencil || _renderSubHandle == nullptr) {
        if (_imageStencil) batcher->commitNode(node, this, cullingMask);
        beginTest(batcher);
        return;
    }
    // Kept until the level tests.
    retain();
    _node = node;
    _batcher = batcher;
    _scene = scene;
    _subHandleDrawn = false;
    NodeProxy::leaveToWalk(this);
}

bool MaskAssembler::resume() {
    if (!_subHandleDrawn) {
        _subHandleDrawn = true;
        // Kept alive across the call: it may drop itself from this mask.
        if (AssemblerBase* handle = _renderSubHandle) {
            handle->retain();
            handle->renderNode(_node, _batcher, _scene);
            handle->release();
        }
        return false;
    }
    beginTest(_batcher);
    _node = nullptr;
    _batcher = nullptr;
    _scene = nullptr;
    release();
    return true;
}

void MaskAssembler::beginTest(ModelBatcher* batcher) {
    batcher->flush();
    StencilManager::getInstance()->beginTest();
    _rendering = false;
}

void MaskAssembler::postRenderNode(NodeProxy* /*node*/, ModelBatcher* batcher, Scene* /*scene*/) {
    if (batcher == nullptr) return;
    batcher->flush();
    batcher->flushInputAssembler();
    // The next node starts a batch of its own.
    batcher->setCurrentEffect(getEffect(0));
    StencilManager::getInstance()->exitMask();
}

} // namespace renderer
} // namespace engine
