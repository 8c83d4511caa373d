#pragma once

// Pixel reading for canvas tests, and the private font setup they run with.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace canvastest {

// Set before fontconfig first runs: tests see the DejaVu fonts only.
inline const bool privateFonts = setenv("FONTCONFIG_FILE", CANVAS_TEST_FONTS_CONF, 1) == 0;

struct Rgba {
    int r, g, b, a;
};

// A pixel of a surface's bitmap (premultiplied, machine ARGB words).
inline Rgba surfacePixel(const unsigned char* bytes, int width, int x, int y) {
    uint32_t v;
    std::memcpy(&v, bytes + (size_t(y) * size_t(width) + size_t(x)) * 4, 4);
    return {int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF), int(v >> 24)};
}

// A pixel of delivered bytes (R, G, B, A).
inline Rgba deliveredPixel(const unsigned char* bytes, int width, int x, int y) {
    const unsigned char* p = bytes + (size_t(y) * size_t(width) + size_t(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

inline std::string text(const Rgba& p) {
    return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," + std::to_string(p.a);
}

// Rows of "r,g,b,a" cells separated by spaces, one string a row: an exact
// small golden written out as a table.
template <typename PixelAt>
std::vector<std::string> table(int width, int height, PixelAt pixelAt) {
    std::vector<std::string> rows;
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) row += (x ? " " : "") + text(pixelAt(x, y));
        rows.push_back(row);
    }
    return rows;
}

// The smallest rectangle holding every pixel whose alpha exceeds `threshold`.
struct Bounds {
    int left = -1, top = -1, right = -1, bottom = -1; // inclusive; -1 when empty
    bool empty() const { return left < 0; }
    double centreX() const { return (left + right + 1) / 2.0; }
    int width() const { return empty() ? 0 : right - left + 1; }
};

template <typename PixelAt>
Bounds inkBounds(int width, int height, PixelAt pixelAt, int threshold = 0) {
    Bounds b;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (pixelAt(x, y).a <= threshold) continue;
            if (b.empty()) {
                b = {x, y, x, y};
            } else {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
        }
    }
    return b;
}

} // namespace canvastest
