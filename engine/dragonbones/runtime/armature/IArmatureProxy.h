#pragma once

#include "engine/dragonbones/runtime/event/IEventDispatcher.h"

namespace dragonBones {

class Animation;
class Armature;

// An armature's display: told when the armature is set up, cleared, updated
// and rendered, and given the armature's events.
class IArmatureProxy : public IEventDispatcher {
public:
    ~IArmatureProxy() override = default;

    virtual void dbInit(Armature* armature) = 0;
    virtual void dbClear() = 0;
    virtual void dbUpdate() = 0;
    virtual void dbRender() = 0;
    virtual void dispose(bool disposeProxy = true) = 0;
    virtual Armature* getArmature() const = 0;
    virtual Animation* getAnimation() const = 0;
    // Where the display is drawn among the others; a clock renders its
    // armatures in this order.
    virtual unsigned int getRenderOrder() const = 0;
};

} // namespace dragonBones
