#pragma once

#include "engine/dragonbones/runtime/core/BaseObject.h"

namespace dragonBones {

class Armature;
class Bone;
class ConstraintData;

// A constraint on bones of an armature; its root runs it on update.
class Constraint : public BaseObject {
public:
    virtual void init(const ConstraintData* constraintData, Armature* armature) = 0;
    virtual void update() = 0;
    virtual void invalidUpdate() = 0;

    const ConstraintData* getConstraintData() const { return _constraintData; }
    Bone* getTarget() const { return _target; }
    Bone* getRoot() const { return _root; }
    Bone* getBone() const { return _bone; }

    const ConstraintData* _constraintData = nullptr;
    Armature* _armature = nullptr;
    Bone* _target = nullptr;
    Bone* _root = nullptr;
    Bone* _bone = nullptr;

protected:
    void _onClear() override {
        _constraintData = nullptr;
        _armature = nullptr;
        _target = nullptr;
        _root = nullptr;
        _bone = nullptr;
    }
};

// Turns one bone toward its target, or solves a two-bone chain (root the
// bone's parent) so its end reaches the target; blended by weight.
class IKConstraint : public Constraint {
    BIND_CLASS_TYPE(IKConstraint)

public:
    bool bendPositive = true;
    float weight = 1.0f;

    void init(const ConstraintData* constraintData, Armature* armature) override;
    // Run by the root after its own matrix; turns the root.
    void update() override;
    // Run by the chain's end after its own matrix; turns the end.
    void updateEnd();
    void invalidUpdate() override;

protected:
    void _onClear() override;

private:
    bool _endPending = false;
};

} // namespace dragonBones
