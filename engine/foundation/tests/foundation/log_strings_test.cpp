#include "engine/foundation/Log.h"
#include "engine/foundation/StringUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using engine::StringUtils::ConversionResult;

std::string bytes(std::initializer_list<unsigned char> list) { return std::string(list.begin(), list.end()); }

TEST(StringUtilsFormat, FormatsLikePrintf) {
    EXPECT_EQ(engine::StringUtils::format("%d-%s-%.2f", 7, "ab", 1.5), "7-ab-1.50");
    EXPECT_EQ(engine::StringUtils::format("%s", ""), "");
}

TEST(StringUtilsFormat, CutsAtOneHundredKilobytesLessOne) {
    const std::string big(200000, 'x');
    const std::string out = engine::StringUtils::format("%s", big.c_str());
    EXPECT_EQ(out.size(), 102399u);
    EXPECT_EQ(out, big.substr(0, 102399));
}

TEST(StringUtilsUTF8, GetValidUTF8StringSkipsBadBytesOneByOne) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {bytes({0x61, 0xFF, 0x62}), bytes({0x61, 0x62})},
        {bytes({0xC3, 0xA9}), bytes({0xC3, 0xA9})},
        {bytes({0xE0, 0x80, 0x80}), ""},        // overlong
        {bytes({0xE0, 0x80, 0x41}), "A"},       // scan resumes at the next byte
        {bytes({0xED, 0xA0, 0x80, 0x7A}), "z"}, // surrogate
        {bytes({0xF4, 0x90, 0x80, 0x80}), ""},  // above U+10FFFF
        {bytes({0x41, 0xE2, 0x82}), "A"},       // truncated at the end
        {bytes({0xF0, 0x9F, 0x98, 0x80}), bytes({0xF0, 0x9F, 0x98, 0x80})},
    };
    for (const auto& c : cases) {
        std::string out = "pre";
        engine::StringUtils::getValidUTF8String(c.input, out);
        EXPECT_EQ(out, "pre" + c.expected);
    }
}

TEST(StringUtilsUTF8, SequenceLengthFromLeadByte) {
    const std::vector<std::pair<uint8_t, int>> cases = {{0x00, 1}, {0x7F, 1}, {0xBF, 1}, {0xC0, 2}, {0xDF, 2},
                                                        {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF7, 4}, {0xF8, 5},
                                                        {0xFB, 5}, {0xFC, 6}, {0xFF, 6}};
    for (const auto& c : cases) {
        EXPECT_EQ(engine::StringUtils::utf8SequenceLength(c.first), c.second) << int(c.first);
    }
}

TEST(StringUtilsUTF8, WellFormedSequences) {
    struct Case {
        std::string seq;
        bool ok;
    };
    const std::vector<Case> cases = {
        {bytes({0x41}), true},
        {bytes({0x80}), false},       // stray trailing byte
        {bytes({0xC1, 0xBF}), false}, // overlong two-byte
        {bytes({0xC2, 0x80}), true},
        {bytes({0xE0, 0x9F, 0x80}), false}, // overlong three-byte
        {bytes({0xE0, 0xA0, 0x80}), true},
        {bytes({0xED, 0x9F, 0xBF}), true},        // U+D7FF
        {bytes({0xED, 0xA0, 0x80}), false},       // U+D800
        {bytes({0xF0, 0x8F, 0xBF, 0xBF}), false}, // overlong four-byte
        {bytes({0xF4, 0x8F, 0xBF, 0xBF}), true},  // U+10FFFF
        {bytes({0xF4, 0x90, 0x80, 0x80}), false}, // above U+10FFFF
        {bytes({0xF5, 0x80, 0x80, 0x80}), false},
        {bytes({0xC3, 0x41}), false}, // bad trailing byte
        {bytes({0xE2, 0x82}), false}, // runs past the end
        {bytes({0xF8, 0x80, 0x80, 0x80, 0x80}), false},
    };
    for (const auto& c : cases) {
        const auto* p = reinterpret_cast<const uint8_t*>(c.seq.data());
        EXPECT_EQ(engine::StringUtils::isWellFormedUTF8Sequence(p, p + c.seq.size()), c.ok) << c.seq;
    }
}

