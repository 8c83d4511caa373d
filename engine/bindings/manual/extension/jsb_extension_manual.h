#pragma once

// The hot-update binding's hand-written bodies; the rows of
// jsb_extension_auto.cpp bind them, so their reports name the rows' file.
#include "engine/bindings/manual/core/jsb_binding_shape.h"

// "AssetsManager": the manifest's URL, the storage path and an optional
// version compare function.
bool js_extension_AssetsManagerEx_constructor(se::State& s, const jsb::Site& site);

namespace jsb::extension {

bool setVerifyCallback(se::State& s, const Site& site);
bool setEventCallback(se::State& s, const Site& site);
bool setVersionCompareHandle(se::State& s, const Site& site);
bool loadLocalManifest(se::State& s, const Site& site);
bool create(se::State& s, const Site& site);

} // namespace jsb::extension
