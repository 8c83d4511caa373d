#pragma once

// Hand-written additions to the "gfx" classes and the class "VertexFormatNative".
#include "engine/bindings/jswrapper/SeApi.h"

// Registration callback, run directly after register_all_gfx.
bool register_all_gfx_manual(se::Object* obj);
