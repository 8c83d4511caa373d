#pragma once

#include <string>

namespace dragonBones {
class DragonBonesData;
class TextureAtlasData;
} // namespace dragonBones

namespace dbtest {

// Every record of parsed data as text, one line each, in a fixed order
// (offsets included, the flat arrays left out); floats at 6 significant digits.
std::string dumpData(const dragonBones::DragonBonesData& data);
std::string dumpAtlas(const dragonBones::TextureAtlasData& atlas);

} // namespace dbtest
