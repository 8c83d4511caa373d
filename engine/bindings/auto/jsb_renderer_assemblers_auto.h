#pragma once

// The assembler classes of the "renderer" namespace, one registration per
// class; register_all_renderer calls each in its place of the module's order
// (after the class's parent).
#include "engine/bindings/jswrapper/SeApi.h"

bool js_register_renderer_CustomAssembler(se::Object* ns);
bool js_register_renderer_AssemblerSprite(se::Object* ns);
bool js_register_renderer_SimpleSprite2D(se::Object* ns);
bool js_register_renderer_MaskAssembler(se::Object* ns);
bool js_register_renderer_TiledMapAssembler(se::Object* ns);
bool js_register_renderer_SlicedSprite2D(se::Object* ns);
bool js_register_renderer_MeshAssembler(se::Object* ns);
bool js_register_renderer_SimpleSprite3D(se::Object* ns);
bool js_register_renderer_SlicedSprite3D(se::Object* ns);
bool js_register_renderer_Particle3DAssembler(se::Object* ns);
