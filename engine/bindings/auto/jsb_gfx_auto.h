#pragma once

// Script classes of the device layer in the namespace "gfx".
#include "engine/bindings/jswrapper/SeApi.h"

// The classes and prototypes kept by the registration, read by the
// hand-written gfx bindings.
extern se::Class* jsb_gfx_GraphicsHandle_class;
extern se::Object* jsb_gfx_GraphicsHandle_proto;
extern se::Class* jsb_gfx_RenderTarget_class;
extern se::Object* jsb_gfx_RenderTarget_proto;
extern se::Class* jsb_gfx_RenderBuffer_class;
extern se::Object* jsb_gfx_RenderBuffer_proto;
extern se::Class* jsb_gfx_VertexBuffer_class;
extern se::Object* jsb_gfx_VertexBuffer_proto;
extern se::Class* jsb_gfx_DeviceGraphics_class;
extern se::Object* jsb_gfx_DeviceGraphics_proto;
extern se::Class* jsb_gfx_Texture_class;
extern se::Object* jsb_gfx_Texture_proto;
extern se::Class* jsb_gfx_Program_class;
extern se::Object* jsb_gfx_Program_proto;
extern se::Class* jsb_gfx_Texture2D_class;
extern se::Object* jsb_gfx_Texture2D_proto;
extern se::Class* jsb_gfx_IndexBuffer_class;
extern se::Object* jsb_gfx_IndexBuffer_proto;
extern se::Class* jsb_gfx_FrameBuffer_class;
extern se::Object* jsb_gfx_FrameBuffer_proto;

bool js_register_gfx_GraphicsHandle(se::Object* obj);
bool js_register_gfx_RenderTarget(se::Object* obj);
bool js_register_gfx_RenderBuffer(se::Object* obj);
bool js_register_gfx_VertexBuffer(se::Object* obj);
bool js_register_gfx_DeviceGraphics(se::Object* obj);
bool js_register_gfx_Texture(se::Object* obj);
bool js_register_gfx_Program(se::Object* obj);
bool js_register_gfx_Texture2D(se::Object* obj);
bool js_register_gfx_IndexBuffer(se::Object* obj);
bool js_register_gfx_FrameBuffer(se::Object* obj);

// Registration callback: creates "gfx" on the global object when absent and
// registers the classes, parents first.
bool register_all_gfx(se::Object* obj);
