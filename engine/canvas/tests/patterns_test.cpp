// The hand-written font and url matchers, by example and against the regular
// expressions they stand for on many generated strings.
#include "engine/canvas/CanvasPatterns.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>

namespace {

// Group 1 is bold, 2 the whole size, 3 and 4 its digits and fraction, 5 the family. The $ belongs
// to the quoted alternative alone: text after a quoted family spoils the match, while "Times New
// Roman" simply yields "Times".
const char kFontPattern[] = "(bold)?\\s*((\\d+)([\\.]\\d+)?)px\\s+([\\w-]+|\"[\\w -]+\"$)";
// The lazy group ends at the first quote that a closing parenthesis follows, so "url('a' b')"
// keeps its inner quote. The dot does not match a line break, so a path cannot span lines.
const char kUrlPattern[] = "url\\(\\s*'\\s*(.*?)\\s*'\\s*\\)";

std::string fontGroups(const std::string& text) {
    const auto m = engine::matchCanvasFont(text);
    if (!m) return "no match";
    return std::string(m->bold ? "bold" : "-") + "|" + m->size + "|" + m->family;
}

// Writes the groups in the same form as fontGroups, so the two strings can be compared directly.
std::string regexFontGroups(const std::string& text) {
    static const std::regex re(kFontPattern, std::regex::ECMAScript);
    std::smatch m;
    if (!std::regex_search(text, m, re)) return "no match";
    return std::string(m[1].matched && m[1].length() > 0 ? "bold" : "-") + "|" + m[2].str() + "|" + m[5].str();
}

// No match and an empty path both come back as "", as they do from fontPathFromSource.
std::string regexUrl(const std::string& text) {
    static const std::regex re(kUrlPattern, std::regex::ECMAScript);
    std::smatch m;
    if (!std::regex_search(text, m, re) || !m[1].matched) return "";
    return m[1].str();
}

TEST(CanvasPatterns, FontStrings) {
    struct Case {
        const char* text;
        const char* groups;
    };
    // In "24.5.5px" a match from 24 takes ".5" and then meets a dot instead of px, so the search
    // moves on and finds 5.5. In "bold italic 24px" only spaces may stand between bold and the
    // number, so bold is lost.
    const Case cases[] = {
        {"10px sans-serif", "-|10|sans-serif"},
        {"bold 24px Helvetica", "bold|24|Helvetica"},
        {"bold24px Helvetica", "bold|24|Helvetica"},
        {"bold italic 24px Arial", "-|24|Arial"},
        {"italic bold 12.5px Arial", "bold|12.5|Arial"},
        {"24px \"My Font\"", "-|24|\"My Font\""},
        {"24px \"My Font\" x", "no match"},
        {"24px \"My, Font\"", "no match"},
        {"24.px Arial", "no match"},
        {"24.5.5px Arial", "-|5.5|Arial"},
        {"px Arial", "no match"},
        {"24pxArial", "no match"},
        {"24px  Times New Roman", "-|24|Times"},
        {"x 1px -", "-|1|-"},
        {"12px\n\tA_b-9", "-|12|A_b-9"},
        {"", "no match"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fontGroups(c.text), c.groups) << c.text;
        // The expression is held to the same table, so a wrong expectation cannot pass by agreeing
        // with the matcher alone.
        EXPECT_EQ(regexFontGroups(c.text), c.groups) << c.text;
    }
}

TEST(CanvasPatterns, UrlSources) {
    struct Case {
        const char* text;
        const char* path;
    };
    const Case cases[] = {
        {"url('fonts/title.ttf')", "fonts/title.ttf"},
        {"url( 'fonts/a b.ttf' )", "fonts/a b.ttf"},
        {"url(\"fonts/a.ttf\")", ""},
        {"url(fonts/a.ttf)", ""},
        {"local(x), url('a.ttf') format('truetype')", "a.ttf"},
        {"url('a' b')", "a' b"},
        {"url('')", ""},
        {"url(\n'\n x.ttf \n'\n)", "x.ttf"},
        {"url('a\nb')", ""},
        {"url('a\nurl('b')", "b"},
        {"url('x') url('y')", "x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::fontPathFromSource(c.text), c.path) << c.text;
        EXPECT_EQ(regexUrl(c.text), c.path) << c.text;
    }
}

// Short strings over the alphabets that matter agree with the regular expressions.
TEST(CanvasPatterns, AgreeWithTheRegularExpressions) {
    // The fixed seed and the plain remainders below give the same strings on each run, so a
    // failure can be repeated.
    std::mt19937 rng(7);
    const std::string fontAlphabet = "bold 1.2px\"a-_\t";
    const std::string urlAlphabet = "url(' )\n\rxu";
    for (int i = 0; i < 20000; ++i) {
        std::string font, url;
        const int length = static_cast<int>(rng() % 14);
        for (int k = 0; k < length; ++k) font += fontAlphabet[rng() % fontAlphabet.size()];
        for (int k = 0; k < length; ++k) url += urlAlphabet[rng() % urlAlphabet.size()];
        // Random letters seldom spell a whole keyword, so some strings get a valid beginning that
        // lets the matchers go deeper.
        if (i % 3 == 0) font = "bold " + font;
        if (i % 2 == 0) url = "url('" + url;
        ASSERT_EQ(fontGroups(font), regexFontGroups(font)) << font;
        ASSERT_EQ(engine::fontPathFromSource(url), regexUrl(url)) << url;
    }
}

TEST(CanvasPatterns, LongInputStaysLinear) {
    // Retrying from each digit would cost about 200000 * 200000 / 2, or 20 billion, steps.
    const std::string digits(200000, '1');
    EXPECT_EQ(fontGroups(digits), "no match");
    EXPECT_EQ(fontGroups(digits + "px x"), "-|" + digits + "|x");
    std::string urls;
    for (int i = 0; i < 50000; ++i) urls += "url('";
    EXPECT_EQ(engine::fontPathFromSource(urls), "");
    // The first "url('" opens the match and the single "')" at the end closes it, so the path is
    // all but the first five characters.
    EXPECT_EQ(engine::fontPathFromSource(urls + "')"), urls.substr(5));
}

} // namespace
