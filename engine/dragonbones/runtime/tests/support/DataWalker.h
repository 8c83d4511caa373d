#pragma once

#include <string>

namespace dragonBones {
class DragonBonesData;
}

namespace dbtest {

// Reads every mesh, weight and timeline record of parsed data the way the
// engine's slot and the animation timelines read them, each index tested
// against its own array (the arrays share one block, so a sanitizer would
// not see a read that strays into the next one). Returns what strayed first,
// or "" when every read stayed inside.
std::string walkData(const dragonBones::DragonBonesData& data);

} // namespace dbtest
