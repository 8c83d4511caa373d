// FreeType fonts: glyph bitmaps and metrics, kerning, character-map fallback,
// the shared library and the copy of FreeType's bitmaps. Expected metrics come
// from DejaVu 2.37's own font units (2048 per em), scaled to the pixel size;
// exact values (A-V kerning -1 at 20 px) were checked with FreeType 2.12.1.
#include "TextTestSupport.h"

#include "engine/text/DistanceField.h"
#include "engine/text/FontFreeType.h"
#include "tests/support/OutputCapture.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <cmath>
#include <memory>

using namespace engine;

namespace {

std::unique_ptr<FontFreeType> loaded(const std::string& path, float size) {
    auto font = std::make_unique<FontFreeType>(path, size);
    EXPECT_TRUE(font->loadFont()) << path;
    return font;
}

float units(int value, float size) { return value * size / 2048.0f; }

TEST(FontFreeType, PixelModeSizesFollowTheTable) {
    const int32_t expected[] = {2, 1, 3, 4, 0};
    for (int32_t mode = 0; mode <= 4; ++mode) EXPECT_EQ(PixelModeSize(mode), expected[mode]) << mode;
    EXPECT_EQ(PixelModeSize(-1), 0);
    EXPECT_EQ(PixelModeSize(99), 0);
}

TEST(FontFreeType, PlainGlyphMetricsMatchTheFontUnits) {
    struct Case {
        const char* font;
        char32_t code;
        float size;
        int advance, xMin, yMin, xMax, yMax; // font units
    };
    const std::string sans = texttest::dejavuSans(), mono = texttest::dejavuSansMono();
    const Case cases[] = {
        {sans.c_str(), U'A', 20, 1401, 16, 0, 1384, 1493}, {sans.c_str(), U'g', 20, 1300, 113, -426, 1114, 1147},
        {sans.c_str(), U'A', 40, 1401, 16, 0, 1384, 1493}, {sans.c_str(), U'_', 40, 1024, -20, -483, 1044, -340},
        {mono.c_str(), U'V', 30, 1233, 57, 0, 1176, 1493},
    };
    for (const Case& c : cases) {
        auto font = loaded(c.font, c.size);
        auto glyph = font->getGlyphBitmap(c.code, false);
        ASSERT_TRUE(glyph) << char(c.code);
        SCOPED_TRACE(std::string(1, char(c.code)) + " at " + std::to_string(c.size));
        EXPECT_EQ(glyph->pixelMode, int32_t(PixelMode::Alpha8));
        EXPECT_EQ(glyph->padding, 0);
        EXPECT_NEAR(glyph->xAdvance, units(c.advance, c.size), 1.0);
        EXPECT_NEAR(glyph->rect.origin.x, units(c.xMin, c.size), 1.0);
        EXPECT_NEAR(glyph->rect.origin.y, -units(c.yMax, c.size), 1.5);
        EXPECT_NEAR(glyph->rect.size.width, units(c.xMax - c.xMin, c.size), 2.0); // both edges on the pixel grid
        EXPECT_NEAR(glyph->rect.size.height, units(c.yMax - c.yMin, c.size), 2.0);
        // The bitmap covers the outline, give or take a pixel of anti-aliasing.
        EXPECT_NEAR(glyph->width, glyph->rect.size.width, 2.0);
        EXPECT_NEAR(glyph->height, glyph->rect.size.height, 2.0);
        ASSERT_EQ(glyph->data.size(), size_t(glyph->width) * glyph->height);
        int inked = 0;
        for (uint8_t v : glyph->data) inked += v > 128;
        EXPECT_GT(inked, glyph->width); // real coverage, not an empty buffer
    }
}

TEST(FontFreeType, SpaceIsEmptyPlainAndSixBySixAsAField) {
    auto font = loaded(texttest::dejavuSans(), 20);
    auto plain = font->getGlyphBitmap(U' ', false);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->width, 0);
    EXPECT_EQ(plain->height, 0);
    EXPECT_TRUE(plain->data.empty());
    EXPECT_NEAR(plain->xAdvance, units(651, 20), 1.0);

    auto field = font->getGlyphBitmap(U' ', true);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->padding, 3);
    EXPECT_EQ(field->width, 6);
    EXPECT_EQ(field->height, 6);
    EXPECT_EQ(field->data.size(), 36u);
    EXPECT_EQ(field->rect.size.width, 6.0f);
    EXPECT_EQ(field->rect.size.height, 6.0f);
    EXPECT_EQ(field->xAdvance, plain->xAdvance);
    for (uint8_t v : field->data) EXPECT_EQ(v, 0); // nothing inside: all far out
}

