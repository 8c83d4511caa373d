#pragma once

#include "engine/foundation/Data.h"
#include "engine/foundation/math/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;
typedef struct FT_Bitmap_ FT_Bitmap;

namespace engine {

enum class PixelMode : int32_t {
    GrayAlpha8 = 0,
    Alpha8 = 1,
    RGB8 = 2,
    BGRA8 = 3,
    Invalid = 4,
};

// Bytes per pixel; 0 for Invalid and anything outside the table.
int32_t PixelModeSize(PixelMode mode);
int32_t PixelModeSize(int32_t mode);

// One rendered character: pixels, where to put them and how far to move on.
struct GlyphBitmap {
    int32_t width = 0;  // pixels, padding included
    int32_t height = 0; // pixels, padding included
    int32_t padding = 0;
    std::vector<uint8_t> data; // width x height x PixelModeSize(pixelMode), rows top first
    Rect rect;                 // relative to the pen on the baseline, y down
    int32_t xAdvance = 0;
    int32_t pixelMode = static_cast<int32_t>(PixelMode::Invalid);
};

// One FreeType library handle shared by every live font.
class FontFreeTypeLibrary {
public:
    FontFreeTypeLibrary();
    ~FontFreeTypeLibrary();
    FontFreeTypeLibrary(const FontFreeTypeLibrary&) = delete;
    FontFreeTypeLibrary& operator=(const FontFreeTypeLibrary&) = delete;

    FT_Library handle() const { return _library; }

private:
    FT_Library _library = nullptr;
};

// The pixels of a FreeType bitmap, row by row through its pitch, as tightly
// packed rows. Grey is kept; mono, 2-bit and 4-bit grey are converted to 8-bit
// coverage 0..255; LCD keeps its three bytes per pixel and BGRA its four.
// Vertical LCD and unknown modes are refused (false), so `data` always holds
// width x rows x PixelModeSize(mode) bytes.
bool copyGlyphPixels(FT_Library library, const FT_Bitmap& bitmap, std::vector<uint8_t>& data, int32_t& width,
                     int32_t& rows, PixelMode& mode);

// One font file at one pixel size. Everything but loadFont gives nothing
// until loadFont has succeeded.
class FontFreeType {
public:
    FontFreeType(const std::string& fontPath, float fontSize);
    virtual ~FontFreeType();
    FontFreeType(const FontFreeType&) = delete;
    FontFreeType& operator=(const FontFreeType&) = delete;

    bool loadFont();

    std::shared_ptr<GlyphBitmap> getGlyphBitmap(char32_t code, bool distanceField);
    // getGlyphBitmap of each character, in order. FreeType renders them one
    // after another; their distance fields are computed on several threads.
    std::vector<std::shared_ptr<GlyphBitmap>> getGlyphBitmaps(const std::u32string& codes, bool distanceField);
    int getKerning(char32_t left, char32_t right);
    // Entry i is the adjustment before character i (entry 0 is 0); null when
    // the face has no kerning data.
    std::unique_ptr<std::vector<int>> getKerningForText(const std::u32string& text);

    float getFontSize() const { return fontSize; }
    const std::string& getFontPath() const { return fontPath; }
    uint32_t getEncoding() const { return encoding; }
    const std::shared_ptr<FontFreeTypeLibrary>& getLibrary() const { return library; }

    // The library all live fonts share (null when none is alive).
    static std::shared_ptr<FontFreeTypeLibrary> sharedLibrary();

private:
    std::shared_ptr<GlyphBitmap> getPlainGlyph(char32_t code);
    struct FieldSource;
    bool loadFieldSource(char32_t code, FieldSource& source);
    bool loadGlyph(char32_t code);
    bool selectCharmap();
    bool setSize();

    std::shared_ptr<FontFreeTypeLibrary> library;
    float fontSize = 0.0f;
    std::string fontPath;
    Data fontData;
    FT_Face face = nullptr;
    uint32_t encoding = 0;
    int32_t dpi = 72;
};

} // namespace engine
