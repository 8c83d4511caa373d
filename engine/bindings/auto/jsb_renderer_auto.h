#pragma once

// Script classes of the renderer in the namespace "renderer": effects, node
// proxies, pools, views, cameras, lights, scenes, renderers, render data,
// the render flow and the assemblers.
#include "engine/bindings/jswrapper/SeApi.h"

// Creates "renderer" on the global object when absent (or when it is not an
// object) and registers its classes in the module's fixed order, every
// parent before its children.
bool register_all_renderer(se::Object* obj);
