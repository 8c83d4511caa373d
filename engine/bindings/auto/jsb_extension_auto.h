#pragma once

// The hot-update classes "AssetsManager", "EventAssetsManager" and
// "Manifest" on the object `jsb`.
#include "engine/bindings/jswrapper/SeApi.h"

// Registration callback: creates "jsb" on the global object when absent and
// registers the three classes.
bool register_all_extension(se::Object* obj);
