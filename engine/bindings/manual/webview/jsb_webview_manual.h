#pragma once

// The web view's hand-written bodies; the rows of jsb_webview_auto.cpp bind
// them, so their reports name the rows' file.
#include "engine/bindings/manual/core/jsb_binding_shape.h"

bool js_webview_WebView_constructor(se::State& s);
bool js_webview_WebView_finalize(se::State& s);
bool js_webview_WebView_destroy(se::State& s);

namespace jsb::webview {

// A function argument becomes the callback; anything else removes it.
bool setOnShouldStartLoading(se::State& s, const Site& site);
bool setOnDidFinishLoading(se::State& s, const Site& site);
bool setOnDidFailLoading(se::State& s, const Site& site);
bool setOnJSCallback(se::State& s, const Site& site);

} // namespace jsb::webview
