// parseCssColor: any bytes give a colour with alpha in 0..1, and spaces never matter.
#include "engine/canvas/CSSColorParser.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const engine::CssColor c = engine::parseCssColor(text);
    if (!(c.a >= 0.0f && c.a <= 1.0f)) abort();
    std::string compact;
    for (char ch : text) {
        if (ch != ' ') compact += ch;
    }
    const engine::CssColor d = engine::parseCssColor(compact);
    if (c.r != d.r || c.g != d.g || c.b != d.b || c.a != d.a) abort();
    return 0;
}
