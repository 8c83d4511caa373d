/*
 * Keeps a producer's node and effect retained and caches the node's custom assembler, comparing
 * the node's change count on each getAssembler() call to tell whether the cached pointer is still
 * current.
 */
#include "engine/middleware/ProducerNode.h"

#include "engine/renderer/core/EffectVariant.h"
#include "engine/renderer/flow/CustomAssembler.h"
#include "engine/renderer/flow/NodeProxy.h"
#include "engine/renderer/flow/Retained.h"

namespace engine {
namespace middleware {

ProducerNode::~ProducerNode() { clear(); }

void ProducerNode::bindNodeProxy(renderer::NodeProxy* node) {
    if (renderer::assignRetained(_nodeProxy, node)) lookUpAssembler();
}

void ProducerNode::setEffect(renderer::EffectVariant* effect) { renderer::assignRetained(_effect, effect); }

void ProducerNode::clear() {
    bindNodeProxy(nullptr);
    setEffect(nullptr);
}

renderer::CustomAssembler* ProducerNode::getAssembler() const {
    if (_nodeProxy == nullptr) return nullptr;
    if (_nodeProxy->getAssemblerChanges() != _assemblerChanges) lookUpAssembler();
    return _assembler;
}

uint32_t ProducerNode::getRenderOrder() const { return _nodeProxy != nullptr ? _nodeProxy->getTraversalOrder() : 0; }

void ProducerNode::lookUpAssembler() const {
    _assembler = nullptr;
    _assemblerChanges = 0;
    if (_nodeProxy == nullptr) return;
    // The cast gives null for an assembler of another kind. The count is stored even then, so a
    // failed lookup is not repeated until the node's assembler changes.
    _assembler = dynamic_cast<renderer::CustomAssembler*>(_nodeProxy->getAssembler());
    _assemblerChanges = _nodeProxy->getAssemblerChanges();
}

} // namespace middleware
} // namespace engine
