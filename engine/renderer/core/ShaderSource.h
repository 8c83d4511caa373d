#pragma once

// The text steps that turn a shader template into the source of one program:
// the "#define" block, integer defines written into the text, and
// "#pragma for ... #pragma endFor" loops unrolled.
#include "engine/foundation/Value.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace engine {
namespace renderer {

// Define maps in increasing priority: a later map's value of a name wins.
using DefineMap = std::map<std::string, Value>;
using DefineMaps = std::vector<const DefineMap*>;

// One "#define NAME VALUE" line per name (maps from last to first, each in
// ascending name order; booleans as 1 or 0), then an empty line.
std::string definesBlock(const DefineMaps& maps);

// Every occurrence (also inside longer identifiers) of the name of each
// integer define, in ascending name order, replaced by its value.
std::string substituteIntegerDefines(const std::string& source, const DefineMaps& maps);

// A loop whose unrolled text would pass this size is dropped (and logged).
constexpr size_t kMaxUnrolledLoopBytes = 1u << 20;

// Replaces each "#pragma for VAR in range(BEGIN, END) BODY #pragma endFor"
// (left to right, no overlap, shortest body, found in the original text) by
// BODY repeated for VAR = BEGIN .. END-1 with every "{VAR}" written as the
// number.
std::string unrollLoops(const std::string& source);

} // namespace renderer
} // namespace engine
