// Font bytes to glyphs to atlas: a font file that FreeType accepts renders
// plain and distance-field glyphs whose pixels always match their claimed
// size, and they pack into a small atlas without reading past them.
#include "fuzz/text_common.h"

#include "engine/text/FontAtlas.h"
#include "engine/text/FontFreeType.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    ensureTextFuzzGL();
    static const std::string path = "/tmp/text_font_fuzzer." + std::to_string(getpid()) + ".ttf";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(data + 1, 1, size - 1, f);
    fclose(f);

    engine::FontFreeType font(path, 1.0f + data[0] % 48);
    if (!font.loadFont()) return 0;
    engine::FontAtlas plain(1, 128, 128, false), fields(1, 128, 128, true);
    plain.init();
    fields.init();
    for (char32_t code : {U'A', U'g', U' ', U'_', U'\u00e9', U'\U0001F600'}) {
        for (bool sdf : {false, true}) {
            auto glyph = font.getGlyphBitmap(code, sdf);
            if (!glyph) continue;
            const int bpp = engine::PixelModeSize(glyph->pixelMode);
            if (glyph->width < 0 || glyph->height < 0 ||
                glyph->data.size() != size_t(glyph->width) * glyph->height * size_t(bpp))
                __builtin_trap();
            (sdf ? fields : plain).addLetter(code, glyph);
        }
    }
    font.getKerningForText(U"AVAg_");
    plain.getFrame(plain.getFullFrameCount())->getTexture();
    return 0;
}
