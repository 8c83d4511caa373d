#pragma once

#include "engine/dragonbones/runtime/core/BaseObject.h"

#include <string>

namespace dragonBones {

class ActionData;
class AnimationState;
class Armature;
class Bone;
class Slot;
class UserData;

// One event an armature raises, or one play action it queued. Events stay
// valid until the runtime's next update after their dispatch.
class EventObject : public BaseObject {
    BIND_CLASS_TYPE(EventObject)

public:
    static const char* const START;
    static const char* const LOOP_COMPLETE;
    static const char* const COMPLETE;
    static const char* const FADE_IN;
    static const char* const FADE_IN_COMPLETE;
    static const char* const FADE_OUT;
    static const char* const FADE_OUT_COMPLETE;
    static const char* const FRAME_EVENT;
    static const char* const SOUND_EVENT;

    // Type "frameEvent" or "soundEvent" by the action's kind, its name and
    // user data, and the armature's bone and slot the action names.
    static void actionDataToInstance(const ActionData* data, EventObject* instance, Armature* armature);

    // Key-frame time in seconds.
    float time = 0.0f;
    std::string type;
    std::string name;
    Armature* armature = nullptr;
    Bone* bone = nullptr;
    Slot* slot = nullptr;
    AnimationState* animationState = nullptr;
    const ActionData* actionData = nullptr;
    // The action's user data (not owned).
    UserData* data = nullptr;

    Armature* getArmature() const { return armature; }
    Bone* getBone() const { return bone; }
    Slot* getSlot() const { return slot; }
    AnimationState* getAnimationState() const { return animationState; }
    UserData* getData() const { return data; }

protected:
    void _onClear() override;
};

} // namespace dragonBones
