#pragma once

// The Spine classes in the script namespace "spine": the runtime's own
// classes and the engine's adapters over it, installed by
// register_all_engine_spine in the module's fixed order (every parent before
// its children).
#include "engine/bindings/jswrapper/SeApi.h"

// Creates "spine" on the global object when absent and registers its 60
// classes. Two of them are "Skeleton": the display first, then the runtime's
// skeleton, which keeps the name; the display's class stays the parent of
// "SkeletonAnimation".
bool register_all_engine_spine(se::Object* obj);
