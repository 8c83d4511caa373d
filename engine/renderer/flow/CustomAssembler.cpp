#include "engine/renderer/flow/CustomAssembler.h"

#include "engine/foundation/Log.h"
#include "engine/renderer/core/EffectVariant.h"
#include "engine/renderer/core/InputAssembler.h"
#include "engine/renderer/flow/ModelBatcher.h"
#include "engine/renderer/flow/NodeProxy.h"

namespace engine {
namespace renderer {

CustomAssembler::~CustomAssembler() {
    for (InputAssembler* ia : _iaList) delete ia;
    _iaList.clear();
}

void CustomAssembler::renderNode(NodeProxy* node, ModelBatcher* batcher, Scene* /*scene*/) {
    if (batcher != nullptr) batcher->commitInputAssembler(node, this, static_cast<int32_t>(node->getCullingMask()));
}

void CustomAssembler::reset() {
    _iaCount = 0;
    for (InputAssembler* ia : _iaList) ia->clear();
}

InputAssembler* CustomAssembler::adjustIA(size_t index) {
    if (index > _iaList.size()) {
        engine::log("CustomAssembler:updateIA index:%zu is out of range", index);
        return nullptr;
    }
    if (index == _iaList.size()) _iaList.push_back(new InputAssembler());
    if (_iaCount < index + 1) _iaCount = index + 1;
    return _iaList[index];
}

void CustomAssembler::updateIARange(size_t index, int32_t start, int32_t count) {
    if (InputAssembler* ia = adjustIA(index)) {
        ia->setStart(start);
        ia->setCount(count);
    }
}

void CustomAssembler::updateIABuffer(size_t index, VertexBuffer* vertexBuffer, IndexBuffer* indexBuffer) {
    if (InputAssembler* ia = adjustIA(index)) {
        ia->setVertexBuffer(vertexBuffer);
        ia->setIndexBuffer(indexBuffer);
    }
}

void CustomAssembler::updateEffect(size_t index, EffectVariant* effect) {
    if (index == _effects.size()) {
        _effects.pushBack(effect);
    } else if (index < _effects.size()) {
        _effects.replace(index, effect);
    } else {
        engine::log("CustomAssembler:updateEffect index:%zu out of range", index);
    }
}

void CustomAssembler::clearEffect() { _effects.clear(); }

} // namespace renderer
} // namespace engine
