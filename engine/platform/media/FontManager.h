#pragma once

// The process's fonts: the families fontconfig lists, fonts registered while
// running, and the pango font map that canvas text is laid out with. Engine
// thread only.
#include <cstddef>
#include <string>
#include <vector>

typedef struct _PangoFontMap PangoFontMap;

namespace engine::platform {

class FontManager {
public:
    // Family names fontconfig lists for this process, sorted and without
    // repeats (a family with several faces appears once).
    static std::vector<std::string> familyNames();

    // Whether fontconfig lists a face of exactly this family. Matching is
    // never asked: it always substitutes something.
    static bool hasFamily(const std::string& family);

    // Registers the font file at `path` (whose bytes were read as `bytes`)
    // for this process and tells the font map. Bytes that are no font give
    // false and FreeType's error text; nothing is registered then.
    static bool registerFontFile(const std::string& path, const unsigned char* bytes, size_t size, std::string* error);

    // The font map canvas layouts use; it sees fonts registered above.
    static PangoFontMap* fontMap();
};

} // namespace engine::platform
