#pragma once
// The hand-written members of the "engine" module (sys.localStorage and the
// additions to the generated engine classes), registered after them.

#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/foundation/Value.h"
#include "engine/host/FileUtils.h"

#include <cstdint>
#include <string>

// Registration callback; always succeeds.
bool register_all_engine_manual(se::Object* global);

// Pieces the rows of jsb_engine_auto.cpp bind.
namespace jsb {

// "LabelRenderer" gets the scripts' class-extension function as "extend".
void extendLabelRenderer();

// "FileUtils.setDelegate": the given layer replaces the current one. The
// current layer's own object and objects of other classes are refused; the
// script object of a replaced layer is cut off from it before it is
// destroyed.
bool setFileUtilsDelegate(se::State& s, const Site& site);

// The text's bytes as a property list, the size clamped to them; a negative
// size reads nothing.
engine::ValueMap valueMapFromData(engine::FileUtils* files, const std::string& text, int32_t size);

} // namespace jsb
