#pragma once

#include "engine/dragonbones/runtime/armature/TransformObject.h"
#include "engine/dragonbones/runtime/core/Constants.h"

#include <string>
#include <vector>

namespace dragonBones {

class BoneData;
class Constraint;

// One bone of an armature: setup transform, user offset and animation pose
// make its global matrix, composed with its parent's by the inherit flags.
class Bone : public TransformObject {
    BIND_CLASS_TYPE(Bone)

public:
    OffsetMode offsetMode = OffsetMode::Additive;
    // Written by the animation each update.
    Transform animationPose;

    // Ignored when the bone already has data.
    void init(const BoneData* boneData, Armature* armature);
    // Recomputes the matrix when it or its parent changed (always for bones
    // in an IK chain); cacheFrameIndex is kept for the caller's frame cache.
    void update(int cacheFrameIndex);
    void updateByConstraint();
    // Recomputed at the next update.
    void invalidUpdate() { _transformDirty = true; }
    // True when `value` lies below this bone (false for itself and null).
    bool contains(const Bone* value) const;

    int getOffsetMode() const { return static_cast<int>(offsetMode); }
    // Stored unchecked; an unknown mode composes as Additive.
    void setOffsetMode(int value) { offsetMode = static_cast<OffsetMode>(value); }
    bool getVisible() const { return _visible; }
    void setVisible(bool value);
    const BoneData* getBoneData() const { return _boneData; }
    const std::string& getName() const;
    Bone* getParent() const { return _parent; }

    // Set up by the armature while it builds and updates.
    bool _transformDirty = false;
    bool _childrenTransformDirty = false;
    bool _hasConstraint = false;
    bool _visible = true;
    int _cachedFrameIndex = -1;
    // Blending of the animation states of one update.
    int _blendLayer = 0;
    float _blendLeftWeight = 1.0f;
    float _blendLayerWeight = 0.0f;
    bool _blendDirty = false;
    const BoneData* _boneData = nullptr;
    Bone* _parent = nullptr;
    // Constraints this bone runs (it is their root) and the two-bone IK that
    // turns it as the chain's end.
    std::vector<Constraint*> _constraints;
    Constraint* _endOf = nullptr;

    void _updateGlobalTransformMatrix();

protected:
    void _onClear() override;
};

} // namespace dragonBones
