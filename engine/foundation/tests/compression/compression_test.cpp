/*
 * Checks inflating gzip and zlib data into a block the caller frees, and the tests that recognise
 * a buffer by its first bytes. Inputs are packed at run time by the testing_zlib helpers from
 * repeatable text, then unpacked and compared, or damaged first to check that failure gives length
 * 0 and a null block.
 */
#include "engine/foundation/CompressionUtils.h"

#include "engine/foundation/tests/support/ZlibHelpers.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <string>
#include <vector>

using engine::CompressionUtils;

namespace {

// A fixed seed makes the text the same on each run. The letters a to g come from the upper bits of
// x, as the low bits of such a generator repeat quickly.
std::string sampleText(size_t size) {
    std::string s;
    s.reserve(size);
    unsigned x = 12345;
    while (s.size() < size) {
        x = x * 1103515245u + 12345u;
        s.push_back(static_cast<char>('a' + (x >> 16) % 7));
    }
    return s;
}

std::string inflateToString(const std::vector<unsigned char>& in, ssize_t* length) {
    // Starts non-null so that a failure is seen as null only when inflateMemory wrote it.
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    *length = CompressionUtils::inflateMemory(in.data(), static_cast<ssize_t>(in.size()), &out);
    if (!out) return "<null>";
    std::string s(reinterpret_cast<char*>(out), static_cast<size_t>(*length));
    free(out);
    return s;
}

} // namespace

TEST(InflateTest, GzipAndZlibGiveTheSameBytes) {
    // The explicit length 5 keeps the leading zero byte, which checks that output is not cut at a
    // terminator.
    const std::string text = sampleText(10000) + std::string("\0tail", 5);
    ssize_t gzLength = 0, zLength = 0;
    EXPECT_EQ(inflateToString(testing_zlib::gzipBytes(text), &gzLength), text);
    EXPECT_EQ(inflateToString(testing_zlib::zlibBytes(text), &zLength), text);
    EXPECT_EQ(gzLength, static_cast<ssize_t>(text.size()));
    EXPECT_EQ(zLength, static_cast<ssize_t>(text.size()));
}

TEST(InflateTest, OutputGrowsByDoublingFromTheHint) {
    // Above 524288, so two doublings from 262144 are needed before the text fits.
    const std::string text = sampleText(600000);
    const auto packed = testing_zlib::gzipBytes(text);
    unsigned char* out = nullptr;
    const ssize_t length = CompressionUtils::inflateMemory(packed.data(), static_cast<ssize_t>(packed.size()), &out);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(length, 600000);
    // 262144 -> 524288 -> 1048576
    EXPECT_GE(malloc_usable_size(out), 1048576u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 600000), text);
    free(out);

    // A tiny hint still reaches the whole output.
    out = nullptr;
    // Starting from one byte forces many growth steps, and the full length must still come back.
    EXPECT_EQ(CompressionUtils::inflateMemoryWithSizeHint(packed.data(), static_cast<ssize_t>(packed.size()), &out, 1),
              600000);
    free(out);
}

TEST(InflateTest, BadInputGivesZeroAndNoBlock) {
    const auto gz = testing_zlib::gzipBytes(sampleText(5000));
    auto corrupt = testing_zlib::zlibBytes(sampleText(5000));
    // XOR with a non-zero value is sure to change the byte, whatever the packer produced there.
    corrupt[corrupt.size() / 2] ^= 0xFF;
    corrupt[corrupt.size() / 2 + 1] ^= 0x5A;
    auto badHeader = testing_zlib::zlibBytes("hello");
    badHeader[0] = 0x00;
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    const std::vector<Case> cases = {
        {"truncated gzip", std::vector<unsigned char>(gz.begin(), gz.begin() + static_cast<long>(gz.size() / 2))},
        {"gzip missing its trailer", std::vector<unsigned char>(gz.begin(), gz.end() - 4)},
        {"corrupt zlib", corrupt},
        {"bad header", badHeader},
        {"plain text", {'h', 'e', 'l', 'l', 'o'}},
        {"gzip magic only", {0x1F, 0x8B}},
    };
    for (const auto& c : cases) {
        // Reset to a non-null value for each case, so a null left by the previous one cannot pass
        // for this one.
        unsigned char* out = reinterpret_cast<unsigned char*>(1);
        EXPECT_EQ(CompressionUtils::inflateMemory(c.bytes.data(), static_cast<ssize_t>(c.bytes.size()), &out), 0)
            << c.name;
        EXPECT_EQ(out, nullptr) << c.name;
    }
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    // A null input with length 0 must be refused and still clear the output pointer.
    EXPECT_EQ(CompressionUtils::inflateMemory(nullptr, 0, &out), 0);
    EXPECT_EQ(out, nullptr);
}

TEST(InflateTest, DecompressionBombFailsCleanly) {
    // The output would be one byte over the cap, the smallest size that must be refused.
    const auto overCap = testing_zlib::zerosStream(CompressionUtils::kMaxInflatedLength + 1, 31);
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    EXPECT_EQ(CompressionUtils::inflateMemory(overCap.data(), static_cast<ssize_t>(overCap.size()), &out), 0);
    EXPECT_EQ(out, nullptr);
}

TEST(InflateTest, BufferTests) {
    const unsigned char gz[] = {0x1F, 0x8B, 0x08};
    const unsigned char plainEcz[16] = {'C', 'C', 'Z', '!'};
    const unsigned char cipherEcz[16] = {'C', 'C', 'Z', 'p'};
    const unsigned char otherEcz[16] = {'C', 'C', 'Z', 'q'};
    // Two bytes are enough to recognise gzip, while the same bytes with a length of 1 are not, and
    // starting one byte later misses the magic.
    EXPECT_TRUE(CompressionUtils::isGZipBuffer(gz, 2));
    EXPECT_TRUE(CompressionUtils::isGZipBuffer(gz, 3));
    EXPECT_FALSE(CompressionUtils::isGZipBuffer(gz, 1));
    EXPECT_FALSE(CompressionUtils::isGZipBuffer(gz + 1, 2));
    EXPECT_TRUE(CompressionUtils::isECZBuffer(plainEcz, 16));
    EXPECT_TRUE(CompressionUtils::isECZBuffer(cipherEcz, 16));
    // The magic is right but one byte of the 16-byte header is lacking, so the length alone
    // decides.
    EXPECT_FALSE(CompressionUtils::isECZBuffer(plainEcz, 15));
    EXPECT_FALSE(CompressionUtils::isECZBuffer(otherEcz, 16));
}
