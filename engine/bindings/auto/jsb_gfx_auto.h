#pragma once

// Script classes of the device layer in the namespace "gfx". Their script
// classes are found by native type: JSBClassRegistry::classOf<T>().
#include "engine/bindings/jswrapper/SeApi.h"

// Registration callback: creates "gfx" on the global object when absent and
// registers the classes, parents first.
bool register_all_gfx(se::Object* obj);
