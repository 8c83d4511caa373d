#pragma once

#include "engine/text/FontAtlas.h"
#include "engine/text/FontFreeType.h"
#include "engine/text/LabelRecords.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace engine {

// A font and its glyph atlas for one font file, pixel size and mode, shared
// by every label layout that asks for the same three. It keeps nothing of
// the label that made it.
class TTFLabelAtals {
public:
    TTFLabelAtals(const std::string& fontPath, float fontSize, bool useSDF);

    bool init();

    const std::string& getFontPath() const { return fontPath; }
    float getFontSize() const { return fontSize; }
    bool isSDF() const { return useSDF; }
    FontAtlas* getFontAtlas() const { return fontAtlas.get(); }
    FontFreeType* getTTF() const { return font.get(); }

private:
    std::string fontPath;
    float fontSize;
    bool useSDF;
    std::shared_ptr<FontAtlas> fontAtlas;
    std::shared_ptr<FontFreeType> font;
};

// Process-wide; never destroyed. Holds bundles weakly: a bundle dies with the
// last layout that uses it.
class TTFLabelAtlasCache {
public:
    static TTFLabelAtlasCache* getInstance();

    // The bundle for this font, size (truncated to whole pixels) and mode
    // (distance fields for an outline or bold text); null when the size is not
    // 1 to 2,048 pixels or the font cannot be loaded.
    std::shared_ptr<TTFLabelAtals> load(const std::string& fontPath, float fontSize, const LabelLayoutInfo* info);

    // "s:SIZE/sdf:0|1/p:ABSOLUTE-PATH", the whole path.
    static std::string makeKey(int32_t size, bool useSDF, const std::string& fullPath);
    // Entries kept, live or expired.
    size_t entryCount() const { return cache.size(); }

private:
    TTFLabelAtlasCache();
    std::unordered_map<std::string, std::weak_ptr<TTFLabelAtals>> cache;
};

// Atlas sizes a label may render at: above this hardly a glyph fits a frame.
constexpr float kMaxLabelAtlasFontSize = 2048.0f;

} // namespace engine