TEST(StringUtilsUTF8, UTF8ToUTF32) {
    std::u32string out = U"keep";
    EXPECT_TRUE(engine::StringUtils::UTF8ToUTF32(bytes({0xF0, 0x9F, 0x98, 0x80}), out));
    EXPECT_EQ(out, std::u32string(1, char32_t(0x1F600)));

    EXPECT_TRUE(engine::StringUtils::UTF8ToUTF32("a" + bytes({0xC3, 0xA9}) + "z", out));
    EXPECT_EQ(out, U"a\u00e9z");

    EXPECT_TRUE(engine::StringUtils::UTF8ToUTF32("", out));
    EXPECT_TRUE(out.empty());

    out = U"keep";
    EXPECT_FALSE(engine::StringUtils::UTF8ToUTF32("ab" + bytes({0xE2}), out));
    EXPECT_EQ(out, U"keep");
    EXPECT_FALSE(engine::StringUtils::UTF8ToUTF32(bytes({0xED, 0xA0, 0x80}), out));
    EXPECT_EQ(out, U"keep");
}

TEST(StringUtilsUTF8, DecodeReportsWhereItStopped) {
    struct Case {
        std::string input;
        size_t outRoom;
        ConversionResult result;
        size_t consumed;
        size_t written;
    };
    const std::vector<Case> cases = {
        {"abc", 3, engine::StringUtils::conversionOK, 3, 3},
        {"ab" + bytes({0xE2, 0x82}), 4, engine::StringUtils::sourceExhausted, 2, 2},
        {"ab" + bytes({0x80}) + "c", 4, engine::StringUtils::sourceIllegal, 2, 2},
        {"ab" + bytes({0xFF}) + "c", 4, engine::StringUtils::sourceExhausted, 2, 2}, // announces 6 bytes
        {"a" + bytes({0xC3, 0xA9}), 1, engine::StringUtils::targetExhausted, 1, 1},
    };
    for (const auto& c : cases) {
        std::vector<char32_t> out(c.outRoom + 1, 0);
        const auto* src = reinterpret_cast<const uint8_t*>(c.input.data());
        const uint8_t* srcBegin = src;
        char32_t* dst = out.data();
        const auto r =
            engine::StringUtils::decodeUTF8ToUTF32(&src, srcBegin + c.input.size(), &dst, out.data() + c.outRoom, true);
        EXPECT_EQ(r, c.result) << c.input;
        EXPECT_EQ(static_cast<size_t>(src - srcBegin), c.consumed) << c.input;
        EXPECT_EQ(static_cast<size_t>(dst - out.data()), c.written) << c.input;
    }
}

TEST(Utils, AtofKeepsSevenDecimals) {
    struct Case {
        const char* text;
        double expected;
    };
    const std::vector<Case> cases = {
        {"1.123456789", 1.1234567},
        {"3.14159265358979", 3.1415926},
        {"12", 12.0},
        {"-0.5", -0.5},
        {"abc", 0.0},
        {"1.23456789e5", 1.2345678e5}, // the exponent survives the cut
        {"2.5e-3", 2.5e-3},
        {"1.123456789xyz", 1.1234567},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(engine::utils::atof(c.text), c.expected) << c.text;
    }
    EXPECT_EQ(engine::utils::atof(nullptr), 0.0);
}

TEST(Utils, AtofReadsOnlyTheFirst255Characters) {
    std::string text(254, '1');
    text += "99999";
    EXPECT_DOUBLE_EQ(engine::utils::atof(text.c_str()), std::stod(text.substr(0, 255)));
}

TEST(Utils, NextPowerOfTwo) {
    const std::vector<std::pair<int, int>> cases = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {5, 8}, {64, 64}, {1025, 2048}};
    for (const auto& c : cases) {
        EXPECT_EQ(engine::utils::nextPowerOfTwo(c.first), c.second) << c.first;
    }
}

TEST(Utils, GettimeIsWallClockSeconds) {
    const double t = engine::utils::gettime();
    EXPECT_GT(t, 1.5e9);
    EXPECT_NEAR(t, static_cast<double>(time(nullptr)), 2.0);
}

TEST(Log, WritesOneLineToStdout) {
    testing::internal::CaptureStdout();
    engine::log("value %d %s", 42, "ok");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "value 42 ok\n");
}

// A message longer than the 16 KB block is formatted again in a larger block rather than cut.
TEST(Log, LongMessageIsWrittenWhole) {
    const std::string big(20000, 'y');
    testing::internal::CaptureStdout();
    engine::log("%s", big.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), big + "\n");

    const std::string edge(16380, 'z');
    testing::internal::CaptureStdout();
    engine::log("%s|%s", edge.c_str(), edge.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), edge + "|" + edge + "\n");
}

} // namespace
