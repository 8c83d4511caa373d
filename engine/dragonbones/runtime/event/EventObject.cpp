/*
 * Turns an action record into an event for a particular armature, and empties events for reuse by
 * the pool.
 */
#include "engine/dragonbones/runtime/event/EventObject.h"

#include "engine/dragonbones/runtime/armature/Armature.h"
#include "engine/dragonbones/runtime/model/ArmatureData.h"
#include "engine/dragonbones/runtime/model/UserData.h"

namespace dragonBones {

const char* const EventObject::START = "start";
const char* const EventObject::LOOP_COMPLETE = "loopComplete";
const char* const EventObject::COMPLETE = "complete";
const char* const EventObject::FADE_IN = "fadeIn";
const char* const EventObject::FADE_IN_COMPLETE = "fadeInComplete";
const char* const EventObject::FADE_OUT = "fadeOut";
const char* const EventObject::FADE_OUT_COMPLETE = "fadeOutComplete";
const char* const EventObject::FRAME_EVENT = "frameEvent";
const char* const EventObject::SOUND_EVENT = "soundEvent";

void EventObject::actionDataToInstance(const ActionData* data, EventObject* instance, Armature* armature) {
    if (data == nullptr || instance == nullptr) return;
    // Everything but Sound becomes a frame event, Play included; the factory clears the type again
    // for the play actions it queues.
    instance->type = data->type == ActionType::Sound ? SOUND_EVENT : FRAME_EVENT;
    instance->name = data->name;
    instance->armature = armature;
    instance->actionData = data;
    instance->data = data->data;
    instance->bone = nullptr;
    instance->slot = nullptr;
    if (armature == nullptr) return;
    // The action refers to bone and slot data, which armatures share, so the armature's own bone
    // and slot are looked up by name.
    if (data->bone != nullptr) instance->bone = armature->getBone(data->bone->name);
    if (data->slot != nullptr) instance->slot = armature->getSlot(data->slot->name);
}

// Also run by the constructor and destructor through BIND_CLASS_TYPE. The pointers are dropped
// without returning what they point to, because an event owns none of it.
void EventObject::_onClear() {
    time = 0.0f;
    type.clear();
    name.clear();
    armature = nullptr;
    bone = nullptr;
    slot = nullptr;
    animationState = nullptr;
    actionData = nullptr;
    data = nullptr;
}

} // namespace dragonBones
