/*
 * Turns a CSS colour string into three bytes and a 0..1 alpha. parseCssColor first strips spaces
 * and lowers the case into one buffer, and the readers below work on views of it, so they need not
 * deal with capitals or blanks. Text starting with '#' goes to fromHex, then findNamed tries the
 * keyword table, and what is left goes to fromFunction, which splits the arguments and reads them
 * with channel, unit or fromHsl. Failure has no signal of its own: a reader that gives up returns
 * a default CssColor, which is opaque black, and a caller cannot tell that from "black".
 */
#include "engine/canvas/CSSColorParser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace engine {

// Apart from the first entry the names must stay in ascending byte order and in lower case,
// because findNamed searches them by halves with text already lowered. A new keyword goes in at
// its sorted place and kCssNamedColorCount grows with it; a count larger than the list would leave
// entries with a null name for the search to compare.
const CssNamedColor cssNamedColors[kCssNamedColorCount] = {
    {"transparent", {0, 0, 0, 0.0f}},
    {"aliceblue", {240, 248, 255, 1.0f}},
    {"antiquewhite", {250, 235, 215, 1.0f}},
    {"aqua", {0, 255, 255, 1.0f}},
    {"aquamarine", {127, 255, 212, 1.0f}},
    {"azure", {240, 255, 255, 1.0f}},
    {"beige", {245, 245, 220, 1.0f}},
    {"bisque", {255, 228, 196, 1.0f}},
    {"black", {0, 0, 0, 1.0f}},
    {"blanchedalmond", {255, 235, 205, 1.0f}},
    {"blue", {0, 0, 255, 1.0f}},
    {"blueviolet", {138, 43, 226, 1.0f}},
    {"brown", {165, 42, 42, 1.0f}},
    {"burlywood", {222, 184, 135, 1.0f}},
    {"cadetblue", {95, 158, 160, 1.0f}},
    {"chartreuse", {127, 255, 0, 1.0f}},
    {"chocolate", {210, 105, 30, 1.0f}},
    {"coral", {255, 127, 80, 1.0f}},
    {"cornflowerblue", {100, 149, 237, 1.0f}},
    {"cornsilk", {255, 248, 220, 1.0f}},
    {"crimson", {220, 20, 60, 1.0f}},
    {"cyan", {0, 255, 255, 1.0f}},
    {"darkblue", {0, 0, 139, 1.0f}},
    {"darkcyan", {0, 139, 139, 1.0f}},
    {"darkgoldenrod", {184, 134, 11, 1.0f}},
    {"darkgray", {169, 169, 169, 1.0f}},
    {"darkgreen", {0, 100, 0, 1.0f}},
    {"darkgrey", {169, 169, 169, 1.0f}},
    {"darkkhaki", {189, 183, 107, 1.0f}},
    {"darkmagenta", {139, 0, 139, 1.0f}},
    {"darkolivegreen", {85, 107, 47, 1.0f}},
    {"darkorange", {255, 140, 0, 1.0f}},
    {"darkorchid", {153, 50, 204, 1.0f}},
    {"darkred", {139, 0, 0, 1.0f}},
    {"darksalmon", {233, 150, 122, 1.0f}},
    {"darkseagreen", {143, 188, 143, 1.0f}},
    {"darkslateblue", {72, 61, 139, 1.0f}},
    {"darkslategray", {47, 79, 79, 1.0f}},
    {"darkslategrey", {47, 79, 79, 1.0f}},
    {"darkturquoise", {0, 206, 209, 1.0f}},
    {"darkviolet", {148, 0, 211, 1.0f}},
    {"deeppink", {255, 20, 147, 1.0f}},
    {"deepskyblue", {0, 191, 255, 1.0f}},
    {"dimgray", {105, 105, 105, 1.0f}},
    {"dimgrey", {105, 105, 105, 1.0f}},
    {"dodgerblue", {30, 144, 255, 1.0f}},
    {"firebrick", {178, 34, 34, 1.0f}},
    {"floralwhite", {255, 250, 240, 1.0f}},
    {"forestgreen", {34, 139, 34, 1.0f}},
    {"fuchsia", {255, 0, 255, 1.0f}},
    {"gainsboro", {220, 220, 220, 1.0f}},
    {"ghostwhite", {248, 248, 255, 1.0f}},
    {"gold", {255, 215, 0, 1.0f}},
    {"goldenrod", {218, 165, 32, 1.0f}},
    {"gray", {128, 128, 128, 1.0f}},
    {"green", {0, 128, 0, 1.0f}},
    {"greenyellow", {173, 255, 47, 1.0f}},
    {"grey", {128, 128, 128, 1.0f}},
    {"honeydew", {240, 255, 240, 1.0f}},
    {"hotpink", {255, 105, 180, 1.0f}},
    {"indianred", {205, 92, 92, 1.0f}},
    {"indigo", {75, 0, 130, 1.0f}},
    {"ivory", {255, 255, 240, 1.0f}},
    {"khaki", {240, 230, 140, 1.0f}},
    {"lavender", {230, 230, 250, 1.0f}},
    {"lavenderblush", {255, 240, 245, 1.0f}},
    {"lawngreen", {124, 252, 0, 1.0f}},
    {"lemonchiffon", {255, 250, 205, 1.0f}},
    {"lightblue", {173, 216, 230, 1.0f}},
    {"lightcoral", {240, 128, 128, 1.0f}},
    {"lightcyan", {224, 255, 255, 1.0f}},
    {"lightgoldenrodyellow", {250, 250, 210, 1.0f}},
    {"lightgray", {211, 211, 211, 1.0f}},
    {"lightgreen", {144, 238, 144, 1.0f}},
    {"lightgrey", {211, 211, 211, 1.0f}},
    {"lightpink", {255, 182, 193, 1.0f}},
    {"lightsalmon", {255, 160, 122, 1.0f}},
    {"lightseagreen", {32, 178, 170, 1.0f}},
    {"lightskyblue", {135, 206, 250, 1.0f}},
    {"lightslategray", {119, 136, 153, 1.0f}},
    {"lightslategrey", {119, 136, 153, 1.0f}},
    {"lightsteelblue", {176, 196, 222, 1.0f}},
    {"lightyellow", {255, 255, 224, 1.0f}},
    {"lime", {0, 255, 0, 1.0f}},
    {"limegreen", {50, 205, 50, 1.0f}},
    {"linen", {250, 240, 230, 1.0f}},
    {"magenta", {255, 0, 255, 1.0f}},
    {"maroon", {128, 0, 0, 1.0f}},
    {"mediumaquamarine", {102, 205, 170, 1.0f}},
    {"mediumblue", {0, 0, 205, 1.0f}},
    {"mediumorchid", {186, 85, 211, 1.0f}},
    {"mediumpurple", {147, 112, 219, 1.0f}},
    {"mediumseagreen", {60, 179, 113, 1.0f}},
    {"mediumslateblue", {123, 104, 238, 1.0f}},
    {"mediumspringgreen", {0, 250, 154, 1.0f}},
    {"mediumturquoise", {72, 209, 204, 1.0f}},
    {"mediumvioletred", {199, 21, 133, 1.0f}},
    {"midnightblue", {25, 25, 112, 1.0f}},
    {"mintcream", {245, 255, 250, 1.0f}},
    {"mistyrose", {255, 228, 225, 1.0f}},
    {"moccasin", {255, 228, 181, 1.0f}},
    {"navajowhite", {255, 222, 173, 1.0f}},
    {"navy", {0, 0, 128, 1.0f}},
    {"oldlace", {253, 245, 230, 1.0f}},
    {"olive", {128, 128, 0, 1.0f}},
    {"olivedrab", {107, 142, 35, 1.0f}},
    {"orange", {255, 165, 0, 1.0f}},
    {"orangered", {255, 69, 0, 1.0f}},
    {"orchid", {218, 112, 214, 1.0f}},
    {"palegoldenrod", {238, 232, 170, 1.0f}},
    {"palegreen", {152, 251, 152, 1.0f}},
    {"paleturquoise", {175, 238, 238, 1.0f}},
    {"palevioletred", {219, 112, 147, 1.0f}},
    {"papayawhip", {255, 239, 213, 1.0f}},
    {"peachpuff", {255, 218, 185, 1.0f}},
    {"peru", {205, 133, 63, 1.0f}},
    {"pink", {255, 192, 203, 1.0f}},
    {"plum", {221, 160, 221, 1.0f}},
    {"powderblue", {176, 224, 230, 1.0f}},
    {"purple", {128, 0, 128, 1.0f}},
    {"red", {255, 0, 0, 1.0f}},
    {"rosybrown", {188, 143, 143, 1.0f}},
    {"royalblue", {65, 105, 225, 1.0f}},
    {"saddlebrown", {139, 69, 19, 1.0f}},
    {"salmon", {250, 128, 114, 1.0f}},
    {"sandybrown", {244, 164, 96, 1.0f}},
    {"seagreen", {46, 139, 87, 1.0f}},
    {"seashell", {255, 245, 238, 1.0f}},
    {"sienna", {160, 82, 45, 1.0f}},
    {"silver", {192, 192, 192, 1.0f}},
    {"skyblue", {135, 206, 235, 1.0f}},
    {"slateblue", {106, 90, 205, 1.0f}},
    {"slategray", {112, 128, 144, 1.0f}},
    {"slategrey", {112, 128, 144, 1.0f}},
    {"snow", {255, 250, 250, 1.0f}},
    {"springgreen", {0, 255, 127, 1.0f}},
    {"steelblue", {70, 130, 180, 1.0f}},
    {"tan", {210, 180, 140, 1.0f}},
    {"teal", {0, 128, 128, 1.0f}},
    {"thistle", {216, 191, 216, 1.0f}},
    {"tomato", {255, 99, 71, 1.0f}},
    {"turquoise", {64, 224, 208, 1.0f}},
    {"violet", {238, 130, 238, 1.0f}},
    {"wheat", {245, 222, 179, 1.0f}},
    {"white", {255, 255, 255, 1.0f}},
    {"whitesmoke", {245, 245, 245, 1.0f}},
    {"yellow", {255, 255, 0, 1.0f}},
    {"yellowgreen", {154, 205, 50, 1.0f}},
};

