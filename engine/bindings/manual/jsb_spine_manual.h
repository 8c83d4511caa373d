#pragma once

// The hand-written Spine functions on the namespace "spine" ("initSkeletonData",
// "retainSkeletonData", "disposeSkeletonData", "initSkeletonRenderer") and
// the runtime's dispose callback, which unbinds the script object of every
// runtime object before the runtime frees it.
#include "engine/bindings/jswrapper/SeApi.h"

// Registration callback: runs after register_all_engine_spine.
bool register_all_spine_manual(se::Object* obj);
