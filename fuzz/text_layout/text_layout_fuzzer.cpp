// Records and text to layout: the first 12 bytes are the `_cfg` record, the
// next 60 the `_layout` record, the rest the label's text (any bytes). Every
// record lays out without undefined behaviour, and visible letters keep
// their texture index inside the atlas.
#include "fuzz/text_common.h"

#include "engine/text/LabelLayout.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 72) return 0;
    ensureTextFuzzGL();
    engine::LabelRendererConfig config;
    engine::LabelLayoutInfo info;
    std::memcpy(&config, data, sizeof(config));
    std::memcpy(&info, data + 12, sizeof(info));
    const std::string text(reinterpret_cast<const char*>(data) + 72, size - 72);
    // Large but valid sizes only cost time; the refused ones are what is fuzzed.
    auto slow = [](float s) { return s > 200.0f && s < 2049.0f; };
    if (slow(config.fontSize) || slow(config.fontSizeRetina)) return 0;

    engine::LabelLayout layout;
    if (!layout.init(FUZZ_FONT, text, config.fontSize, config.fontSizeRetina, &info)) return 0;
    layout.updateContent(text + "\n" + text, true);
    engine::FontAtlas* atlas = layout.getAtlas()->getFontAtlas();
    for (const engine::TextLineInfo& line : layout.getLines()) {
        if (line.hidden) continue;
        for (const engine::TextLetterInfo& letter : line.letters)
            if (!letter.hidden && !atlas->getFrame(letter.textureIndex)) __builtin_trap();
    }
    return 0;
}