TEST(FontFreeType, DistanceFieldGlyphKeepsTheOriginAndGrowsByThePadding) {
    auto font = loaded(texttest::dejavuSans(), 40);
    auto plain = font->getGlyphBitmap(U'A', false);
    auto field = font->getGlyphBitmap(U'A', true);
    ASSERT_TRUE(plain && field);
    const int p = field->padding;
    EXPECT_GE(p, 3);
    EXPECT_EQ(field->width, plain->width + 2 * p);
    EXPECT_EQ(field->height, plain->height + 2 * p);
    EXPECT_EQ(field->rect.origin.x, plain->rect.origin.x);
    EXPECT_EQ(field->rect.origin.y, plain->rect.origin.y);
    EXPECT_EQ(field->rect.size.width, plain->rect.size.width + 2 * p);
    EXPECT_EQ(field->pixelMode, int32_t(PixelMode::Alpha8));
    EXPECT_EQ(field->data.size(), size_t(field->width) * field->height);
    EXPECT_EQ(field->data[0], 0); // a corner of the border
}

TEST(FontFreeType, GlyphBatchesMatchGlyphsMadeOneByOne) {
    // Fields of a batch are computed on several threads: each must land at
    // its own character, with the pixels a lone glyph gets.
    auto font = loaded(texttest::dejavuSans(), 40);
    const std::u32string codes = U"Hello, Wörld! gjq@%&01 \u4E2D";
    for (const bool field : {false, true}) {
        SCOPED_TRACE(field ? "distance field" : "plain");
        const auto batch = font->getGlyphBitmaps(codes, field);
        ASSERT_EQ(batch.size(), codes.size());
        for (size_t i = 0; i < codes.size(); ++i) {
            SCOPED_TRACE(i);
            const auto lone = font->getGlyphBitmap(codes[i], field);
            ASSERT_EQ(batch[i] == nullptr, lone == nullptr);
            if (!lone) continue;
            EXPECT_EQ(batch[i]->width, lone->width);
            EXPECT_EQ(batch[i]->height, lone->height);
            EXPECT_EQ(batch[i]->padding, lone->padding);
            EXPECT_EQ(batch[i]->rect.origin.x, lone->rect.origin.x);
            EXPECT_EQ(batch[i]->rect.size.height, lone->rect.size.height);
            EXPECT_EQ(batch[i]->xAdvance, lone->xAdvance);
            EXPECT_EQ(batch[i]->pixelMode, lone->pixelMode);
            EXPECT_EQ(batch[i]->data, lone->data);
        }
    }
    EXPECT_TRUE(font->getGlyphBitmaps(U"", true).empty());
}

TEST(FontFreeType, FieldsTooLargeForAFrameAreNotComputed) {
    // 'A' at 900 px is about 656 pixels tall: padding 131 makes a 918 grid.
    // At 1400 px the padded grid passes the 1,020 pixels a frame can take.
    auto fits = loaded(texttest::dejavuSans(), 900);
    auto large = fits->getGlyphBitmap(U'A', true);
    ASSERT_TRUE(large);
    EXPECT_LE(large->height, kMaxDistanceFieldSide);
    auto tooLarge = loaded(texttest::dejavuSans(), 1400);
    EXPECT_TRUE(tooLarge->getGlyphBitmap(U'A', false)); // the plain glyph still renders
    EXPECT_EQ(tooLarge->getGlyphBitmap(U'A', true), nullptr);
}

TEST(FontFreeType, KerningVectors) {
    auto sans = loaded(texttest::dejavuSans(), 20);
    EXPECT_EQ(sans->getKerning(U'A', U'V'), -1);
    auto vector = sans->getKerningForText(U"AVA");
    ASSERT_TRUE(vector);
    EXPECT_EQ(*vector, (std::vector<int>{0, -1, -1}));
    auto single = sans->getKerningForText(U"A");
    ASSERT_TRUE(single);
    EXPECT_EQ(*single, std::vector<int>{0});
    auto empty = sans->getKerningForText(U"");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_EQ(sans->getKerning(U'A', U'\U0010FFFD'), 0); // no glyph: no kerning

    auto mono = loaded(texttest::dejavuSansMono(), 20);
    EXPECT_EQ(mono->getKerningForText(U"AV"), nullptr);
    EXPECT_EQ(mono->getKerning(U'A', U'V'), 0);

    FontFreeType unloaded(texttest::dejavuSans(), 20);
    EXPECT_EQ(unloaded.getKerningForText(U"AV"), nullptr);
    EXPECT_EQ(unloaded.getKerning(U'A', U'V'), 0);
    EXPECT_EQ(unloaded.getGlyphBitmap(U'A', false), nullptr);
}

