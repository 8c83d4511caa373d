/*
 * Pairs scene nodes with an armature's bones and moves the nodes along with them.
 * associateAttachedNode builds two parallel lists, bones and node entries, and placeAttachedNodes
 * then looks up a matrix by entry index, either from the live bone or from a cached frame's
 * records. Everything depends on both lists and the records keeping the same order.
 */
#include "engine/dragonbones/AttachUtil.h"

#include "engine/dragonbones/runtime/armature/Armature.h"
#include "engine/dragonbones/runtime/armature/Bone.h"
#include "engine/dragonbones/runtime/armature/Slot.h"
#include "engine/dragonbones/runtime/model/ArmatureData.h"

#include <map>
#include <string>

namespace dragonBones {

using engine::middleware::AttachedNodes;

namespace {

using EntryOf = std::map<const Bone*, long>;

long entryOf(const EntryOf& entries, const Bone* bone) {
    const auto it = entries.find(bone);
    return it != entries.end() ? it->second : AttachedNodes::kNone;
}

// The armature's bones, then its slots' child armatures, each bone under its
// parent's entry; a child armature's matrices are in the space of its slot's
// bone.
void addArmature(AttachedNodes& nodes, std::vector<Bone*>& bones, EntryOf& entries, Armature* armature) {
    if (armature == nullptr) return;
    // An armature's parent is a slot, and that slot's parent is the bone whose space the child's
    // matrices use. The root armature hangs directly under the tree.
    const long space =
        armature->getParent() != nullptr ? entryOf(entries, armature->getParent()->getParent()) : AttachedNodes::kTree;
    for (Bone* bone : armature->getBones()) {
        // A parent is found only if it was added earlier, so getBones has to list parents before
        // their children; otherwise the entry gets kNone.
        const long parent = bone->getParent() != nullptr ? entryOf(entries, bone->getParent()) : space;
        // The index is taken before addEntry, when the size equals the new entry's position.
        entries[bone] = static_cast<long>(nodes.size());
        bones.push_back(bone);
        nodes.addEntry(bone->getBoneData() != nullptr ? bone->getBoneData()->name : "", parent, space);
    }
    for (Slot* slot : armature->getSlots()) {
        if (Armature* child = slot->getChildArmature()) addArmature(nodes, bones, entries, child);
    }
}

} // namespace

AttachUtilBase::AttachUtilBase() {
    // The callback captures this, so the destructor must remove it before the object goes.
    _observer = BaseObject::addRecycleOrDestroyObserver([this](BaseObject* object, int) { forgetBone(object); });
}

AttachUtilBase::~AttachUtilBase() {
    BaseObject::removeRecycleOrDestroyObserver(_observer);
    releaseAttachedNodes();
}

// Compares addresses only and never reads the object. The slot is set to null instead of erased,
// which would shift every later index.
void AttachUtilBase::forgetBone(const BaseObject* object) {
    for (Bone*& bone : _attachedBones) {
        if (bone == object) bone = nullptr;
    }
}

void AttachUtilBase::releaseAttachedNodes() {
    _attachedBones.clear();
    _nodes.clear();
}

void AttachUtilBase::associateAttachedNode(Armature* armature, engine::renderer::NodeProxy* attachedRootNode) {
    releaseAttachedNodes();
    // Without an attachment tree under the node, both lists stay empty and nothing is placed.
    if (!_nodes.findTree(attachedRootNode)) return;
    EntryOf entries;
    addArmature(_nodes, _attachedBones, entries, armature);
}

void RealTimeAttachUtil::placeAttachedNodes(engine::renderer::NodeProxy* nodeProxy) {
    _nodes.follow(nodeProxy, [this](std::size_t i, engine::Mat4* matrix) {
        Bone* bone = _attachedBones[i];
        // Its armature is gone: hide the node and let it go.
        if (bone == nullptr) return AttachedNodes::Place::DROP;
        *matrix = boneMatrix(*bone->getGlobalTransformMatrix());
        return AttachedNodes::Place::AT;
    });
}

void CacheModeAttachUtil::placeAttachedNodes(engine::renderer::NodeProxy* nodeProxy,
                                             const ArmatureCache::FrameData* frame) {
    if (frame == nullptr) return;
    const std::vector<ArmatureCache::BoneMatrix*>& records = frame->getBones();
    _nodes.follow(nodeProxy, [&](std::size_t i, engine::Mat4* matrix) {
        // Record counts can differ between frames, so the node is only hidden and can return with
        // a later frame.
        if (i >= records.size()) return AttachedNodes::Place::HIDE;
        *matrix = records[i]->matrix;
        return AttachedNodes::Place::AT;
    });
}

} // namespace dragonBones
