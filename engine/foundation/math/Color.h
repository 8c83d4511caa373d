/*
 * Defines plain colour structs with byte components from 0 to 255 or float components, where 1.0
 * corresponds to 255. The constexpr constructors let the constants defined in Color.cpp be built
 * at compile time.
 */
#pragma once

#include <cstdint>

namespace engine {

struct Color3B {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;

    constexpr Color3B() = default;
    constexpr Color3B(uint8_t rr, uint8_t gg, uint8_t bb) : r(rr), g(gg), b(bb) {}

    // Only declared here, since a struct is still incomplete inside its own body and cannot hold
    // an initialised constant of itself.
    static const Color3B WHITE;
    static const Color3B YELLOW;
    static const Color3B GREEN;
    static const Color3B BLUE;
    static const Color3B RED;
    static const Color3B MAGENTA;
    static const Color3B BLACK;
    static const Color3B ORANGE;
    static const Color3B GRAY;
};

struct Color4B {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    // A default colour has zero alpha as well, so it differs from BLACK, whose alpha is 255.
    uint8_t a = 0;

    constexpr Color4B() = default;
    constexpr Color4B(uint8_t rr, uint8_t gg, uint8_t bb, uint8_t aa) : r(rr), g(gg), b(bb), a(aa) {}

    static const Color4B WHITE;
    static const Color4B YELLOW;
    static const Color4B GREEN;
    static const Color4B BLUE;
    static const Color4B RED;
    static const Color4B MAGENTA;
    static const Color4B BLACK;
    static const Color4B ORANGE;
    static const Color4B GRAY;
};

struct Color3F {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;

    constexpr Color3F() = default;
    constexpr Color3F(float rr, float gg, float bb) : r(rr), g(gg), b(bb) {}
};

struct Color4F {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr Color4F() = default;
    constexpr Color4F(float rr, float gg, float bb, float aa) : r(rr), g(gg), b(bb), a(aa) {}
    // Maps 0 to 0.0 and 255 to 1.0. It is explicit, so bytes never turn into floats unnoticed, and
    // it needs Color4B to be defined above.
    explicit constexpr Color4F(const Color4B& c) : r(c.r / 255.0f), g(c.g / 255.0f), b(c.b / 255.0f), a(c.a / 255.0f) {}

    // Exact comparison.
    bool operator!=(const Color4F& o) const { return r != o.r || g != o.g || b != o.b || a != o.a; }
    // Built on operator!= so the two cannot disagree; a NaN component makes colours unequal, even
    // to themselves.
    bool operator==(const Color4F& o) const { return !(*this != o); }

    static const Color4F WHITE;
    static const Color4F YELLOW;
    static const Color4F GREEN;
    static const Color4F BLUE;
    static const Color4F RED;
    static const Color4F MAGENTA;
    static const Color4F BLACK;
    static const Color4F ORANGE;
    static const Color4F GRAY;
};

} // namespace engine
