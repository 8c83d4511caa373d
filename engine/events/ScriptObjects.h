#pragma once

namespace se {
class Object;
}

namespace engine {

// The script objects `jsb` and `__gl`, each holding one reference. The global
// registration sets both at every script-engine start and its after-clean-up
// hook releases them, so they are null from a clean-up to the next start.
// They live here, below the bindings, because the event dispatcher calls
// into `jsb`.
extern se::Object* jsbObject;
extern se::Object* glObject;

} // namespace engine
