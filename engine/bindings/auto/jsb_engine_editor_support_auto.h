#pragma once

// Script classes of the middleware in the namespace "middleware".
#include "engine/bindings/jswrapper/SeApi.h"

extern se::Class* jsb_engine_editor_support_MiddlewareManager_class;
extern se::Object* jsb_engine_editor_support_MiddlewareManager_proto;
extern se::Class* jsb_engine_editor_support_Texture2D_class;
extern se::Object* jsb_engine_editor_support_Texture2D_proto;

bool js_register_engine_editor_support_MiddlewareManager(se::Object* obj);
bool js_register_engine_editor_support_Texture2D(se::Object* obj);

// Registration callback: creates "middleware" on the global object when
// absent and registers "MiddlewareManager", then "Texture2D".
bool register_all_engine_editor_support(se::Object* obj);
