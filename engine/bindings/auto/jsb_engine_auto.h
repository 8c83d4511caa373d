#pragma once
// The "engine" module's classes on `jsb`: "CanvasGradient", "LabelRenderer",
// "CanvasRenderingContext2D", "Device", "PlistParser" and "FileUtils".
#include "engine/bindings/jswrapper/SeApi.h"

// Registration callback: creates "jsb" on the global object when absent and
// installs the six classes on it; always succeeds.
bool register_all_engine(se::Object* global);
