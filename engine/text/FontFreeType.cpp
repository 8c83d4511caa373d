/*
 * Turns characters of one font into bitmaps with metrics, plain or as signed distance fields,
 * using FreeType. loadFont reads the file into memory, opens the face, then picks a charmap and a
 * size; until it succeeds the glyph calls give null results. Each load overwrites the face's glyph
 * slot, so pixels and metrics are copied out before the next one. Fields are made in batches:
 * coverage is rendered one character at a time, the fields are computed on a few threads, and the
 * calling thread assembles the results.
 */
#include "engine/text/FontFreeType.h"

#include "engine/foundation/Log.h"
#include "engine/host/FileUtils.h"
#include "engine/text/DistanceField.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>

namespace engine {

namespace {

// Every live font holds the library; the next font after the last one died
// starts a fresh one.
std::weak_ptr<FontFreeTypeLibrary>& libraryRef() {
    // Weak, so this reference alone does not keep the library alive.
    static std::weak_ptr<FontFreeTypeLibrary> ref;
    return ref;
}

constexpr FT_Int32 kLoadFlags = FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT;

// Copies `rows` rows of `rowBytes` bytes, walking FreeType's pitch (negative:
// the top row is stored last).
void copyRows(const uint8_t* buffer, int pitch, unsigned rows, size_t rowBytes, std::vector<uint8_t>& out) {
    out.resize(rowBytes * rows);
    const size_t stride = static_cast<size_t>(pitch < 0 ? -static_cast<long>(pitch) : pitch);
    for (unsigned r = 0; r < rows; ++r) {
        // With three rows and a negative pitch, output row 0 comes from stored row 2.
        const size_t sourceRow = pitch < 0 ? rows - 1 - r : r;
        std::memcpy(out.data() + r * rowBytes, buffer + sourceRow * stride, rowBytes);
    }
}

} // namespace

int32_t PixelModeSize(PixelMode mode) { return PixelModeSize(static_cast<int32_t>(mode)); }

int32_t PixelModeSize(int32_t mode) {
    switch (mode) {
        case 0: return 2;
        case 1: return 1;
        case 2: return 3;
        case 3: return 4;
        default: return 0;
    }
}

FontFreeTypeLibrary::FontFreeTypeLibrary() {
    // A failed start leaves a null handle, on which loadFont gives up.
    if (FT_Init_FreeType(&_library) != 0) _library = nullptr;
}

FontFreeTypeLibrary::~FontFreeTypeLibrary() {
    if (_library) FT_Done_FreeType(_library);
}

bool copyGlyphPixels(FT_Library library, const FT_Bitmap& bitmap, std::vector<uint8_t>& data, int32_t& width,
                     int32_t& rows, PixelMode& mode) {
    const unsigned stride = static_cast<unsigned>(bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch);
    if (bitmap.width > 0x7fff || bitmap.rows > 0x7fff) return false;
    // A bitmap without pixels, as a space has, may come with a null buffer and still succeeds with
    // empty data.
    if (bitmap.width > 0 && bitmap.rows > 0 && bitmap.buffer == nullptr) return false;
    rows = static_cast<int32_t>(bitmap.rows);
    switch (bitmap.pixel_mode) {
        case FT_PIXEL_MODE_GRAY:
        case FT_PIXEL_MODE_BGRA: {
            const unsigned bpp = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY ? 1 : 4;
            // A stride shorter than the row's pixels would make copyRows read into the next row
            // and past the last one.
            if (bitmap.rows > 0 && stride < bitmap.width * bpp) return false;
            copyRows(bitmap.buffer, bitmap.pitch, bitmap.rows, size_t(bitmap.width) * bpp, data);
            width = static_cast<int32_t>(bitmap.width);
            mode = bpp == 1 ? PixelMode::Alpha8 : PixelMode::BGRA8;
            return true;
        }
        case FT_PIXEL_MODE_LCD:
            // FreeType counts LCD widths in bytes, three per pixel.
            if (bitmap.width % 3 != 0 || (bitmap.rows > 0 && stride < bitmap.width)) return false;
            copyRows(bitmap.buffer, bitmap.pitch, bitmap.rows, bitmap.width, data);
            width = static_cast<int32_t>(bitmap.width / 3);
            mode = PixelMode::RGB8;
            return true;
        case FT_PIXEL_MODE_MONO:
        case FT_PIXEL_MODE_GRAY2:
        case FT_PIXEL_MODE_GRAY4: {
            if (!library) return false;
            FT_Bitmap grey;
            FT_Bitmap_Init(&grey);
            // Fewer than two levels would make the divisor `top` zero. The converted bitmap owns
            // memory of its own and is released on both paths.
            if (FT_Bitmap_Convert(library, &bitmap, &grey, 1) != 0 || grey.num_grays < 2) {
                FT_Bitmap_Done(library, &grey);
                return false;
            }
            // The conversion keeps the source's levels (0/1 for mono): stretch them to 0..255.
            const unsigned top = static_cast<unsigned>(grey.num_grays - 1);
            copyRows(grey.buffer, grey.pitch, grey.rows, grey.width, data);
            // With 16 levels top is 15, so 7 becomes 7 x 255 / 15 = 119 and 15 becomes 255.
            for (uint8_t& v : data) v = static_cast<uint8_t>(std::min(255u, v * 255u / top));
            // Read before FT_Bitmap_Done, which resets the bitmap.
            width = static_cast<int32_t>(grey.width);
            FT_Bitmap_Done(library, &grey);
            mode = PixelMode::Alpha8;
            return true;
        }
        default: return false;
    }
}

FontFreeType::FontFreeType(const std::string& path, float size)
    : fontSize(size), fontPath(path), encoding(FT_ENCODING_UNICODE) {
    library = libraryRef().lock();
    if (!library) {
        library = std::make_shared<FontFreeTypeLibrary>();
        libraryRef() = library;
    }
}

FontFreeType::~FontFreeType() {
    // The face goes first: this body runs before the members are destroyed, so the library and the
    // font bytes it depends on are still there.
    if (face) FT_Done_Face(face);
    face = nullptr;
}

std::shared_ptr<FontFreeTypeLibrary> FontFreeType::sharedLibrary() { return libraryRef().lock(); }

bool FontFreeType::loadFont() {
    if (face) return true;
    FileUtils* files = FileUtils::getInstance();
    // FT_New_Memory_Face does not copy the bytes, so fontData has to stay unchanged for as long as
    // the face is open.
    if (files) fontData = files->getDataFromFile(fontPath);
    if (!library->handle() || fontData.isNull() ||
        FT_New_Memory_Face(library->handle(), fontData.getBytes(), static_cast<FT_Long>(fontData.getSize()), 0,
                           &face) != 0) {
        face = nullptr;
        fontData.clear();
        log("[error] failed to parse font %s", fontPath.c_str());
        return false;
    }
    if (!selectCharmap() || !setSize()) {
        // Left without a face, so nothing renders from a half-set-up font.
        FT_Done_Face(face);
        face = nullptr;
        fontData.clear();
        return false;
    }
    return true;
}

// Without a charmap for the wanted encoding, falls back to the first one whose encoding is known
// and records it for getEncoding. Character codes are then looked up in that charmap's own
// numbering.
bool FontFreeType::selectCharmap() {
    if (FT_Select_Charmap(face, static_cast<FT_Encoding>(encoding)) == 0) return true;
    for (FT_Int i = 0; i < face->num_charmaps; ++i) {
        if (face->charmaps[i]->encoding != FT_ENCODING_NONE) {
            encoding = face->charmaps[i]->encoding;
            return FT_Select_Charmap(face, static_cast<FT_Encoding>(encoding)) == 0;
        }
    }
    return false;
}

bool FontFreeType::setSize() {
    // 26.6 fixed point; a size that does not fit it is refused before converting.
    const double size64 = static_cast<double>(fontSize) * 64.0;
    if (!std::isfinite(size64) || size64 < 1.0 || size64 > 2147483647.0) return false;
    // At 72 dpi a point is a pixel: size 12.51 gives 800.64, cut to 800, which is 12.5 pixels per
    // em.
    const FT_F26Dot6 size = static_cast<FT_F26Dot6>(static_cast<int32_t>(size64));
    return FT_Set_Char_Size(face, size, size, dpi, dpi) == 0;
}

// A character the face lacks does not fail by itself: FT_Load_Char then loads glyph 0, the
// missing-glyph shape.
bool FontFreeType::loadGlyph(char32_t code) { return face && FT_Load_Char(face, code, kLoadFlags) == 0; }

std::shared_ptr<GlyphBitmap> FontFreeType::getGlyphBitmap(char32_t code, bool distanceField) {
    if (!distanceField) return getPlainGlyph(code);
    return getGlyphBitmaps(std::u32string(1, code), true)[0];
}

std::shared_ptr<GlyphBitmap> FontFreeType::getPlainGlyph(char32_t code) {
    if (!loadGlyph(code)) return nullptr;
    const FT_GlyphSlot slot = face->glyph;
    auto glyph = std::make_shared<GlyphBitmap>();
    PixelMode mode = PixelMode::Invalid;
    if (!copyGlyphPixels(library->handle(), slot->bitmap, glyph->data, glyph->width, glyph->height, mode))
        return nullptr;
    const FT_Glyph_Metrics& m = slot->metrics;
    // Metrics are 26.6 fixed point and the shift floors them to whole pixels; the vertical bearing
    // is negated because y points down. A horiBearingY of 650 becomes 10, so the top lies at -10.
    glyph->rect.setRect(static_cast<float>(m.horiBearingX >> 6), static_cast<float>(-(m.horiBearingY >> 6)),
                        static_cast<float>(m.width >> 6), static_cast<float>(m.height >> 6));
    glyph->xAdvance = static_cast<int32_t>(m.horiAdvance >> 6);
    glyph->pixelMode = static_cast<int32_t>(mode);
    return glyph;
}

// A glyph's coverage and metrics, and the field made from them.
struct FontFreeType::FieldSource {
    std::vector<uint8_t> coverage;
    int32_t width = 0, height = 0;
    FT_Glyph_Metrics metrics{};
    DistanceField field;
    bool made = false;
};

bool FontFreeType::loadFieldSource(char32_t code, FieldSource& source) {
    if (!loadGlyph(code)) return false;
    const FT_GlyphSlot slot = face->glyph;
    PixelMode mode = PixelMode::Invalid;
    // A field is made from 8-bit coverage only.
    if (!copyGlyphPixels(library->handle(), slot->bitmap, source.coverage, source.width, source.height, mode) ||
        mode != PixelMode::Alpha8)
        return false;
    source.metrics = slot->metrics;
    return true;
}

namespace {

// Threads computing the fields of one batch, and the working memory they may
// hold together (past it fewer run, at least one): each thread's stack and
// working memory stay resident after it, some 100 KiB for a 60 px glyph.
constexpr size_t kMaxFieldThreads = 4;
constexpr size_t kFieldWorkBudget = 4u << 20;

// Runs make(index, work) for every index below `count` on up to `threads`
// threads, this one included, each with its own `work`.
template <typename Make>
void spreadFields(size_t count, size_t threads, std::vector<DistanceFieldWork>& work, const Make& make) {
    std::atomic<size_t> next{0};
    auto drain = [&](DistanceFieldWork& mine) {
        // The atomic increment hands out each index once, so a thread that finishes early takes
        // more. make runs concurrently and must write only to what belongs to its index and its
        // work.
        for (size_t i = next++; i < count; i = next++) make(i, mine);
    };
    std::vector<std::thread> helpers;
    // Slot 0 belongs to the calling thread, so `work` needs at least `threads` entries.
    for (size_t k = 1; k < threads; ++k) {
        try {
            helpers.emplace_back(drain, std::ref(work[k]));
        } catch (const std::system_error&) {
            break; // no more threads: the ones running share the rest
        }
    }
    drain(work[0]);
    // The helpers hold references to locals of this call, so they must end before it returns;
    // joining also makes their results visible to the caller.
    for (std::thread& helper : helpers) helper.join();
}

} // namespace

// Entry i belongs to codes[i] and stays null when that character could not be rendered or made
// into a field; the others are unaffected.
std::vector<std::shared_ptr<GlyphBitmap>> FontFreeType::getGlyphBitmaps(const std::u32string& codes,
                                                                        bool distanceField) {
    std::vector<std::shared_ptr<GlyphBitmap>> glyphs(codes.size());
    if (!distanceField) {
        for (size_t i = 0; i < codes.size(); ++i) glyphs[i] = getPlainGlyph(codes[i]);
        return glyphs;
    }
    std::vector<FieldSource> sources(codes.size());
    std::vector<size_t> loaded;
    size_t largest = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        if (!loadFieldSource(codes[i], sources[i])) continue;
        const size_t cells = distanceFieldCells(sources[i].width, sources[i].height);
        if (cells == 0) continue;
        // Every allocation is made here: the threads below take no heap.
        sources[i].field.data.reserve(cells);
        // Any thread may claim any glyph, so each working memory is sized for the largest grid.
        largest = std::max(largest, cells);
        loaded.push_back(i);
    }
    // Mirrors the five double and two int16_t vectors of DistanceFieldWork, 44 bytes a cell; a
    // vector added there has to be counted here.
    const size_t cellBytes = 5 * sizeof(double) + 2 * sizeof(int16_t);
    size_t threads =
        std::min({loaded.size(), kMaxFieldThreads, size_t{std::max(1u, std::thread::hardware_concurrency())}});
    // With a largest grid of 200 x 200 cells a thread needs 1760000 bytes, so the budget allows
    // two. At 1020 x 1020 the quotient is 0 and is raised to 1. An empty batch also gets one
    // thread, which finds no index to claim.
    threads = std::max<size_t>(1, std::min(threads, kFieldWorkBudget / std::max<size_t>(1, largest * cellBytes)));
    std::vector<DistanceFieldWork> work(threads);
    for (DistanceFieldWork& w : work) w.reserve(largest);
    spreadFields(loaded.size(), threads, work, [&](size_t k, DistanceFieldWork& mine) {
        FieldSource& s = sources[loaded[k]];
        s.made = makeDistanceField(s.coverage.data(), s.width, s.height, s.field, mine);
    });

