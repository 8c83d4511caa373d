/*
 * Turns one bone toward a target, or bends a pair of bones to reach it, in two steps tied to
 * Bone::update(). The root calls update() after building its matrix, which solves the triangle and
 * turns the root; the end bone calls updateEnd() once its own matrix follows the turned root.
 * _endPending links the two steps. The target's matrix is read as it stands, so a target updated
 * later in the pass contributes its previous position.
 */
#include "engine/dragonbones/runtime/armature/Constraint.h"

#include "engine/dragonbones/runtime/armature/Armature.h"
#include "engine/dragonbones/runtime/armature/Bone.h"
#include "engine/dragonbones/runtime/core/DragonBones.h"
#include "engine/dragonbones/runtime/model/ArmatureData.h"
#include "engine/dragonbones/runtime/model/ConstraintData.h"

#include <algorithm>
#include <cmath>

namespace dragonBones {

namespace {

Bone* boneOf(Armature* armature, const BoneData* data) {
    return armature != nullptr && data != nullptr ? armature->getBone(data->name) : nullptr;
}

// Turns the bone's global matrix by `angle` about its own origin.
void turn(Bone& bone, float angle) {
    // A zero or non-finite angle leaves the pose alone. Otherwise global is refreshed first, as it
    // may lag behind the matrix that is rebuilt from it.
    if (angle == 0.0f || !std::isfinite(angle)) return;
    bone.updateGlobalTransform();
    bone.global.rotation = Transform::normalizeRadian(bone.global.rotation + angle);
    bone.global.toMatrix(bone.globalTransformMatrix);
}

float directionOf(const Matrix& matrix) { return std::atan2(matrix.b, matrix.a); }

} // namespace

void IKConstraint::init(const ConstraintData* constraintData, Armature* armature) {
    if (_constraintData != nullptr || constraintData == nullptr || armature == nullptr) return;
    _constraintData = constraintData;
    _armature = armature;
    _target = boneOf(armature, constraintData->target);
    _root = boneOf(armature, constraintData->root);
    _bone = boneOf(armature, constraintData->bone);
    if (constraintData->getConstraintType() == ConstraintType::IK) {
        const auto* ik = static_cast<const IKConstraintData*>(constraintData);
        bendPositive = ik->bendPositive;
        weight = ik->weight;
    }
    if (_root != nullptr) {
        // This registration is what makes the root run the constraint.
        _root->_constraints.push_back(this);
        _root->_hasConstraint = true;
    }
    // A one-bone constraint has no second step, so it is not entered as an end.
    if (_bone != nullptr && _bone != _root) _bone->_endOf = this;
}

void IKConstraint::invalidUpdate() {
    if (_root != nullptr) _root->invalidUpdate();
    if (_bone != nullptr) _bone->invalidUpdate();
}

void IKConstraint::update() {
    // Cleared before the early returns, so the end cannot act on an older solve. The negated
    // weight test also stops NaN.
    _endPending = false;
    if (_root == nullptr || _target == nullptr || _bone == nullptr || !(weight > 0.0f)) return;
    const Matrix& rootMatrix = _root->globalTransformMatrix;
    const float targetX = _target->globalTransformMatrix.tx;
    const float targetY = _target->globalTransformMatrix.ty;
    const float toTarget = std::atan2(targetY - rootMatrix.ty, targetX - rootMatrix.tx);
    if (_bone == _root) {
        // Normalised before weighting, so the short way round is scaled: from -3.0 to 3.0 the gap
        // 6.0 becomes about -0.28, or -0.14 at half weight.
        turn(*_root, Transform::normalizeRadian(toTarget - directionOf(rootMatrix)) * weight);
        return;
    }
    // Two bones: where the end starts, in the root's current pose.
    const Transform& local = *_bone->origin;
    const float localX = local.x + _bone->animationPose.x;
    const float localY = local.y + _bone->animationPose.y;
    const float jointX = rootMatrix.a * localX + rootMatrix.c * localY + rootMatrix.tx;
    const float jointY = rootMatrix.b * localX + rootMatrix.d * localY + rootMatrix.ty;
    const float rootLength = std::hypot(jointX - rootMatrix.tx, jointY - rootMatrix.ty);
    const float scale = std::hypot(rootMatrix.a, rootMatrix.b);
    const float endLength = _bone->getBoneData()->length * local.scaleX * scale;
    const float distance = std::hypot(targetX - rootMatrix.tx, targetY - rootMatrix.ty);
    float bend = 0.0f;
    // Law of cosines: lengths 10 and 10 at distance 10 give 0.5, a bend of about 1.05. At distance
    // 30 the result 1.5 is clamped to 1, so the chain lies straight. Zero lengths would divide by
    // zero and keep a bend of 0.
    if (rootLength > 0.0f && distance > 0.0f) {
        const float cosine =
            (rootLength * rootLength + distance * distance - endLength * endLength) / (2.0f * rootLength * distance);
        bend = std::acos(std::max(-1.0f, std::min(1.0f, cosine)));
    }
    // The bend side turns with the space the chain lies in.
    const Bone* above = _root->getParent();
    bool mirrored;
    if (above != nullptr) {
        const Matrix& m = above->globalTransformMatrix;
        mirrored = m.a * m.d - m.b * m.c < 0.0f;
    } else {
        // Without a parent only the flips can mirror the space; flipY is read as in Bone.
        mirrored = _armature->getFlipX() != (_armature->getFlipY() == DragonBones::yDown);
    }
    const float side = (bendPositive ? -1.0f : 1.0f) * (mirrored ? -1.0f : 1.0f);
    const float jointDirection = std::atan2(jointY - rootMatrix.ty, jointX - rootMatrix.tx);
    // Aims the line from root to joint, not the root's x axis, since the joint may lie off that
    // axis.
    turn(*_root, Transform::normalizeRadian(toTarget + side * bend - jointDirection) * weight);
    // Makes the end bone rebuild from the turned root before its own step.
    _root->_childrenTransformDirty = true;
    _endPending = true;
}

void IKConstraint::updateEnd() {
    if (!_endPending || _bone == nullptr || _target == nullptr) return;
    _endPending = false;
    const Matrix& matrix = _bone->globalTransformMatrix;
    // Measured from the end's new origin, which moved with the root; the weight applies to this
    // turn separately.
    const float toTarget =
        std::atan2(_target->globalTransformMatrix.ty - matrix.ty, _target->globalTransformMatrix.tx - matrix.tx);
    turn(*_bone, Transform::normalizeRadian(toTarget - directionOf(matrix)) * weight);
}

void IKConstraint::_onClear() {
    Constraint::_onClear();
    bendPositive = true;
    weight = 1.0f;
    _endPending = false;
}

} // namespace dragonBones
