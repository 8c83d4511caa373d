#pragma once

// Script classes of the middleware in the namespace "middleware".
#include "engine/bindings/jswrapper/SeApi.h"

// Registration callback: creates "middleware" on the global object when
// absent and registers "MiddlewareManager", then "Texture2D".
bool register_all_engine_editor_support(se::Object* obj);
