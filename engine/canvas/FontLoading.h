#pragma once

// Fonts that scripts load for the canvas with jsb.loadFont, and the record of
// the family names they were registered under.
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

// Script family name -> the family name the platform lists the font under.
// Filled by successful loads only, never cleared (not even by a script
// restart). Engine thread only.
const std::unordered_map<std::string, std::string>& getRegisteredFontFamilies();

// The platform's family names; names of 256 UTF-8 bytes or more are left out.
std::vector<std::string> collectFontFamilyNames();

// The name a registration added to the family list, or "".
std::string findNewFontFamily(const std::vector<std::string>& before, const std::vector<std::string>& after);

// jsb.loadFont(family, source) after its argument checks: the platform family
// name, or nothing for null. A family already loaded answers without reading
// anything. Failures write their message to standard error.
std::optional<std::string> loadFontFamily(const std::string& family, const std::string& source);

} // namespace engine
