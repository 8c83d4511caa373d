// Records and text (FuzzLabel) to layout. Every record lays out without
// undefined behaviour, and visible letters keep their texture index inside
// the atlas.
#include "fuzz/text_common.h"

#include "engine/text/LabelLayout.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzLabel label;
    if (!label.read(data, size)) return 0;
    ensureTextFuzzGL();
    const std::string& text = label.text;

    engine::LabelLayout layout;
    if (!layout.init(FUZZ_FONT, text, label.config.fontSize, label.config.fontSizeRetina, &label.info)) return 0;
    layout.updateContent(text + "\n" + text, true);
    engine::FontAtlas* atlas = layout.getAtlas()->getFontAtlas();
    for (const engine::TextLineInfo& line : layout.getLines()) {
        if (line.hidden) continue;
        for (const engine::TextLetterInfo& letter : line.letters)
            if (!letter.hidden && !atlas->getFrame(letter.textureIndex)) __builtin_trap();
    }
    return 0;
}
