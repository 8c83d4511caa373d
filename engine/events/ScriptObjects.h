#pragma once

#include "engine/bindings/jswrapper/StartState.h"

namespace se {
class Object;
}

namespace engine {

// The script objects `jsb` and `__gl` of one engine start, each holding one
// reference. The global registration sets both at every start; they go with
// the start's state at the end of its clean-up. They live here, below the
// bindings, because the event dispatcher calls into `jsb`.
struct ScriptObjects final : se::StartState::Piece {
    ScriptObjects() = default;
    ~ScriptObjects() override;
    ScriptObjects(const ScriptObjects&) = delete;
    ScriptObjects& operator=(const ScriptObjects&) = delete;

    se::Object* jsb = nullptr;
    se::Object* gl = nullptr;
};

// The running start's objects; null outside a start and before the global
// registration.
se::Object* jsbObject();
se::Object* glObject();

} // namespace engine
