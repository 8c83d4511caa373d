#include "engine/renderer/flow/TiledMapAssembler.h"

#include "engine/renderer/flow/ModelBatcher.h"
#include "engine/renderer/flow/NodeProxy.h"

#include <limits>

namespace engine {
namespace renderer {

namespace {

// One renderNode of a map: its ranges committed in order, the children
// registered for a range drawn just before it (those registered at the range
// count after the last), each child handed to the walk as a step.
class TiledDraw final : public NodeProxy::WalkWork {
public:
    TiledDraw(TiledMapAssembler* map, NodeProxy* node, ModelBatcher* batcher)
        : _map(map), _node(node), _batcher(batcher),
          _commit(batcher->beginNodeCommit(node, map, static_cast<int32_t>(node->getCullingMask()))) {
        map->retain();
    }

    bool resume() override {
        finishDrawnChild();
        for (;;) {
            if (_drawing) {
                if (drawNextChild()) return false;
                _drawing = false;
                // The children may have drawn input assemblers.
                _batcher->changeBatchKind(ModelBatcher::NODE);
                if (_range == AFTER_LAST) return finish();
                commitRange();
                continue;
            }
            const size_t count = _map->getRangeCount();
            if (_range < count) {
                if (startChildren(_range)) continue;
                _batcher->changeBatchKind(ModelBatcher::NODE);
                commitRange();
                continue;
            }
            if (_range != AFTER_LAST && startChildren(count)) {
                _range = AFTER_LAST;
                continue;
            }
            return finish();
        }
    }

private:
    static constexpr size_t AFTER_LAST = std::numeric_limits<size_t>::max();

    bool startChildren(size_t index) {
        const auto& nodes = _map->getNodes();
        auto it = nodes.find(index);
        if (it == nodes.end()) return false;
        // A copy: a child's drawing may not change the list under the walk.
        _ids = it->second;
        _nextId = 0;
        _drawing = true;
        return true;
    }

    // Hands the next registered child to the walk; false when none is left.
    bool drawNextChild() {
        while (_nextId < _ids.size()) {
            NodeProxy* child = _node->getChildByID(_ids[_nextId++]);
            const Mat4* parentWorld = _node->getWorldMatrix();
            if (child == nullptr || parentWorld == nullptr) continue;
            child->enableVisit(true);
            child->enableWorldMatrixUpdate(false);
            child->computeLocalMatrix();
            Mat4 world;
            Mat4::multiply(*parentWorld, child->getLocalMatrix(), &world);
            child->setWorldMatrix(world);
            _drawn = child;
            NodeProxy::visitNext(child, _batcher, _batcher->getScene());
            return true;
        }
        return false;
    }

    void finishDrawnChild() {
        if (_drawn == nullptr) return;
        // The regular walk of the parent skips it.
        _drawn->enableVisit(false);
        _drawn->enableWorldMatrixUpdate(true);
        _drawn = nullptr;
    }

    void commitRange() {
        if (_range < _map->getRangeCount()) _batcher->commitRange(_commit, _range);
        ++_range;
    }

    bool finish() {
        TiledMapAssembler* map = _map;
        delete this;
        map->release();
        return true;
    }

    TiledMapAssembler* _map;
    NodeProxy* _node;
    ModelBatcher* _batcher;
    const ModelBatcher::NodeCommit _commit;
    size_t _range = 0;
    bool _drawing = false;
    std::vector<std::string> _ids;
    size_t _nextId = 0;
    NodeProxy* _drawn = nullptr;
};

} // namespace

void TiledMapAssembler::renderNode(NodeProxy* node, ModelBatcher* batcher, Scene* /*scene*/) {
    if (batcher == nullptr) return;
    NodeProxy::leaveToWalk(new TiledDraw(this, node, batcher));
}

} // namespace renderer
} // namespace engine
