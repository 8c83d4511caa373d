/*
 * Loads font files for scripts and finds out which family each one added by comparing the
 * platform's family list before and after registration. The result is recorded only when every
 * step has succeeded, so a failed load can be tried again.
 */
#include "engine/canvas/FontLoading.h"

#include "engine/canvas/CanvasPatterns.h"
#include "engine/foundation/Data.h"
#include "engine/host/FileUtils.h"
#include "engine/platform/media/FontManager.h"

#include <cstdio>

namespace engine {

namespace {

std::unordered_map<std::string, std::string> registeredFontFamilies;

} // namespace

const std::unordered_map<std::string, std::string>& getRegisteredFontFamilies() { return registeredFontFamilies; }

std::vector<std::string> collectFontFamilyNames() {
    std::vector<std::string> names;
    for (std::string& name : platform::FontManager::familyNames()) {
        if (name.size() < 256) names.push_back(std::move(name));
    }
    return names;
}

// Returns the first name in after that before lacks: {A, B} against {A, B, C} gives C. A list that
// has not grown gives "". If it grew only by a repeated name, as {A} to {A, A}, the last entry is
// returned.
std::string findNewFontFamily(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    if (after.size() <= before.size() || after.empty()) return std::string();
    if (before.empty()) return after.front();
    std::string result;
    bool chosen = false;
    for (const std::string& name : after) {
        bool known = false;
        for (const std::string& old : before) {
            if (old == name) {
                known = true;
                break;
            }
        }
        if (!known) return name;
        if (!chosen) {
            result = after.back();
            chosen = true;
        }
    }
    return result;
}

std::optional<std::string> loadFontFamily(const std::string& family, const std::string& source) {
    const auto known = registeredFontFamilies.find(family);
    // The source is not compared, so a second load under the same family keeps the first font.
    if (known != registeredFontFamilies.end()) return known->second;

    const std::string path = fontPathFromSource(source);
    const std::string fullPath = path.empty() ? std::string() : FileUtils::getInstance()->fullPathForFilename(path);
    if (fullPath.empty()) {
        std::fprintf(stderr, "Font (%s) doesn't exist!", path.c_str());
        return std::nullopt;
    }
    const Data data = FileUtils::getInstance()->getDataFromFile(fullPath);
    if (data.isNull()) {
        std::fprintf(stderr, "load font (%s) failed!", source.c_str());
        return std::nullopt;
    }
    // Has to be taken before the registration, or the new family would already be in it.
    const std::vector<std::string> before = collectFontFamilyNames();
    std::string error;
    if (!platform::FontManager::registerFontFile(fullPath, data.getBytes(), static_cast<size_t>(data.getSize()),
                                                 &error)) {
        std::fprintf(stderr, "Failed to load font: %s", error.c_str());
        return std::nullopt;
    }
    const std::string name = findNewFontFamily(before, collectFontFamilyNames());
    // The font was registered but added no name to the list, so nothing is recorded.
    if (name.empty()) return std::nullopt;
    registeredFontFamilies.emplace(family, name);
    return name;
}

} // namespace engine
