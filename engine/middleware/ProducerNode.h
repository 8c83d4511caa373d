#pragma once
// What a producer of geometry draws through: its node, the node's custom
// assembler and the effect its segments copy. The node and the effect are
// retained. The assembler is looked up when the node is bound and again only
// after the node's assembler changed, not every frame.
#include <cstdint>

namespace engine {
namespace renderer {
class CustomAssembler;
class EffectVariant;
class NodeProxy;
} // namespace renderer

namespace middleware {

class ProducerNode {
public:
    ProducerNode() = default;
    ~ProducerNode();
    ProducerNode(const ProducerNode&) = delete;
    ProducerNode& operator=(const ProducerNode&) = delete;

    // Each retained, the old one released; null allowed.
    void bindNodeProxy(renderer::NodeProxy* node);
    void setEffect(renderer::EffectVariant* effect);
    // Lets go of the node and the effect.
    void clear();

    renderer::NodeProxy* getNodeProxy() const { return _nodeProxy; }
    renderer::EffectVariant* getEffect() const { return _effect; }
    // The node's assembler when it is a custom one; null otherwise and
    // without a node.
    renderer::CustomAssembler* getAssembler() const;
    // The node's traversal order; 0 without a node.
    uint32_t getRenderOrder() const;

private:
    void lookUpAssembler() const;

    renderer::NodeProxy* _nodeProxy = nullptr;
    renderer::EffectVariant* _effect = nullptr;
    mutable renderer::CustomAssembler* _assembler = nullptr;
    // The node's assembler changes the lookup saw.
    mutable uint32_t _assemblerChanges = 0;
};

} // namespace middleware
} // namespace engine
