#pragma once

// The hand-written DragonBones bindings: members the generated classes lack
// (an armature's display, slots and bones, the data maps, a slot's display
// index and display, atlas parsing with a texture), the recycle hook that
// unbinds the script object of every runtime object the pool takes back, and
// the clean-up hook that returns every runtime object, destroys the factory
// and reports what is left.
#include "engine/bindings/manual/core/jsb_hand_body.h"

#include <functional>

namespace dragonBones {
class EventObject;
}

// Registration callback: runs after register_all_engine_dragonbones.
bool register_all_dragonbones_manual(se::Object* obj);

namespace dragonbones_bindings {

using jsb::ScriptFunction;

// The event function of a display: calls `fn` with the event's script object
// and the display's script object as this. `fn` is attached to the display's
// script object (or held in its hidden property `hiddenName` when scripts
// define no "jsb.registerNativeRef"), so it lives as long as that object;
// empty for no function or a display without script object.
std::function<void(dragonBones::EventObject*)> scriptEventFunction(void* display, const ScriptFunction& fn,
                                                                   const char* hiddenName);

// Constructor body of "EngineArmatureCacheDisplay": four arguments (armature
// name, armature key, atlas uuid, share flag); fewer are reported and nothing
// is read.
bool constructCacheDisplay(se::State& s, const jsb::Site& site);

// The shared factory and cache manager lose their script objects before they
// are destroyed, so scripts that kept them see "Invalid Native Object".
void destroyFactory();
void destroyCacheManager();

} // namespace dragonbones_bindings
