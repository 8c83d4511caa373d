#pragma once

// Scene nodes hung on a skeleton's bones: under the skeleton's node the
// scripts build "ATTACHED_NODE_TREE" and beneath it one node per bone,
// "ATTACHED_NODE:" + the bone's name, nested as the bones are. Association
// finds and keeps those nodes; synchronisation, after each render, gives each
// bone node the skeleton node's world matrix times the bone's.
#include "engine/foundation/Ref.h"
#include "engine/spine/SkeletonCache.h"

#include <vector>

namespace engine {
namespace renderer {
class NodeProxy;
}
} // namespace engine

namespace spine {

class Skeleton;

class AttachUtilBase : public engine::Ref {
public:
    AttachUtilBase() = default;
    ~AttachUtilBase() override;
    AttachUtilBase(const AttachUtilBase&) = delete;
    AttachUtilBase& operator=(const AttachUtilBase&) = delete;

    // Drops the previous association; a null skeleton or node, or a node
    // without a valid tree node, leaves none.
    virtual void associateAttachedNode(Skeleton* skeleton, engine::renderer::NodeProxy* rootNode);
    void releaseAttachedNodes();

    engine::renderer::NodeProxy* getTreeNode() const { return _treeNode; }
    // Entry i belongs to bone i; null where the bone has no node.
    const std::vector<engine::renderer::NodeProxy*>& getBoneNodes() const { return _boneNodes; }

protected:
    // False when there is nothing to move: no tree node, or it went away
    // (it is then dropped). Otherwise the tree node takes the skeleton
    // node's world matrix.
    bool syncTreeNode(engine::renderer::NodeProxy* skeletonNode);
    // The bone node at i when it is still valid; an invalid one is dropped.
    engine::renderer::NodeProxy* liveBoneNode(size_t i);
    void placeBoneNode(engine::renderer::NodeProxy* node, const engine::Mat4& boneMatrix);
    // Drops the trailing entries after `last`.
    void trimBoneNodes(long last);

    engine::renderer::NodeProxy* _treeNode = nullptr;
    std::vector<engine::renderer::NodeProxy*> _boneNodes;
};

// Follows a live skeleton; a bone node whose bone is gone is hidden and dropped.
class RealTimeAttachUtil : public AttachUtilBase {
public:
    void syncAttachedNodes(engine::renderer::NodeProxy* skeletonNode, Skeleton* skeleton);
};

// Follows the bone matrices of a captured frame; a node whose bone the frame
// lacks is hidden but kept for later frames.
class CacheModeAttachUtil : public AttachUtilBase {
public:
    void syncAttachedNodes(engine::renderer::NodeProxy* skeletonNode, const SkeletonCache::CacheFrame* frame);
};

} // namespace spine
