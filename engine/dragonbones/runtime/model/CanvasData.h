#pragma once

#include "engine/dragonbones/runtime/core/BaseObject.h"
#include "engine/dragonbones/runtime/geom/Rectangle.h"

namespace dragonBones {

// The stage an armature was designed on.
class CanvasData : public BaseObject {
    BIND_CLASS_TYPE(CanvasData)

public:
    bool hasBackground = false;
    int color = 0;
    Rectangle aabb;

protected:
    void _onClear() override {
        hasBackground = false;
        color = 0;
        aabb.clear();
    }
};

} // namespace dragonBones
