#pragma once

#include "engine/dragonbones/runtime/core/BaseObject.h"
#include "engine/dragonbones/runtime/geom/Matrix.h"
#include "engine/dragonbones/runtime/geom/Transform.h"

namespace dragonBones {

class Armature;

// What bones and slots share: a global matrix, its decomposed global
// transform (recomputed lazily), a user offset and the setup transform.
class TransformObject : public BaseObject {
public:
    Matrix globalTransformMatrix;
    Transform global;
    Transform offset;
    // The setup transform (a bone's data's, a slot's display's); null while unset.
    const Transform* origin = nullptr;
    void* userData = nullptr;

    Matrix* getGlobalTransformMatrix() { return &globalTransformMatrix; }
    Transform* getGlobal() { return &global; }
    Transform* getOffset() { return &offset; }
    const Transform* getOrigin() const { return origin; }
    Armature* getArmature() const { return _armature; }
    // Recomputes the global transform from the matrix when marked out of
    // date, and clears the mark.
    void updateGlobalTransform() {
        if (!_globalDirty) return;
        _globalDirty = false;
        global.fromMatrix(globalTransformMatrix);
    }

    bool _globalDirty = false;
    Armature* _armature = nullptr;

protected:
    void _onClear() override {
        globalTransformMatrix.identity();
        global.identity();
        offset.identity();
        origin = nullptr;
        userData = nullptr;
        _globalDirty = false;
        _armature = nullptr;
    }
    std::size_t _getMembers(void** members, std::size_t capacity) override {
        if (capacity < 3) return 0;
        members[0] = &globalTransformMatrix;
        members[1] = &global;
        members[2] = &offset;
        return 3;
    }
};

} // namespace dragonBones
