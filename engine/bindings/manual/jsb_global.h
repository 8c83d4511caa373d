#pragma once

// The global script functions with the objects `jsb` and `__gl`, among them
// "require" and "requireModule" over the script loader
// (jsb_global_loader.h).
#include "engine/events/ScriptObjects.h"

namespace se {
class Object;
}

namespace engine {
class ThreadPool;
}

// Registration callback: `jsb`, `__gl`, the global script functions and
// "performance.now".
bool jsb_register_global_variables(se::Object* global);

// The pool of three threads that decodes images for scripts; null from the
// start of a clean-up to the next registration.
engine::ThreadPool* jsb_get_image_thread_pool();
