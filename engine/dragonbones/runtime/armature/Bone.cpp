/*
 * Builds a bone's global matrix from its local transform, its parent's matrix and the armature's
 * flips, and skips the work when nothing changed. update() decides by the bone's own dirty flag
 * and by its parent's _childrenTransformDirty, so parents have to be updated first in each pass.
 * Constraints rooted at the bone run right after its matrix is built, and the turn of an IK
 * chain's end follows, so that children compose with the final pose.
 */
#include "engine/dragonbones/runtime/armature/Bone.h"

#include "engine/dragonbones/runtime/armature/Armature.h"
#include "engine/dragonbones/runtime/armature/Constraint.h"
#include "engine/dragonbones/runtime/armature/Slot.h"
#include "engine/dragonbones/runtime/core/DragonBones.h"
#include "engine/dragonbones/runtime/model/ArmatureData.h"

namespace dragonBones {

namespace {

const std::string kEmpty;

// Setup transform, user offset and animation pose combined by the offset mode.
void combine(const Bone& bone, Transform& result) {
    // With x 10 in the setup, 5 in the offset and 2 in the pose, Additive gives 17, None 12 and
    // Override 5. Override drops the animation as well as the setup.
    switch (bone.offsetMode) {
        case OffsetMode::None: result.copyFrom(*bone.origin).add(bone.animationPose); break;
        case OffsetMode::Override: result.copyFrom(bone.offset); break;
        default: result.copyFrom(*bone.origin).add(bone.offset).add(bone.animationPose); break;
    }
}

// The flips of a bone's angles. A single flip mirrors the skew as pi - skew,
// which keeps the matrix an exact mirror for any skew.
void flipRotation(Transform& global, bool flipX, bool flipY) {
    // Two flips equal half a turn, so the skew stays. A single flip sends a rotation of 0.5 to
    // about 2.64 for x and to -0.5 for y.
    if (flipX && flipY) {
        global.rotation += Transform::PI;
    } else if (flipX) {
        global.rotation = Transform::PI - global.rotation;
        global.skew = Transform::PI - global.skew;
    } else if (flipY) {
        global.rotation = -global.rotation;
        global.skew = Transform::PI - global.skew;
    }
}

void flipRoot(Transform& global, bool flipX, bool flipY) {
    if (flipX) global.x = -global.x;
    if (flipY) global.y = -global.y;
    flipRotation(global, flipX, flipY);
}

} // namespace

void Bone::init(const BoneData* boneData, Armature* armature) {
    if (_boneData != nullptr || boneData == nullptr) return;
    _boneData = boneData;
    _armature = armature;
    // Points into the bone data instead of copying it, so the data must outlive the bone's use of
    // it.
    origin = &boneData->transform;
    _transformDirty = true;
    // The parent must already be in the armature: if the name is not found, the bone is treated as
    // a root.
    if (armature != nullptr && boneData->parent != nullptr) _parent = armature->getBone(boneData->parent->name);
}

const std::string& Bone::getName() const { return _boneData != nullptr ? _boneData->name : kEmpty; }

void Bone::setVisible(bool value) {
    if (_visible == value) return;
    _visible = value;
    if (_armature == nullptr) return;
    // Only slots directly on this bone are marked; child bones keep their own visibility.
    for (Slot* slot : _armature->getSlots()) {
        if (slot->getParent() == this) slot->_visibleDirty = true;
    }
}

bool Bone::contains(const Bone* value) const {
    if (value == nullptr || value == this) return false;
    for (const Bone* ancestor = value->_parent; ancestor != nullptr; ancestor = ancestor->_parent) {
        if (ancestor == this) return true;
    }
    return false;
}

void Bone::update(int cacheFrameIndex) {
    _cachedFrameIndex = cacheFrameIndex;
    // Reset on each pass, so children see true only if this bone was rebuilt in the same pass.
    _childrenTransformDirty = false;
    // Chain bones are rebuilt every time. Their target can move without marking them, and a
    // constraint turns the matrix in place: at weight 0.5 a gap of 1 radian would shrink to 0.5,
    // then 0.25, if the pose were not rebuilt first.
    const bool chain = !_constraints.empty() || _endOf != nullptr;
    if (!_transformDirty && !chain && (_parent == nullptr || !_parent->_childrenTransformDirty)) return;
    _transformDirty = false;
    _updateGlobalTransformMatrix();
    for (Constraint* constraint : _constraints) constraint->update();
    if (_endOf != nullptr) static_cast<IKConstraint*>(_endOf)->updateEnd();
    _childrenTransformDirty = true;
}

void Bone::updateByConstraint() {
    _transformDirty = true;
    update(-1);
}

void Bone::_updateGlobalTransformMatrix() {
    if (origin == nullptr || _armature == nullptr) return;
    const bool flipX = _armature->getFlipX();
    // True when exactly one of "flipped" and "y points up" holds: with y up an unflipped armature
    // is mirrored, and a flipped one is not.
    const bool flipY = _armature->getFlipY() == DragonBones::yDown;
    combine(*this, global);
    _globalDirty = false;
    const bool override = offsetMode == OffsetMode::Override;
    // An Override bone is composed as a root, in the armature's space.
    Bone* parent = override ? nullptr : _parent;
    if (parent == nullptr || _boneData == nullptr) {
        flipRoot(global, flipX, flipY);
        global.toMatrix(globalTransformMatrix);
        return;
    }
    const Matrix& parentMatrix = parent->globalTransformMatrix;
    if (_boneData->inheritScale) {
        // The product below adds the parent's angle, so it is taken out beforehand: a bone at 0.3
        // under a parent at 1.0 becomes -0.7 and ends at 0.3. A single flip reverses the sign in
        // the product, hence the additions.
        if (!_boneData->inheritRotation) {
            parent->updateGlobalTransform();
            const float parentRotation = parent->global.rotation;
            if (flipX && flipY) {
                global.rotation -= parentRotation + Transform::PI;
            } else if (flipX) {
                global.rotation += parentRotation + Transform::PI;
            } else if (flipY) {
                global.rotation += parentRotation;
            } else {
                global.rotation -= parentRotation;
            }
        }
        const float localX = global.x;
        const float localY = global.y;
        global.toMatrix(globalTransformMatrix);
        globalTransformMatrix.concat(parentMatrix);
        if (!_boneData->inheritTranslation) {
            globalTransformMatrix.tx = localX;
            globalTransformMatrix.ty = localY;
        }
        // global still holds local values while the matrix holds the result, so readers call
        // updateGlobalTransform() before using global.
        _globalDirty = true;
        return;
    }
    // The position goes through the whole parent matrix, scale included: under a parent scaled by
    // 2, x 10 lands 20 away while the bone's own scale stays as it was.
    if (_boneData->inheritTranslation) {
        const float x = global.x;
        const float y = global.y;
        global.x = parentMatrix.a * x + parentMatrix.c * y + parentMatrix.tx;
        global.y = parentMatrix.b * x + parentMatrix.d * y + parentMatrix.ty;
    } else {
        if (flipX) global.x = -global.x;
        if (flipY) global.y = -global.y;
    }
    if (_boneData->inheritRotation) {
        parent->updateGlobalTransform();
        float parentRotation = parent->global.rotation;
        if (parent->global.scaleX < 0.0f) parentRotation += Transform::PI;
        // A negative determinant means a mirrored parent, where angles run the other way: parent
        // 1.0 and bone 0.3 give 0.7, not 1.3. The half turn of skew mirrors the bone itself, for a
        // single armature flip or when the data inherits reflection.
        const bool mirrored = parentMatrix.a * parentMatrix.d - parentMatrix.b * parentMatrix.c < 0.0f;
        if (mirrored) {
            global.rotation = parentRotation - global.rotation;
            if (flipX != flipY || _boneData->inheritReflection) global.skew += Transform::PI;
        } else {
            global.rotation += parentRotation;
        }
    } else {
        flipRotation(global, flipX, flipY);
    }
    global.toMatrix(globalTransformMatrix);
}

void Bone::_onClear() {
    TransformObject::_onClear();
    offsetMode = OffsetMode::Additive;
    animationPose.identity();
    _transformDirty = false;
    _childrenTransformDirty = false;
    _hasConstraint = false;
    _visible = true;
    _cachedFrameIndex = -1;
    _blendLayer = 0;
    _blendLeftWeight = 1.0f;
    _blendLayerWeight = 0.0f;
    _blendDirty = false;
    _boneData = nullptr;
    _parent = nullptr;
    // Only the pointers are dropped; the armature owns the constraints and returns them itself.
    _constraints.clear();
    _endOf = nullptr;
}

} // namespace dragonBones
