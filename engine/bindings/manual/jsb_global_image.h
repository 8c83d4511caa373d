#pragma once

// Image loading and saving for scripts: the bodies of the `jsb` functions
// "loadImage" and "saveImageData", whose rows (and entries) are among the
// global script functions in jsb_global.cpp.
#include "engine/bindings/jswrapper/HelperMacros.h"
#include "engine/bindings/jswrapper/Value.h"

#include <string>

// Starts loading an image from a file, a base64 data address or (not yet on
// this host) an http(s) address; the callback gets the result on the main
// thread. False when the request was refused with a message.
bool jsb_global_load_image(const std::string& path, const se::Value& callback);

bool js_loadImage(se::State& s);
bool js_saveImageData(se::State& s);
SE_DECLARE_FUNC(js_loadImage);
SE_DECLARE_FUNC(js_saveImageData);
