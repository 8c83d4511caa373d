// parseCssColor: names, hexadecimal and functional forms, and hostile input.
#include "engine/canvas/CSSColorParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using engine::CssColor;
using engine::parseCssColor;

// Each colour becomes one string, so a single EXPECT_EQ compares four channels and a failure
// prints them all. std::to_string writes the alpha with six decimals, 0.5 as 0.500000, so smaller
// differences do not count.
std::string describe(const CssColor& c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
}

// Formats through describe, so both sides are written alike. The casts keep the low eight bits, so
// tables must hold final channel values from 0 to 255.
std::string expected(int r, int g, int b, float a) { return describe(CssColor{uint8_t(r), uint8_t(g), uint8_t(b), a}); }

struct Case {
    const char* text;
    int r, g, b;
    float a;
};

// Text that cannot be parsed gives opaque black, 0,0,0,1, so a black row usually means rejection.
// "rebeccapurple" is such a row: the name is not in the table.
TEST(CssColor, ReadsEveryForm) {
    // Hexadecimal reading stops at the first bad digit: "#1zz" becomes the number 1, which as
    // three digits is 0, 0, 1, and doubling the last digit gives 17. Percentages round, 50% of 255
    // being 127.5 and so 128, while plain numbers truncate, 12.7 to 12. In "hsl(30,50,0.5)" the
    // saturation is clamped to 1.
    const Case cases[] = {
        {"red", 255, 0, 0, 1},
        {"Red", 255, 0, 0, 1},
        {" r e d ", 255, 0, 0, 1},
        {"transparent", 0, 0, 0, 0},
        {"rebeccapurple", 0, 0, 0, 1},
        {"grey", 128, 128, 128, 1},
        {"gray", 128, 128, 128, 1},
        {"aliceblue", 240, 248, 255, 1},
        {"yellowgreen", 154, 205, 50, 1},
        {"\tred", 0, 0, 0, 1}, // tabs stay, so no name matches
        {"#FFF", 255, 255, 255, 1},
        {"#0f8", 0, 255, 136, 1},
        {"#00ff80", 0, 255, 128, 1},
        {"#12345", 0, 0, 0, 1},
        {"#", 0, 0, 0, 1},
        {"#1zz", 0, 0, 17, 1},
        {"#-12", 0, 0, 0, 1},
        {"#0x1", 0, 0, 17, 1},
        {"#ggg", 0, 0, 0, 1},
        {"rgb(100%,50%,0%)", 255, 128, 0, 1},
        {"rgb(300,-5,12.7)", 255, 0, 12, 1},
        {"rgb(1,,3)", 1, 0, 3, 1},
        {"rgba(255,0,0,0.5)", 255, 0, 0, 0.5f},
        {"rgba(255,0,0,50%)", 255, 0, 0, 0.5f},
        {"rgba(255,0,0,2)", 255, 0, 0, 1},
        {"rgba(255,0,0,-1)", 255, 0, 0, 0},
        {"rgba(255,0,0,nan)", 255, 0, 0, 0},
        {"rgba(255,0,0)", 0, 0, 0, 1},
        {"rgb(1,2,3,4)", 0, 0, 0, 1},
        {"rgb()", 0, 0, 0, 1},
        {"rgb(1,2,)", 0, 0, 0, 1},
        {"rgb(1,2,3)x", 0, 0, 0, 1},
        {"rgb(1,2,3))", 0, 0, 0, 1},
        {"rgb)1,2,3(", 0, 0, 0, 1},
        {"foo(1,2,3)", 0, 0, 0, 1},
        {"RGB(10%, 20%, 30%)", 26, 51, 77, 1},
        {"rgb(99999999999999999999,1e3%,nan%)", 255, 255, 0, 1},
        {"hsl(0,100%,50%)", 255, 0, 0, 1},
        {"hsl(120,100%,50%)", 0, 255, 0, 1},
        {"hsl(360,100%,50%)", 255, 0, 0, 1},
        {"hsl(-120,100%,50%)", 0, 0, 255, 1},
        {"hsl(0,0%,50%)", 128, 128, 128, 1},
        {"hsla(120,100%,25%,0.5)", 0, 128, 0, 0.5f},
        {"hsl(30,50,0.5)", 255, 128, 0, 1},
        {"hsl(240deg,100%,50%)", 0, 0, 255, 1},
        {"hsl(720,100%,50%)", 255, 0, 0, 1},
        {"hsl(1e30,100%,50%)", 255, 0, 0, 1},
        {"hsl(-1e30,100%,50%)", 255, 0, 0, 1},
        {"hsl(inf,100%,50%)", 255, 0, 0, 1},
        {"hsl(nan,nan,nan)", 0, 0, 0, 1},
        {"hsla(0,100%,50%)", 0, 0, 0, 1},
        {"", 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(parseCssColor(c.text)), expected(c.r, c.g, c.b, c.a)) << '"' << c.text << '"';
    }
}

TEST(CssColor, TableHoldsTransparentThenTheKeywordsInOrder) {
    EXPECT_STREQ(engine::cssNamedColors[0].name, "transparent");
    EXPECT_EQ(engine::cssNamedColors[0].color.a, 0.0f);
    // Starts at 2 because "transparent" stands first, out of alphabetical order. The strict
    // comparison also rules out duplicate names.
    for (int i = 2; i < engine::kCssNamedColorCount; ++i) {
        EXPECT_LT(std::strcmp(engine::cssNamedColors[i - 1].name, engine::cssNamedColors[i].name), 0) << i;
        EXPECT_EQ(engine::cssNamedColors[i].color.a, 1.0f);
    }
    // Each keyword goes back through the parser and must return its own table entry, which catches
    // a lookup that misses a name.
    for (int i = 1; i < engine::kCssNamedColorCount; ++i) {
        const CssColor& c = engine::cssNamedColors[i].color;
        EXPECT_EQ(describe(parseCssColor(engine::cssNamedColors[i].name)), describe(c));
    }
}

TEST(CssColor, HostileInputGivesBlackWithoutHanging) {
    const CssColor black;
    // The last string is built with its length, so the zero byte stays inside it; read as a C
    // string it would end at "re".
    const std::string cases[] = {
        std::string(10 * 1024, 'x'),
        "#" + std::string(9999, '1'),
        "rgb(" + std::string(100000, ',') + ")",
        "hsla(" + std::string(100000, ',') + ")",
        std::string(10 * 1024, '('),
        std::string("re\0d", 4),
    };
    for (const std::string& text : cases) {
        EXPECT_EQ(describe(parseCssColor(text)), describe(black)) << text.substr(0, 16);
    }
    // Length alone is no reason to refuse: 5000 leading zeros before the 1 still read as 1.
    EXPECT_EQ(describe(parseCssColor("rgb(" + std::string(5000, '0') + "1,2,3)")), expected(1, 2, 3, 1));
}

} // namespace
