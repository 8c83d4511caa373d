#pragma once

// The audio engine's hand-written bodies; the rows of jsb_audioengine_auto.cpp
// bind them, so their reports name the rows' file.
#include "engine/bindings/manual/core/jsb_binding_shape.h"

// "AudioProfile": the finalizer deletes only profiles the script constructor
// made, never one the engine owns.
bool js_audioengine_AudioProfile_constructor(se::State& s);
bool js_audioengine_AudioProfile_finalize(se::State& s);

namespace jsb::audioengine {

// Makes the running start's sounds a piece of the start, and unbinds the
// script object of a profile the engine deletes.
void beginStart();

bool preload(se::State& s, const Site& site);
bool setFinishCallback(se::State& s, const Site& site);
bool getProfile(se::State& s, const Site& site);

} // namespace jsb::audioengine
