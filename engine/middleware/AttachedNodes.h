#pragma once
// Scene nodes that follow a skeleton's bones. Under the display's node the
// scripts build "ATTACHED_NODE_TREE" and beneath it one node per followed
// bone, "ATTACHED_NODE:" + the bone's name, nested as the bones are. Both
// skeleton families pair those nodes with their bones here: an entry per
// bone, given its parent's entry, and after each render a matrix per entry.
#include "engine/foundation/math/Mat4.h"

#include <cstddef>
#include <string>
#include <vector>

namespace engine {
namespace renderer {
class NodeProxy;
}

namespace middleware {

class AttachedNodes {
public:
    // An entry's parent or space: the tree node rather than an entry, or
    // no node at all.
    static constexpr long kTree = -1;
    static constexpr long kNone = -2;

    AttachedNodes() = default;
    ~AttachedNodes() { clear(); }
    AttachedNodes(const AttachedNodes&) = delete;
    AttachedNodes& operator=(const AttachedNodes&) = delete;

    // Lets go of the entries and the tree, then takes the tree node under
    // `displayNode`; false, and no tree, when either is missing or invalid.
    bool findTree(renderer::NodeProxy* displayNode);
    void clear();

    // A new entry holding the bone's node, looked for under the node of
    // entry `parent` (or the tree); none when that has no node. The matrices
    // given for it are in the space of entry `space`'s node (or the tree's;
    // without that node they are world matrices).
    void addEntry(const std::string& boneName, long parent, long space);

    renderer::NodeProxy* getTree() const { return _tree; }
    std::size_t size() const { return _entries.size(); }
    // Null for an entry without node, or past the entries.
    renderer::NodeProxy* nodeAt(std::size_t i) const { return i < _entries.size() ? _entries[i].node : nullptr; }

    enum class Place { AT, HIDE, DROP };
    // After a render: puts the tree on the display's node, lets go of nodes
    // that went invalid, and asks `where(i, &matrix)` for every other entry
    // with a node: AT places it at its space's world matrix x the matrix
    // `where` wrote, HIDE
    // hides it, DROP hides it and lets go of it. Trailing entries without
    // node are cut off. Nothing without a tree or a valid display node.
    template <typename Where>
    void follow(renderer::NodeProxy* displayNode, Where&& where);

private:
    struct Entry {
        renderer::NodeProxy* node;
        long space;
    };

    renderer::NodeProxy* nodeOf(long entry) const;
    bool placeTree(renderer::NodeProxy* displayNode);
    // False when the node went invalid (it is let go of).
    bool keepNode(std::size_t i);
    void place(std::size_t i, const Mat4& matrix);
    void hide(std::size_t i, bool drop);
    void cutAfter(std::size_t kept) { _entries.resize(kept); }

    renderer::NodeProxy* _tree = nullptr;
    std::vector<Entry> _entries;
};

template <typename Where>
void AttachedNodes::follow(renderer::NodeProxy* displayNode, Where&& where) {
    if (!placeTree(displayNode)) return;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < _entries.size(); ++i) {
        if (!keepNode(i)) continue;
        Mat4 matrix;
        switch (where(i, &matrix)) {
            case Place::AT: place(i, matrix); break;
            case Place::HIDE: hide(i, false); break;
            case Place::DROP: hide(i, true); continue;
        }
        kept = i + 1;
    }
    cutAfter(kept);
}

} // namespace middleware
} // namespace engine
