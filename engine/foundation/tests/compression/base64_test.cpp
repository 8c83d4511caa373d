/*
 * Checks both forms of base64Decode: the one that hands back a block to free and the one that
 * fills the caller's buffer. The decode helper turns the first form into a string so that a table
 * of texts can be compared directly, and the failure tests also capture stderr to check or swallow
 * the message.
 */
#include "engine/foundation/Base64.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string decode(const std::string& text, int* length) {
    // A non-null start value shows that the decoder itself sets the pointer to null on failure;
    // otherwise the check below would not see it.
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    *length = engine::base64Decode(reinterpret_cast<const unsigned char*>(text.data()),
                                   static_cast<unsigned int>(text.size()), &out);
    if (!out) return "<null>";
    // Built from the length, since decoded bytes may include zeros.
    std::string s(reinterpret_cast<char*>(out), static_cast<size_t>(*length));
    free(out);
    return s;
}

} // namespace

TEST(Base64Test, DecodesTable) {
    struct Case {
        const char* text;
        std::string expected;
    };
    const Case cases[] = {
        {"QUJD", "ABC"},
        {"QQ=", "A"},
        {"QQ==", "A"},
        {"QUI=", "AB"},
        {"QUJDRQ=", "ABCE"}, // fills the whole block
        {"QUJDRA==", "ABCD"},
        {"QU\nJD\r\n RA==", "ABCD"}, // line breaks and spaces skipped
        {"QUJ", ""},                 // unfinished group, no '='
        {"QUJDRE", "ABC"},
        {"", ""},
        {"QUJD=QUJD", "ABC"}, // stops at the first '='
        {"AAEC/w==", std::string("\x00\x01\x02\xff", 4)},
        {"+/+/", "\xfb\xff\xbf"},
        {"=", ""},
    };
    for (const Case& c : cases) {
        int length = -1;
        EXPECT_EQ(decode(c.text, &length), c.expected) << c.text;
        EXPECT_EQ(length, static_cast<int>(c.expected.size())) << c.text;
    }
}

TEST(Base64Test, OneCharacterBeforePaddingFailsWithMessage) {
    // Both texts leave a single character before the padding: Q alone, and R after the full group
    // QUJD. One character carries 6 bits, 2 short of a byte.
    for (const char* text : {"Q=", "QUJDR==="}) {
        testing::internal::CaptureStderr();
        int length = -1;
        EXPECT_EQ(decode(text, &length), "<null>") << text;
        EXPECT_EQ(length, 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "base64Decode: encoding incomplete: at least 2 bits missing\n");
    }
}

TEST(Base64Test, DecodesIntoCallerBlock) {
    const char* text = "aGVsbG8gd29ybGQ=";
    // 16 characters give at most 12 bytes, plus one spare; this text decodes to 11.
    unsigned char out[strlen("aGVsbG8gd29ybGQ=") / 4 * 3 + 1];
    unsigned int length = 0;
    EXPECT_EQ(engine::base64Decode(reinterpret_cast<const unsigned char*>(text), 16, out, &length), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), length), "hello world");
    testing::internal::CaptureStderr();
    EXPECT_NE(engine::base64Decode(reinterpret_cast<const unsigned char*>("Q="), 2, out, &length), 0);
    testing::internal::GetCapturedStderr();
}
