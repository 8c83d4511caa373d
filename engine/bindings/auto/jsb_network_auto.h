#pragma once

// The script class "Downloader" on the object `jsb`: constructor, finalizer
// and "setOnTaskProgress"; its other methods are hand-written
// (jsb_network_manual.h).
#include "engine/bindings/jswrapper/SeApi.h"

// Registration callback: creates "jsb" on the global object when absent and
// registers the class.
bool register_all_network(se::Object* obj);
