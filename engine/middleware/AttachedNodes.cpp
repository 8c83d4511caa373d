/*
 * Pairs scene nodes with bones by name and sets their world matrices from outside. findTree comes
 * first, since it empties the entries; addEntry then needs parents before children, because a
 * child's node is searched under the node its parent's entry holds. On each follow, placeTree sets
 * the tree's matrix before place multiplies by it. Each held node carries one retain, given back
 * when it is dropped, found invalid or cleared.
 */
#include "engine/middleware/AttachedNodes.h"

#include "engine/renderer/flow/NodeProxy.h"

namespace engine {
namespace middleware {

namespace {

const char* const kTreeName = "ATTACHED_NODE_TREE";
const char* const kNodePrefix = "ATTACHED_NODE:";

bool usable(const renderer::NodeProxy* node) { return node != nullptr && node->isValid(); }

} // namespace

bool AttachedNodes::findTree(renderer::NodeProxy* displayNode) {
    clear();
    if (!usable(displayNode)) return false;
    renderer::NodeProxy* tree = displayNode->getChildByName(kTreeName);
    if (!usable(tree)) return false;
    _tree = tree;
    _tree->retain();
    _tree->enableWorldMatrixUpdate(false);
    _tree->switchTraverseToVisit();
    return true;
}

void AttachedNodes::clear() {
    for (Entry& entry : _entries) {
        if (entry.node != nullptr) entry.node->release();
    }
    _entries.clear();
    if (_tree != nullptr) _tree->release();
    _tree = nullptr;
}

void AttachedNodes::addEntry(const std::string& boneName, long parent, long space) {
    renderer::NodeProxy* container = nodeOf(parent);
    renderer::NodeProxy* node = container != nullptr ? container->getChildByName(kNodePrefix + boneName) : nullptr;
    if (usable(node)) {
        node->enableWorldMatrixUpdate(false);
        node->retain();
    } else {
        node = nullptr;
    }
    // Pushed even without a node, so that indices keep matching the order of addEntry calls, which
    // parent, space and follow's callback rely on.
    _entries.push_back({node, space});
}

renderer::NodeProxy* AttachedNodes::nodeOf(long entry) const {
    if (entry == kTree) return _tree;
    // kNone and other negative values below kTree give null, as does an index past the end.
    return entry >= 0 ? nodeAt(static_cast<std::size_t>(entry)) : nullptr;
}

bool AttachedNodes::placeTree(renderer::NodeProxy* displayNode) {
    if (displayNode == nullptr || _tree == nullptr) return false;
    if (!_tree->isValid()) {
        _tree->release();
        _tree = nullptr;
        return false;
    }
    // An invalid display node counts as none.
    const Mat4* world = displayNode->getWorldMatrix();
    if (world == nullptr) return false;
    _tree->setWorldMatrix(*world);
    return true;
}

bool AttachedNodes::keepNode(std::size_t i) {
    renderer::NodeProxy* node = _entries[i].node;
    if (node == nullptr) return false;
    if (node->isValid()) return true;
    node->release();
    // Nulled so that clear does not release it a second time; the slot stays, so later indices
    // hold.
    _entries[i].node = nullptr;
    return false;
}

// Relies on keepNode(i) having returned true in this pass, as the node is not checked here.
// enableVisit undoes a hide from an earlier frame.
void AttachedNodes::place(std::size_t i, const Mat4& matrix) {
    renderer::NodeProxy* node = _entries[i].node;
    node->enableVisit(true);
    // follow runs in index order, so a space entry with a lower index that was placed in this pass
    // already has its new matrix.
    const renderer::NodeProxy* spaceNode = nodeOf(_entries[i].space);
    // A space node that went away leaves the matrix as it is.
    const Mat4* spaceWorld = usable(spaceNode) ? spaceNode->getWorldMatrix() : nullptr;
    if (spaceWorld == nullptr) {
        node->setWorldMatrix(matrix);
        return;
    }
    Mat4 world;
    Mat4::multiply(*spaceWorld, matrix, &world);
    node->setWorldMatrix(world);
}

void AttachedNodes::hide(std::size_t i, bool drop) {
    renderer::NodeProxy* node = _entries[i].node;
    node->disableVisit();
    if (!drop) return;
    node->release();
    _entries[i].node = nullptr;
}

} // namespace middleware
} // namespace engine
