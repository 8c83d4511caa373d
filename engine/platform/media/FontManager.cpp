/*
 * Answers questions about installed font families through fontconfig and adds font files at run
 * time. Lookups and registration both use fontconfig's current configuration, so a family
 * registered here shows up in later lookups. Registration tries the bytes in FreeType first, then
 * gives fontconfig the path, then tells the shared Pango map.
 */
#include "engine/platform/media/FontManager.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>

namespace engine::platform {

namespace {

// FreeType's own texts for its error codes (its error-string function is
// compiled out in distribution builds), from its list of errors.
struct FreeTypeError {
    int code;
    const char* text;
};
// clang-format off
#undef FTERRORS_H_
// With these macros set, including the error header again expands its list into this array. The
// lookup stops at the null text, not at code 0, because 0 is itself a listed code.
#define FT_ERROR_START_LIST const FreeTypeError kFreeTypeErrors[] = {
#define FT_ERRORDEF(e, v, s) {v, s},
#define FT_ERROR_END_LIST {0, nullptr}};
#include FT_ERRORS_H
// clang-format on

const char* freeTypeErrorText(FT_Error error) {
    for (const FreeTypeError* e = kFreeTypeErrors; e->text != nullptr; ++e) {
        if (e->code == error) return e->text;
    }
    return "unknown error";
}

// Takes only the first family name of each font, so the result can hold duplicates. The caller
// still owns the pattern.
std::vector<std::string> listFamilies(FcPattern* pattern) {
    std::vector<std::string> names;
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    if (set == nullptr) return names;
    for (int i = 0; i < set->nfont; ++i) {
        FcChar8* family = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family != nullptr) {
            // The string belongs to the set, so it is copied before the set is destroyed.
            names.emplace_back(reinterpret_cast<const char*>(family));
        }
    }
    FcFontSetDestroy(set);
    return names;
}

} // namespace

std::vector<std::string> FontManager::familyNames() {
    // An empty pattern matches every font.
    FcPattern* all = FcPatternCreate();
    std::vector<std::string> names = listFamilies(all);
    FcPatternDestroy(all);
    std::sort(names.begin(), names.end());
    // unique drops only adjacent repeats, hence the sort before it.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

bool FontManager::hasFamily(const std::string& family) {
    if (family.empty()) return false;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    const std::vector<std::string> found = listFamilies(pattern);
    FcPatternDestroy(pattern);
    // fontconfig compares families ignoring case and blanks; a name must be
    // exact to count.
    return std::find(found.begin(), found.end(), family) != found.end();
}

bool FontManager::registerFontFile(const std::string& path, const unsigned char* bytes, size_t size,
                                   std::string* error) {
    FT_Library library = nullptr;
    FT_Error ftError = FT_Init_FreeType(&library);
    if (ftError == 0) {
        FT_Face face = nullptr;
        // Opens face 0 only to test the bytes; fontconfig reads the file at the path itself, so
        // both must hold the same font.
        ftError = FT_New_Memory_Face(library, bytes, static_cast<FT_Long>(size), 0, &face);
        if (face != nullptr) FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    if (ftError != 0) {
        if (error) *error = freeTypeErrorText(ftError);
        return false;
    }
    if (!FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str()))) {
        if (error) *error = "fontconfig could not add the file";
        return false;
    }
    // Pango caches font lookups; without this call the map could go on answering from before the
    // file was added.
    pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(fontMap()));
    return true;
}

PangoFontMap* FontManager::fontMap() {
    // One map for the process, kept to its end like the fonts it caches.
    static PangoFontMap* map = pango_cairo_font_map_new();
    return map;
}

} // namespace engine::platform
