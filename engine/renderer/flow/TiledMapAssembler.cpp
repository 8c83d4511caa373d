#include "engine/renderer/flow/TiledMapAssembler.h"

#include "engine/renderer/flow/ModelBatcher.h"
#include "engine/renderer/flow/NodeProxy.h"

namespace engine {
namespace renderer {

void TiledMapAssembler::renderNode(NodeProxy* node, ModelBatcher* batcher, Scene* scene) {
    if (batcher == nullptr) return;
    // A child drawing with this same assembler comes back here: restore
    // the outer call's node afterwards.
    NodeProxy* const outerNode = _node;
    ModelBatcher* const outerBatcher = _batcher;
    _node = node;
    _batcher = batcher;
    Assembler::renderNode(node, batcher, scene);
    // Children registered just past the last range follow it.
    if (_nodesByIndex.count(getRangeCount()) != 0) beforeFillBuffers(getRangeCount());
    _node = outerNode;
    _batcher = outerBatcher;
}

void TiledMapAssembler::beforeFillBuffers(size_t index) {
    if (_node == nullptr || _batcher == nullptr) return;
    auto it = _nodesByIndex.find(index);
    if (it != _nodesByIndex.end()) {
        // A copy: a child's drawing may not change the list under the loop.
        const std::vector<std::string> ids = it->second;
        const Mat4* parentWorld = _node->getWorldMatrix();
        for (const std::string& id : ids) {
            NodeProxy* child = _node->getChildByID(id);
            if (child == nullptr || parentWorld == nullptr) continue;
            child->enableVisit(true);
            child->enableWorldMatrixUpdate(false);
            child->computeLocalMatrix();
            Mat4 world;
            Mat4::multiply(*parentWorld, child->getLocalMatrix(), &world);
            child->setWorldMatrix(world);
            NodeProxy::visit(child, _batcher, _batcher->getScene());
            // The regular walk of the parent skips it.
            child->enableVisit(false);
            child->enableWorldMatrixUpdate(true);
        }
    }
    // The children may have drawn input assemblers.
    _batcher->changeBatchKind(ModelBatcher::NODE);
}

} // namespace renderer
} // namespace engine
