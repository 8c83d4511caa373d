#pragma once

// The DragonBones classes in the script namespace "dragonBones": the
// runtime's own classes and the engine's adapters over it, installed by
// register_all_engine_dragonbones in the module's fixed order (every parent
// before its children).
#include "engine/bindings/jswrapper/SeApi.h"

// Creates "dragonBones" on the global object when absent and registers its 30
// classes on it.
bool register_all_engine_dragonbones(se::Object* obj);
