/*
 * Gives up the start's references when its state ends and hands out its two objects; both lookups
 * yield null, not a failure, when no start runs.
 */
#include "engine/events/ScriptObjects.h"

#include "engine/bindings/jswrapper/Object.h"

namespace engine {

ScriptObjects::~ScriptObjects() {
    if (jsb != nullptr) jsb->decRef();
    if (gl != nullptr) gl->decRef();
}

se::Object* jsbObject() {
    ScriptObjects* objects = se::StartState::piece<ScriptObjects>();
    return objects != nullptr ? objects->jsb : nullptr;
}

se::Object* glObject() {
    ScriptObjects* objects = se::StartState::piece<ScriptObjects>();
    return objects != nullptr ? objects->gl : nullptr;
}

} // namespace engine
