#pragma once

// The script class "WebView" in the object `jsb`.
#include "engine/bindings/jswrapper/SeApi.h"

// Registration callback: creates "jsb" on the global object when absent and
// registers "WebView".
bool register_all_webview(se::Object* obj);
