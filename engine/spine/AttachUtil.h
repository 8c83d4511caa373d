#pragma once

// Scene nodes hung on a skeleton's bones: under the skeleton's node the
// scripts build "ATTACHED_NODE_TREE" and beneath it one node per bone,
// "ATTACHED_NODE:" + the bone's name, nested as the bones are. Association
// finds and keeps those nodes; synchronisation, after each render, gives each
// bone node the skeleton node's world matrix times the bone's.
#include "engine/foundation/Ref.h"
#include "engine/middleware/AttachedNodes.h"
#include "engine/spine/SkeletonCache.h"

#include <vector>

namespace spine {

class Skeleton;

class AttachUtilBase : public engine::Ref {
public:
    AttachUtilBase() = default;
    AttachUtilBase(const AttachUtilBase&) = delete;
    AttachUtilBase& operator=(const AttachUtilBase&) = delete;

    // Drops the previous association; a null skeleton or node, or a node
    // without a valid tree node, leaves none.
    virtual void associateAttachedNode(Skeleton* skeleton, engine::renderer::NodeProxy* rootNode);
    void releaseAttachedNodes() { _nodes.clear(); }

    engine::renderer::NodeProxy* getTreeNode() const { return _nodes.getTree(); }
    // Entry i belongs to bone i; null where the bone has no node.
    std::vector<engine::renderer::NodeProxy*> getBoneNodes() const;

protected:
    engine::middleware::AttachedNodes _nodes;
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