TEST(FontFreeType, SymbolMapIsTakenWhenThereIsNoUnicodeMap) {
    auto font = loaded(texttest::symbolMapFont(), 20);
    EXPECT_EQ(font->getEncoding(), uint32_t(FT_ENCODING_MS_SYMBOL));
    auto glyph = font->getGlyphBitmap(U'A', false);
    ASSERT_TRUE(glyph);
    EXPECT_NEAR(glyph->xAdvance, units(1401, 20), 1.0);
    EXPECT_GT(glyph->width, 0);
    auto underscore = font->getGlyphBitmap(U'_', false);
    ASSERT_TRUE(underscore);
    EXPECT_NEAR(underscore->xAdvance, units(1024, 20), 1.0);
}

TEST(FontFreeType, AFontWithoutAUsableMapFailsSilently) {
    FontFreeType font(TEXT_TEST_FIXTURE_DIR "/unknown-map-only.ttf", 20);
    testsupport::OutputCapture capture;
    EXPECT_FALSE(font.loadFont());
    EXPECT_EQ(capture.out(), "");
    EXPECT_EQ(font.getGlyphBitmap(U'A', false), nullptr);
    EXPECT_EQ(font.getKerningForText(U"AV"), nullptr);
}

TEST(FontFreeType, UnreadableFontsLogAndFail) {
    const std::string bogus = TEXT_TEST_FIXTURE_DIR "/make_symbol_font.py";
    for (const std::string& path : {std::string("/nonexistent/font.ttf"), bogus, std::string()}) {
        FontFreeType font(path, 20);
        testsupport::OutputCapture capture;
        EXPECT_FALSE(font.loadFont()) << path;
        EXPECT_EQ(capture.out(), "[error] failed to parse font " + path + "\n");
        EXPECT_EQ(font.getGlyphBitmap(U'A', false), nullptr);
    }
}

TEST(FontFreeType, SizesOutsideFixedPointAreRefusedSilently) {
    const float nan = std::nanf(""), inf = INFINITY;
    for (float size : {0.0f, -5.0f, nan, inf, 1e30f, 0.001f}) {
        FontFreeType font(texttest::dejavuSans(), size);
        testsupport::OutputCapture capture;
        EXPECT_FALSE(font.loadFont()) << size;
        EXPECT_EQ(capture.out(), "");
        EXPECT_EQ(font.getGlyphBitmap(U'A', false), nullptr); // no half-set-up face left
    }
}

TEST(FontFreeType, LiveFontsShareOneLibrary) {
    ASSERT_EQ(FontFreeType::sharedLibrary(), nullptr) << "a font outlived its test";
    auto first = std::make_unique<FontFreeType>(texttest::dejavuSans(), 20);
    auto second = std::make_unique<FontFreeType>(texttest::dejavuSansMono(), 30);
    EXPECT_EQ(first->getLibrary(), second->getLibrary());
    EXPECT_NE(first->getLibrary()->handle(), nullptr);
    std::weak_ptr<FontFreeTypeLibrary> seen = first->getLibrary();
    first.reset();
    EXPECT_FALSE(seen.expired());
    second.reset();
    EXPECT_TRUE(seen.expired()); // finalised with the last font
    EXPECT_EQ(FontFreeType::sharedLibrary(), nullptr);
    FontFreeType later(texttest::dejavuSans(), 20);
    EXPECT_TRUE(later.loadFont());
    EXPECT_EQ(FontFreeType::sharedLibrary(), later.getLibrary());
}

// Hand-made FreeType bitmaps: 3 x 2 pixels stored with padding, upside down,
// in every pixel mode the copy meets.
class GlyphCopy : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(FT_Init_FreeType(&library), 0); }
    void TearDown() override { FT_Done_FreeType(library); }
    FT_Bitmap bitmap(unsigned width, unsigned rows, int pitch, unsigned char mode, unsigned char* buffer) {
        FT_Bitmap b;
        FT_Bitmap_Init(&b);
        b.width = width;
        b.rows = rows;
        b.pitch = pitch;
        b.pixel_mode = mode;
        b.num_grays = mode == FT_PIXEL_MODE_GRAY ? 256 : 0;
        b.buffer = buffer;
        return b;
    }
    FT_Library library = nullptr;
};

