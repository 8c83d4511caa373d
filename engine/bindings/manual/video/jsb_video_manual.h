#pragma once

// The video player's hand-written bodies; the rows of jsb_video_auto.cpp
// bind them, so their reports name the rows' file.
#include "engine/bindings/manual/core/jsb_binding_shape.h"

bool js_video_VideoPlayer_constructor(se::State& s);
bool js_video_VideoPlayer_finalize(se::State& s);
bool js_video_VideoPlayer_destroy(se::State& s);

namespace jsb::video {

bool addEventListener(se::State& s, const Site& site);

} // namespace jsb::video
