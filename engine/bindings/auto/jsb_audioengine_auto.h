#pragma once

// Script classes of the audio engine in the object `jsb`.
#include "engine/bindings/jswrapper/SeApi.h"

// Registration callback: creates "jsb" on the global object when absent and
// registers "AudioProfile", then "AudioEngine".
bool register_all_audioengine(se::Object* obj);