TEST_F(GlyphCopy, GreyRowsFollowThePitch) {
    unsigned char rows[] = {1, 2, 3, 99, 99, 4, 5, 6, 99, 99};
    std::vector<uint8_t> data;
    int32_t w = 0, h = 0;
    PixelMode mode = PixelMode::Invalid;
    ASSERT_TRUE(copyGlyphPixels(library, bitmap(3, 2, 5, FT_PIXEL_MODE_GRAY, rows), data, w, h, mode));
    EXPECT_EQ(data, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(mode, PixelMode::Alpha8);

    // Negative pitch: the top row is stored last.
    ASSERT_TRUE(copyGlyphPixels(library, bitmap(3, 2, -5, FT_PIXEL_MODE_GRAY, rows), data, w, h, mode));
    EXPECT_EQ(data, (std::vector<uint8_t>{4, 5, 6, 1, 2, 3}));

    // A pitch shorter than a row cannot be walked.
    EXPECT_FALSE(copyGlyphPixels(library, bitmap(3, 2, 2, FT_PIXEL_MODE_GRAY, rows), data, w, h, mode));
    EXPECT_FALSE(copyGlyphPixels(library, bitmap(3, 2, 5, FT_PIXEL_MODE_GRAY, nullptr), data, w, h, mode));
    ASSERT_TRUE(copyGlyphPixels(library, bitmap(0, 0, 0, FT_PIXEL_MODE_GRAY, nullptr), data, w, h, mode));
    EXPECT_TRUE(data.empty());
}

TEST_F(GlyphCopy, MonoAndLowDepthGreyBecomeFullCoverage) {
    // Mono: 10 pixels a row (2 bytes), bits from the left, pitch 3.
    unsigned char mono[] = {0xA0, 0x40, 0xEE, 0x01, 0x80, 0xEE};
    std::vector<uint8_t> data;
    int32_t w = 0, h = 0;
    PixelMode mode = PixelMode::Invalid;
    ASSERT_TRUE(copyGlyphPixels(library, bitmap(10, 2, 3, FT_PIXEL_MODE_MONO, mono), data, w, h, mode));
    EXPECT_EQ(mode, PixelMode::Alpha8);
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(data, (std::vector<uint8_t>{255, 0, 255, 0, 0, 0, 0, 0,   0,   255, //
                                          0,   0, 0,   0, 0, 0, 0, 255, 255, 0}));

    // 2-bit grey: four levels a byte, stretched to 0, 85, 170, 255.
    unsigned char grey2[] = {0x1B};
    FT_Bitmap b = bitmap(4, 1, 1, FT_PIXEL_MODE_GRAY2, grey2);
    b.num_grays = 4;
    ASSERT_TRUE(copyGlyphPixels(library, b, data, w, h, mode));
    EXPECT_EQ(data, (std::vector<uint8_t>{0, 85, 170, 255}));
}

TEST_F(GlyphCopy, LcdAndBgraKeepTheirBytesAndRefuseWhatCannotBeRead) {
    unsigned char lcd[] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    std::vector<uint8_t> data;
    int32_t w = 0, h = 0;
    PixelMode mode = PixelMode::Invalid;
    ASSERT_TRUE(copyGlyphPixels(library, bitmap(6, 2, 8, FT_PIXEL_MODE_LCD, lcd), data, w, h, mode));
    EXPECT_EQ(mode, PixelMode::RGB8);
    EXPECT_EQ(w, 2); // pixels, not bytes
    EXPECT_EQ(data.size(), size_t(w) * h * PixelModeSize(mode));
    EXPECT_EQ(data, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_FALSE(copyGlyphPixels(library, bitmap(5, 2, 8, FT_PIXEL_MODE_LCD, lcd), data, w, h, mode));

    unsigned char bgra[] = {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 9, 10, 11, 12, 13, 14, 15, 16, 0, 0};
    ASSERT_TRUE(copyGlyphPixels(library, bitmap(2, 2, -10, FT_PIXEL_MODE_BGRA, bgra), data, w, h, mode));
    EXPECT_EQ(mode, PixelMode::BGRA8);
    EXPECT_EQ(data, (std::vector<uint8_t>{9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8}));

    for (int refused : {int(FT_PIXEL_MODE_LCD_V), int(FT_PIXEL_MODE_NONE), 42})
        EXPECT_FALSE(
            copyGlyphPixels(library, bitmap(3, 3, 3, static_cast<unsigned char>(refused), lcd), data, w, h, mode))
            << refused;
}

} // namespace
