/*
 * Keeps scene nodes placed on a skeleton's bones. Association adds one entry per bone in bone
 * order, and both sync methods rely on that order: the callback given to follow() gets entry i,
 * fills in the matrix of bone i and answers what becomes of the node. One variant computes
 * matrices from the live skeleton, the other copies them from a captured frame.
 */
#include "engine/spine/AttachUtil.h"

#include "engine/foundation/math/Mat4.h"
#include "engine/spine/RenderSegments.h"
#include "engine/spine/runtime/Bone.h"
#include "engine/spine/runtime/BoneData.h"
#include "engine/spine/runtime/Skeleton.h"

#include <string>

namespace spine {

using engine::middleware::AttachedNodes;

void AttachUtilBase::associateAttachedNode(Skeleton* skeleton, engine::renderer::NodeProxy* rootNode) {
    // A null skeleton is passed on as a null node, so both cases end here, before the skeleton is
    // dereferenced.
    if (!_nodes.findTree(skeleton != nullptr ? rootNode : nullptr)) return;
    Vector<Bone*>& bones = skeleton->getBones();
    for (size_t i = 0; i < bones.size(); ++i) {
        Bone* bone = bones[i];
        // Bones come after their parents, so the parent's entry is made.
        const long parent =
            bone->getParent() != nullptr ? bone->getParent()->getData().getIndex() : AttachedNodes::kTree;
        _nodes.addEntry(bone->getData().getName().buffer(), parent, AttachedNodes::kTree);
    }
}

std::vector<engine::renderer::NodeProxy*> AttachUtilBase::getBoneNodes() const {
    std::vector<engine::renderer::NodeProxy*> nodes(_nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) nodes[i] = _nodes.nodeAt(i);
    return nodes;
}

void RealTimeAttachUtil::syncAttachedNodes(engine::renderer::NodeProxy* skeletonNode, Skeleton* skeleton) {
    // Without a skeleton the nodes are left as they are, not dropped.
    if (skeleton == nullptr) return;
    Vector<Bone*>& bones = skeleton->getBones();
    _nodes.follow(skeletonNode, [&](size_t i, engine::Mat4* matrix) {
        // A node whose bone is gone is hidden and let go of.
        if (i >= bones.size()) return AttachedNodes::Place::DROP;
        boneMatrix(*bones[i], matrix);
        return AttachedNodes::Place::AT;
    });
}

void CacheModeAttachUtil::syncAttachedNodes(engine::renderer::NodeProxy* skeletonNode,
                                            const SkeletonCache::CacheFrame* frame) {
    // A null frame counts as having no bones, so every entry is hidden. With three bones, entries
    // 0 to 2 are placed and the rest hidden.
    const size_t count = frame != nullptr ? frame->getBoneCount() : 0;
    _nodes.follow(skeletonNode, [&](size_t i, engine::Mat4* matrix) {
        // Kept: a later frame with the bone shows it again.
        if (i >= count) return AttachedNodes::Place::HIDE;
        *matrix = frame->bones[i];
        return AttachedNodes::Place::AT;
    });
}

} // namespace spine