namespace {

// Calls `read` with the piece as a terminated C string (the C library's
// readers stop at the first byte that does not belong to the number); a
// short piece is copied to the stack.
template <typename Read>
auto withTerminator(std::string_view piece, Read read) {
    char local[64];
    // Strictly less, since the terminator needs a byte of its own: 63 characters still fit the
    // stack, 64 go to the heap.
    if (piece.size() < sizeof(local)) {
        piece.copy(local, piece.size());
        local[piece.size()] = '\0';
        return read(local);
    }
    // The view may end in the middle of a longer text, so its data cannot be handed to the C
    // library directly.
    const std::string copy(piece);
    return read(copy.c_str());
}

// Text without a leading number gives 0, and a number too large for long stops at the limit of the
// type, so callers only have to check the range.
long readLong(std::string_view piece, int base) {
    return withTerminator(piece, [base](const char* text) { return std::strtol(text, nullptr, base); });
}

float readFloat(std::string_view piece) {
    return withTerminator(piece, [](const char* text) { return std::strtof(text, nullptr); });
}

// Capitals count as no digit here, because parseCssColor has lowered the text before any digit is
// read.
int hexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

// The digits after '#' as one number; what is not all hexadecimal digits is
// read the C library's way (a sign, "0x", digits up to the first other byte).
long readHex(std::string_view digits) {
    long v = 0;
    for (char ch : digits) {
        const int d = hexDigit(ch);
        // Starts over on the whole text and drops what was gathered so far: "12g" gives 0x12, so
        // "#12g" ends up as 0, 17, 34.
        if (d < 0) return readLong(digits, 16);
        // The callers pass three or six digits, so the value stays within 24 bits and cannot
        // overflow a long.
        v = v * 16 + d;
    }
    return v;
}

bool endsWithPercent(std::string_view piece) { return !piece.empty() && piece.back() == '%'; }

// NaN counts as the lower bound.
float clampUnit(float v) { return v > 1.0f ? 1.0f : (v > 0.0f ? v : 0.0f); }

// Rounds halves away from zero and keeps the result in 0..255, as converting a float outside that
// range to a byte is undefined.
uint8_t roundToByte(float v) {
    const float r = std::round(v);
    // Written as a negated comparison so that NaN, which fails every ordering test, ends here as 0
    // too.
    if (!(r > 0.0f)) return 0;
    return r > 255.0f ? 255 : static_cast<uint8_t>(r);
}

// A percentage is a share of 255 and may have a fraction: "50%" gives 127.5, rounded to 128. Other
// text is read as a whole number and cut at the first other byte, so "12.7" gives 12, "300" gives
// 255, "-5" gives 0 and an empty piece gives 0.
uint8_t channel(std::string_view piece) {
    if (endsWithPercent(piece)) return roundToByte(readFloat(piece) / 100.0f * 255.0f);
    const long v = readLong(piece, 10);
    return v < 0 ? 0 : (v > 255 ? 255 : static_cast<uint8_t>(v));
}

// Reads alpha, saturation and lightness. "50%" gives 0.5, while a bare "50" is taken as 50 and
// clamped to 1, so the percent sign matters.
float unit(std::string_view piece) {
    float v = readFloat(piece);
    if (endsWithPercent(piece)) v /= 100.0f;
    return clampUnit(v);
}

// Brings a hue (in turns) into 0..1 the way repeated +1/-1 steps do; far-out
// values, where a float step no longer moves, are folded instead of looped.
float wrapHue(float h) {
    // Infinity would keep the loops below running for ever, since taking 1 from it changes
    // nothing.
    if (!std::isfinite(h)) return 0.0f;
    if (std::fabs(h) > 65536.0f) {
        const bool positive = h > 0.0f;
        // fmod keeps the sign of its first operand, so a negative hue needs one step up to land in
        // the range.
        h = std::fmod(h, 1.0f);
        if (h < 0.0f) h += 1.0f;
        // The loop below stops at 1 for a positive whole number of turns (3 goes to 2, then 1), so
        // the folded result is 1 here as well, not 0.
        if (h == 0.0f && positive) h = 1.0f;
        return h;
    }
    while (h < 0.0f) h += 1.0f;
    while (h > 1.0f) h -= 1.0f;
    return h;
}

// One colour channel at position t on the hue circle: it climbs from m1 to m2 over the first
// sixth, stays at m2 up to one half, falls back by two thirds and rests at m1 for the remainder.
// The caller shifts a hue in 0..1 by at most a third, so a single step of 1 is enough to bring t
// back into range.
float hueToChannel(float m1, float m2, float t) {
    if (t < 0.0f) {
        t += 1.0f;
    } else if (t > 1.0f) {
        t -= 1.0f;
    }
    if (t * 6.0f < 1.0f) return m1 + (m2 - m1) * t * 6.0f;
    if (t * 2.0f < 1.0f) return m2;
    if (t * 3.0f < 2.0f) return m1 + (m2 - m1) * (2.0f / 3.0f - t) * 6.0f;
    return m1;
}

// m1 and m2 are the lowest and highest channel values, and the three channels read the same curve
// a third of a turn apart. For hsl(120,100%,50%) h is 1/3, m2 is 1 and m1 is 0, so green sits on
// the plateau and red and blue at the bottom: 0, 255, 0. Alpha is left at 1 for fromFunction to
// set.
CssColor fromHsl(std::string_view hue, std::string_view saturation, std::string_view lightness) {
    const float h = wrapHue(readFloat(hue) / 360.0f);
    const float s = unit(saturation);
    const float l = unit(lightness);
    const float m2 = l <= 0.5f ? l * (s + 1.0f) : l + s - l * s;
    const float m1 = l * 2.0f - m2;
    CssColor c;
    c.r = roundToByte(hueToChannel(m1, m2, h + 1.0f / 3.0f) * 255.0f);
    c.g = roundToByte(hueToChannel(m1, m2, h) * 255.0f);
    c.b = roundToByte(hueToChannel(m1, m2, h - 1.0f / 3.0f) * 255.0f);
    return c;
}

// Accepts '#' with three or six characters after it; other lengths fall through to opaque black.
CssColor fromHex(std::string_view s) {
    CssColor c;
    if (s.size() == 4) {
        const long v = readHex(s.substr(1));
        // A minus sign read the C library's way can make the value negative, and its bits must not
        // be taken for channels.
        if (v < 0 || v > 0xFFF) return c;
        // Times 17 repeats the hex digit, as the short form demands: 0xF becomes 0xFF and 8
        // becomes 0x88, so "#f80" is 255, 136, 0.
        c.r = static_cast<uint8_t>(((v >> 8) & 0xF) * 17);
        c.g = static_cast<uint8_t>(((v >> 4) & 0xF) * 17);
        c.b = static_cast<uint8_t>((v & 0xF) * 17);
    } else if (s.size() == 7) {
        const long v = readHex(s.substr(1));
        if (v < 0 || v > 0xFFFFFF) return c;
        c.r = static_cast<uint8_t>((v >> 16) & 0xFF);
        c.g = static_cast<uint8_t>((v >> 8) & 0xFF);
        c.b = static_cast<uint8_t>(v & 0xFF);
    }
    return c;
}

// The keyword's colour, or null. The keywords after "transparent" are sorted.
const CssColor* findNamed(std::string_view name) {
    // "transparent" stands outside the alphabetical run, so it is compared on its own and the
    // search begins one entry later.
    if (name == cssNamedColors[0].name) return &cssNamedColors[0].color;
    const CssNamedColor* first = cssNamedColors + 1;
    const CssNamedColor* last = cssNamedColors + kCssNamedColorCount;
    const CssNamedColor* at = std::lower_bound(
        first, last, name, [](const CssNamedColor& entry, std::string_view key) { return entry.name < key; });
    // lower_bound gives the first name not less than the key, which may be a different keyword or
    // the end, so equality still has to be checked.
    return at != last && at->name == name ? &at->color : nullptr;
}

// The pieces of an argument list; a trailing empty piece is dropped. Stops
// past kMaxArguments pieces, which no function takes.
constexpr size_t kMaxArguments = 4;
// The extra slot lets a fifth piece be stored and counted, so a list that is too long fails the
// callers' count checks instead of looking like four arguments. The pieces are views and live only
// as long as the text they were cut from.
struct Arguments {
    std::string_view piece[kMaxArguments + 1];
    size_t count = 0;
};

Arguments splitArguments(std::string_view args) {
    Arguments pieces;
    size_t start = 0;
    while (start <= args.size() && pieces.count <= kMaxArguments) {
        const size_t comma = args.find(',', start);
        if (comma == std::string_view::npos) {
            // After a final comma start equals the size and nothing is added, so "1,2,3," counts
            // three pieces. An empty piece between commas is kept: "1,,3" also counts three, and
            // the middle one reads as 0.
            if (start < args.size()) pieces.piece[pieces.count++] = args.substr(start);
            break;
        }
        pieces.piece[pieces.count++] = args.substr(start, comma - start);
        start = comma + 1;
    }
    return pieces;
}

// The first ')' has to be the last character, so "rgb(1,2,3)x" and nested parentheses give black.
// The argument count must fit the name exactly: three for rgb and hsl, four for rgba and hsla.
CssColor fromFunction(std::string_view s) {
    CssColor c;
    const size_t open = s.find('(');
    const size_t close = s.find(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close + 1 != s.size() || close < open)
        return c;
    const std::string_view name = s.substr(0, open);
    const Arguments args = splitArguments(s.substr(open + 1, close - open - 1));
    const std::string_view* p = args.piece;
    if (name == "rgb" || name == "rgba") {
        if (args.count != (name == "rgba" ? 4u : 3u)) return c;
        c.r = channel(p[0]);
        c.g = channel(p[1]);
        c.b = channel(p[2]);
        c.a = args.count == 4 ? unit(p[3]) : 1.0f;
    } else if (name == "hsl" || name == "hsla") {
        if (args.count != (name == "hsla" ? 4u : 3u)) return c;
        c = fromHsl(p[0], p[1], p[2]);
        // Set after fromHsl, whose result replaces the whole colour including its alpha.
        c.a = args.count == 4 ? unit(p[3]) : 1.0f;
    } else {
        return c;
    }
    c.a = clampUnit(c.a);
    return c;
}

} // namespace

CssColor parseCssColor(const std::string& text) {
    // Every form is read without spaces and in lower case; colours set every
    // frame fit the stack.
    char local[64];
    // Declared outside the branch because s, and the view made from it, point into this string
    // until the function returns.
    std::string longer;
    char* s = local;
    // No terminator is stored, so a text of exactly 64 characters still fits the stack buffer.
    if (text.size() > sizeof(local)) {
        longer.resize(text.size());
        s = &longer[0];
    }
    size_t n = 0;
    for (char ch : text) {
        // Only the space character is dropped, wherever it stands: "r e d" reads as red, while a
        // tab stays in and spoils a keyword.
        if (ch == ' ') continue;
        s[n++] = ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
    }
    const std::string_view normal(s, n);
    if (n != 0 && normal[0] == '#') return fromHex(normal);
    if (const CssColor* named = findNamed(normal)) return *named;
    // Empty or unknown text arrives here too, has no parentheses and so comes back as opaque
    // black.
    return fromFunction(normal);
}

} // namespace engine
