#pragma once
// Script values from the hot-update types.
#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/hotupdate/Manifest.h"

// A fresh plain object {md5, path, compressed, size, downloadState}.
bool ManifestAsset_to_seval(const engine::extension::ManifestAsset& v, se::Value* ret);
