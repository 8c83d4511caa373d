#include "engine/renderer/flow/MaskAssembler.h"

#include "engine/renderer/flow/ModelBatcher.h"
#include "engine/renderer/flow/NodeProxy.h"
#include "engine/renderer/flow/Retained.h"
#include "engine/renderer/flow/StencilManager.h"

namespace engine {
namespace renderer {

MaskAssembler::~MaskAssembler() {
    assignRetained<AssemblerBase>(_renderSubHandle, nullptr);
    assignRetained<AssemblerBase>(_clearSubHandle, nullptr);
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
    if (_imageStencil) {
        batcher->commitNode(node, this, cullingMask);
    } else if (_renderSubHandle != nullptr) {
        // Kept alive across the call: it may drop itself from this mask.
        AssemblerBase* handle = _renderSubHandle;
        handle->retain();
        handle->renderNode(node, batcher, scene);
        handle->release();
    }
    batcher->flush();

    stencil->beginTest();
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
