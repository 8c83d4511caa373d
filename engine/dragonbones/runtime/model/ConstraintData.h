#pragma once

#include "engine/dragonbones/runtime/core/BaseObject.h"
#include "engine/dragonbones/runtime/core/Constants.h"

#include <string>

namespace dragonBones {

class BoneData;

// A constraint's setup data. `root` is the bone whose update runs the
// constraint: the bone itself for one-bone IK, its parent for two bones.
class ConstraintData : public BaseObject {
public:
    int order = 0;
    std::string name;
    const BoneData* target = nullptr;
    const BoneData* root = nullptr;
    // The constrained bone (the chain's end).
    const BoneData* bone = nullptr;

    virtual ConstraintType getConstraintType() const = 0;

protected:
    void _onClear() override {
        order = 0;
        name.clear();
        target = nullptr;
        root = nullptr;
        bone = nullptr;
    }
};

class IKConstraintData : public ConstraintData {
    BIND_CLASS_TYPE(IKConstraintData)

public:
    // Stored, not used by the solver.
    bool scaleEnabled = false;
    bool bendPositive = true;
    float weight = 1.0f;

    ConstraintType getConstraintType() const override { return ConstraintType::IK; }

protected:
    void _onClear() override {
        ConstraintData::_onClear();
        scaleEnabled = false;
        bendPositive = true;
        weight = 1.0f;
    }
};

} // namespace dragonBones
