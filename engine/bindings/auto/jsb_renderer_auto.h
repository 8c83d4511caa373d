#pragma once

// Script classes of the renderer in the namespace "renderer": effects, node
// proxies, pools, views, cameras and renderers.
#include "engine/bindings/jswrapper/SeApi.h"

// Creates "renderer" on the global object when absent (or when it is not an
// object) and registers, in order, "ProgramLib", "EffectBase", "EffectNative",
// "EffectVariant", "AssemblerBase", "MemPool", "NodeProxy", "Base", "View",
// "Camera" and "ForwardRenderer". The module's full registration calls it
// first, before the classes that derive from these.
bool register_renderer_effects_nodes_renderers(se::Object* obj);