    for (size_t i : loaded) {
        FieldSource& s = sources[i];
        if (!s.made) continue;
        auto glyph = std::make_shared<GlyphBitmap>();
        const int32_t p = s.field.padding;
        glyph->width = s.field.width;
        glyph->height = s.field.height;
        glyph->padding = p;
        glyph->data = std::move(s.field.data);
        const FT_Glyph_Metrics& m = s.metrics;
        // Only the size grows by the padding: a width of 10 with padding 3 gives 16, while the
        // origin stays at the plain glyph's bearing. glyph->padding carries the border for whoever
        // places the glyph.
        glyph->rect.setRect(static_cast<float>(m.horiBearingX >> 6), static_cast<float>(-(m.horiBearingY >> 6)),
                            static_cast<float>((m.width >> 6) + 2 * p), static_cast<float>((m.height >> 6) + 2 * p));
        glyph->xAdvance = static_cast<int32_t>(m.horiAdvance >> 6);
        glyph->pixelMode = static_cast<int32_t>(PixelMode::Alpha8);
        glyphs[i] = std::move(glyph);
    }
    return glyphs;
}

int FontFreeType::getKerning(char32_t left, char32_t right) {
    if (!face) return 0;
    const FT_UInt a = FT_Get_Char_Index(face, left);
    const FT_UInt b = FT_Get_Char_Index(face, right);
    // Index 0 means the face has no glyph for the character, so there is no pair to look up.
    if (a == 0 || b == 0) return 0;
    FT_Vector kerning;
    if (FT_Get_Kerning(face, a, b, FT_KERNING_DEFAULT, &kerning) != 0) return 0;
    return static_cast<int>(kerning.x >> 6);
}

std::unique_ptr<std::vector<int>> FontFreeType::getKerningForText(const std::u32string& text) {
    if (!face || !FT_HAS_KERNING(face)) return nullptr;
    auto out = std::make_unique<std::vector<int>>(text.size(), 0);
    // Starts at the second character, as each entry needs a left neighbour. Empty text gives an
    // empty vector, not null.
    for (size_t i = 1; i < text.size(); ++i) (*out)[i] = getKerning(text[i - 1], text[i]);
    return out;
}

} // namespace engine
