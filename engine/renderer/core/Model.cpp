/*
 * Ties a node, an effect and a piece of geometry together, holding references on the first two,
 * and exposes them as a draw item.
 */
#include "engine/renderer/core/Model.h"

#include "engine/renderer/core/RenderTypes.h"

#include "engine/renderer/core/BaseRenderer.h"
#include "engine/renderer/core/EffectBase.h"
#include "engine/renderer/flow/NodeProxy.h"

namespace engine {
namespace renderer {

Model::~Model() { reset(); }

void Model::setNode(NodeProxy* node) { assignRetained(_node, node); }

void Model::setEffect(EffectBase* effect) { assignRetained(_effect, effect); }

void Model::reset() {
    assignRetained<EffectBase>(_effect, nullptr);
    assignRetained<NodeProxy>(_node, nullptr);
    _inputAssembler.clear();
}

void Model::extractDrawItem(DrawItem& out) {
    out.model = this;
    // Points into this model, so the item is usable only while the model lives and is not reset.
    out.ia = &_inputAssembler;
    out.effect = _effect;
}

} // namespace renderer
} // namespace engine
