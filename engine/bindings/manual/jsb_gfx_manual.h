#pragma once

// Hand-written additions to the "gfx" classes and the class "VertexFormatNative".
#include "engine/bindings/jswrapper/SeApi.h"

extern se::Class* jsb_gfx_VertexFormat_class;
extern se::Object* jsb_gfx_VertexFormat_proto;

bool js_register_gfx_VertexFormat(se::Object* obj);

// Registration callback, run directly after register_all_gfx.
bool register_all_gfx_manual(se::Object* obj);
