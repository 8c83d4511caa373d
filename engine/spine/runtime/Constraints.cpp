/*
 * Builds the live constraints from their data and guards which bones and slots they may hold. Each
 * constructor copies the adjustable values, so changing them on a constraint leaves the shared
 * data alone, and looks up its bones and target in the given skeleton. The data and the skeleton
 * are kept by reference and must outlive the constraint. Later target changes pass an ownership
 * check, and apply runs the same update as the skeleton's ordinary pass.
 */
#include "engine/spine/runtime/Constraints.h"

#include "engine/spine/runtime/Bone.h"
#include "engine/spine/runtime/BoneData.h"
#include "engine/spine/runtime/Skeleton.h"
#include "engine/spine/runtime/Slot.h"
#include "engine/spine/runtime/SlotData.h"

namespace spine {

Constraint::~Constraint() = default;

namespace {
// The skeleton's bone made from that bone data, or null when the data is not
// one of the skeleton's (a target set to another skeleton's bone).
Bone* boneOf(Skeleton& skeleton, BoneData* data) {
    if (data == nullptr) return nullptr;
    Vector<Bone*>& bones = skeleton.getBones();
    size_t index = static_cast<size_t>(data->getIndex());
    // The sign is tested on the original index, as the cast turns a negative one into a huge
    // number. Comparing the data's address refuses a bone that merely has the same index in
    // another skeleton.
    if (data->getIndex() < 0 || index >= bones.size() || &bones[index]->getData() != data) return nullptr;
    return bones[index];
}

// Data without a matching bone is skipped, so the list holds no nulls but may be shorter than the
// data's.
void bonesOf(Skeleton& skeleton, Vector<BoneData*>& data, Vector<Bone*>& bones) {
    for (size_t i = 0; i < data.size(); ++i) {
        Bone* bone = boneOf(skeleton, data[i]);
        if (bone != nullptr) bones.add(bone);
    }
}

int orderOf(const ConstraintData& data) { return static_cast<int>(data.getOrder()); }
} // namespace

IkConstraint::IkConstraint(IkConstraintData& data, Skeleton& skeleton)
    : _data(data), _skeleton(skeleton), _target(boneOf(skeleton, data.getTarget())),
      _bendDirection(data.getBendDirection()), _compress(data.getCompress()), _stretch(data.getStretch()),
      _mix(data.getMix()), _softness(data.getSoftness()), _active(false) {
    bonesOf(skeleton, data.getBones(), _bones);
}

void IkConstraint::apply() { update(); }

// Null is accepted and clears the target; a refused bone leaves the old one in place.
void IkConstraint::setTarget(Bone* v) {
    if (v == nullptr || &v->getSkeleton() == &_skeleton) _target = v;
}

int IkConstraint::getOrder() { return orderOf(_data); }

TransformConstraint::TransformConstraint(TransformConstraintData& data, Skeleton& skeleton)
    : _data(data), _skeleton(skeleton), _target(boneOf(skeleton, data.getTarget())), _rotateMix(data.getRotateMix()),
      _translateMix(data.getTranslateMix()), _scaleMix(data.getScaleMix()), _shearMix(data.getShearMix()),
      _active(false) {
    bonesOf(skeleton, data.getBones(), _bones);
}

void TransformConstraint::apply() { update(); }

void TransformConstraint::setTarget(Bone* v) {
    if (v == nullptr || &v->getSkeleton() == &_skeleton) _target = v;
}

int TransformConstraint::getOrder() { return orderOf(_data); }

PathConstraint::PathConstraint(PathConstraintData& data, Skeleton& skeleton)
    : _data(data), _skeleton(skeleton), _target(nullptr), _position(data.getPosition()), _spacing(data.getSpacing()),
      _rotateMix(data.getRotateMix()), _translateMix(data.getTranslateMix()), _active(false), _segments() {
    bonesOf(skeleton, data.getBones(), _bones);
    SlotData* target = data.getTarget();
    Vector<Slot*>& slots = skeleton.getSlots();
    // The same test as in boneOf, made for slots; on a mismatch the target stays null.
    if (target != nullptr && target->getIndex() >= 0 && static_cast<size_t>(target->getIndex()) < slots.size() &&
        &slots[static_cast<size_t>(target->getIndex())]->getData() == target)
        _target = slots[static_cast<size_t>(target->getIndex())];
}

void PathConstraint::apply() { update(); }

void PathConstraint::setTarget(Slot* v) {
    if (v == nullptr || &v->getSkeleton() == &_skeleton) _target = v;
}

int PathConstraint::getOrder() { return orderOf(_data); }

} // namespace spine
