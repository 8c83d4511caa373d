#pragma once
// The hand-written members of the "engine" module (sys.localStorage and the
// additions to the generated engine classes), registered after them.

namespace se {
class Object;
}

// Registration callback; always succeeds.
bool register_all_engine_manual(se::Object* global);
