#pragma once

// Script class of the video player in the object `jsb`.
#include "engine/bindings/jswrapper/SeApi.h"

// Registration callback: creates "jsb" on the global object when absent and
// registers "VideoPlayer".
bool register_all_video(se::Object* obj);
