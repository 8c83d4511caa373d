#pragma once

// CSS colour strings as scripts assign them to fillStyle and strokeStyle.
#include <cstdint>
#include <string>

namespace engine {

struct CssColor {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    float a = 1.0f;
};

struct CssNamedColor {
    const char* name;
    CssColor color;
};

// "transparent" first, then the 147 CSS3 keywords in alphabetical order.
constexpr int kCssNamedColorCount = 148;
extern const CssNamedColor cssNamedColors[kCssNamedColorCount];

// Names, #rgb, #rrggbb, rgb(), rgba(), hsl() and hsla(); anything unreadable
// is opaque black. Never fails, never logs.
CssColor parseCssColor(const std::string& text);

} // namespace engine
