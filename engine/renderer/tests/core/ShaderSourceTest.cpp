// The text steps of program generation: the defines block, integer defines
// and loop unrolling.
#include "engine/renderer/core/ShaderSource.h"
#include "tests/support/OutputCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <regex>
#include <string>

using namespace engine;
using namespace engine::renderer;

namespace {

// Compares the output of three string functions with exact expected text: definesBlock writes
// define lines, substituteIntegerDefines puts numbers in place of names, and unrollLoops repeats
// loop bodies. They work on plain strings and maps, so no device is needed and the tests do not
// rely on each other. Unrolling is checked against a table written by hand and then against a
// regular expression on random templates. The last test also captures the printed error, since an
// oversized loop is dropped with a message.
TEST(ShaderSourceTest, DefinesBlockWalksMapsFromLastToFirstEachAscending) {
    const DefineMap root = {{"B", Value(true)}, {"A", Value(3)}, {"SHARED", Value(true)}};
    const DefineMap pass = {{"D", Value(7.9)}, {"C", Value(false)}};
    const DefineMap renderer = {{"SHARED", Value(false)}, {"Z", Value("12")}};
    // SHARED appears once, with the value of the last map, which wins over root's true. Numbers
    // are cut to integers, 7.9 to 7, booleans become 1 or 0, and the string is written without
    // quotes.
    EXPECT_EQ(definesBlock({&root, &pass, &renderer}), "#define SHARED 0\n"
                                                       "#define Z 12\n"
                                                       "#define C 0\n"
                                                       "#define D 7\n"
                                                       "#define A 3\n"
                                                       "#define B 1\n"
                                                       "\n");
    // Without maps only the closing blank line remains.
    EXPECT_EQ(definesBlock({}), "\n");
}

TEST(ShaderSourceTest, IntegerDefinesReplaceEveryOccurrenceInAscendingNameOrder) {
    // N is an integer in both maps, so the higher map's 4 is used; COUNT is an integer only here,
    // and F is in neither map as an integer.
    const DefineMap low = {{"N", Value(9)}, {"COUNT", Value(2)}, {"F", Value(1.5f)}};
    const DefineMap high = {{"N", Value(4)}, {"COUNT", Value(true)}, {"FLAG", Value(true)}};
    const struct {
        const char* source;
        const char* expected;
    } cases[] = {
        // N from the higher map, also inside identifiers.
        {"float v[N]; int NN = N; vec2 uvN;", "float v[4]; int 44 = 4; vec2 uv4;"},
        // COUNT is boolean where first met, so the lower map's integer is used.
        {"for (int i = 0; i < COUNT; i++)", "for (int i = 0; i < 2; i++)"},
        // Floats and booleans stay as written.
        {"F FLAG", "F FLAG"},
    };
    for (const auto& c : cases) EXPECT_EQ(substituteIntegerDefines(c.source, {&low, &high}), c.expected);

    // Names are text, not patterns; an empty name replaces nothing.
    const DefineMap odd = {{"A.B", Value(1)}, {"", Value(5)}};
    // Read as a pattern, the dot would also match the x and turn AxB into 1. An empty name would
    // be found at every position, so it has to be skipped.
    EXPECT_EQ(substituteIntegerDefines("A.B AxB", {&odd}), "1 AxB");
}

TEST(ShaderSourceTest, LoopsUnrollByTheTable) {
    // The start is included and the end is not, so range(2, 2) and range(5, 2) produce nothing.
    // The body is everything between the closing parenthesis and the end marker, line breaks
    // included, which is why the first case has blank lines between its passes. The marker needs
    // no word boundary: endFory leaves a y behind.
    const struct {
        const char* source;
        const char* expected;
    } cases[] = {
        {"a\n#pragma for i in range(0, 3)\nc{i} += v[{i}];\n#pragma endFor\nb",
         "a\n\nc0 += v[0];\n\nc1 += v[1];\n\nc2 += v[2];\n\nb"},
        {"x#pragma for i in range(2, 2) body #pragma endFory", "xy"},
        {"#pragma for i in range(5, 2)B#pragma endFor", ""},
        {"#pragma for k in range(  1 ,2  )[{k}]#pragma endFor|#pragma for j in range(0,2)({j}{k})#pragma endFor",
         "[1]|(0{k})(1{k})"},
        // The inner endFor closes the outer loop; the rest stays as text.
        {"#pragma for i in range(0, 2)A#pragma for j in range(0, 2)B#pragma endFor C#pragma endFor",
         "A#pragma for j in range(0, 2)BA#pragma for j in range(0, 2)B C#pragma endFor"},
        // Headers that do not match stay untouched.
        {"#pragma for i in range(a, 2)X#pragma endFor", "#pragma for i in range(a, 2)X#pragma endFor"},
        {"#pragma for i in range(0, 2)#pragma endFor", "#pragma for i in range(0, 2)#pragma endFor"},
        {"#pragma for i in range(0, 2)X", "#pragma for i in range(0, 2)X"},
        {"#pragma  for i in range(0, 2)X#pragma endFor", "#pragma  for i in range(0, 2)X#pragma endFor"},
        // Text produced by unrolling is not searched again.
        {"#pragma for i in range(0, 1)#pragma for#pragma endFor", "#pragma for"},
        {"no loops", "no loops"},
    };
    for (const auto& c : cases) EXPECT_EQ(unrollLoops(c.source), c.expected) << c.source;
}

// The loop rules written as the ECMAScript pattern, for comparison only.
std::string unrollWithRegex(const std::string& source) {
    // The lazy +? stops at the first end marker but needs at least one character, so a loop with
    // an empty body does not match. [\s\S] is used because a dot does not match line breaks in
    // ECMAScript.
    static const std::regex loop(R"(#pragma for (\w+) in range\(\s*(\d+)\s*,\s*(\d+)\s*\)([\s\S]+?)#pragma endFor)",
                                 std::regex::ECMAScript);
    std::string out;
    // Marks the end of the source handled so far; text between matches and after the last one is
    // copied unchanged.
    auto last = source.cbegin();
    for (std::sregex_iterator it(source.cbegin(), source.cend(), loop), end; it != end; ++it) {
        const std::smatch& m = *it;
        out.append(last, m[0].first);
        const std::string mark = "{" + m[1].str() + "}";
        // atoi is undefined for values out of range, so this reference serves small bounds only;
        // huge ones have their own test below.
        for (int v = std::atoi(m[2].str().c_str()); v < std::atoi(m[3].str().c_str()); ++v) {
            std::string body = m[4].str();
            for (size_t at = body.find(mark); at != std::string::npos; at = body.find(mark, at)) {
                body.replace(at, mark.size(), std::to_string(v));
                // Moves past the inserted number before searching again. With v = 12, {i}{i}
                // becomes 12{i} and the search goes on at index 2.
                at += std::to_string(v).size();
            }
            out += body;
        }
        last = m[0].second;
    }
    out.append(last, source.cend());
    return out;
}

TEST(ShaderSourceTest, ScannerAgreesWithThePatternOnRandomTemplates) {
    // Whole headers (some broken), bodies and closings, so loops form often.
    const char* pieces[] = {"#pragma for i in range(0, 3)",
                            "#pragma for j in range( 2 ,4 )",
                            "#pragma for i in range(1,1)",
                            "#pragma for k_2 in range(0,\n2\t)",
                            "#pragma for i in range(a, 2)",
                            "#pragma for  i in range(0, 2)",
                            "#pragma for i in range(0 2)",
                            "#pragma for ",
                            "x{i}",
                            "{j}\n",
                            "{k_2}",
                            "y",
                            " ",
                            "\n",
                            "#pragma endFor",
                            "#pragma end",
                            "#pragma",
                            "{i",
                            "i}"};
    // The fixed seed repeats the same templates on every run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(17);
    // Both limits are inclusive, hence the - 1: 19 pieces give indices 0 to 18.
    std::uniform_int_distribution<size_t> pick(0, sizeof(pieces) / sizeof(pieces[0]) - 1);
    std::uniform_int_distribution<int> length(1, 40);
    int withLoops = 0;
    for (int n = 0; n < 3000; ++n) {
        std::string source;
        // The length is drawn once, from 1 to 40, and a new piece is picked on each pass.
        for (int k = length(random); k > 0; --k) source += pieces[pick(random)];
        const std::string expected = unrollWithRegex(source);
        // A matched loop always loses its header and end marker, so a changed text means that at
        // least one loop was found.
        if (expected != source) ++withLoops;
        ASSERT_EQ(unrollLoops(source), expected) << source;
    }
    // The sample holds enough loops to mean something.
    EXPECT_GT(withLoops, 30);
}

TEST(ShaderSourceTest, HugeBoundsSaturateAndOversizedLoopsAreDropped) {
    testsupport::OutputCapture cap;
    // The 20-digit bound is clamped to 2147483647, as the message shows. At no less than 5 bytes a
    // pass the result would run to gigabytes, so the size limit has to stop it early. Only that
    // loop disappears: the text around it stays and the second loop still unrolls to ok.
    const std::string out = unrollLoops("a#pragma for i in range(0, 99999999999999999999)body{i}#pragma endFor b"
                                        "#pragma for i in range(0, 1)ok#pragma endFor");
    EXPECT_EQ(out, "a bok");
    EXPECT_EQ(cap.out(),
              "E/renderer: Unroll For Loops Error: the loop over i in range(0, 2147483647) unrolls to more than "
              "1048576 bytes; it is left out.\n");
}

} // namespace
