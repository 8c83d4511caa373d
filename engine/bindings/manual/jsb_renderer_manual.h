#pragma once

// Hand-written additions to the "renderer" classes: the stage registry,
// effect properties and initialisation, node proxies of lights and cameras,
// and the vectors of cameras and views.
#include "engine/bindings/jswrapper/SeApi.h"

// Adds them to the classes that register_all_renderer made (it must have
// run first); creates "renderer" when it is missing.
bool register_all_renderer_manual(se::Object* obj);
