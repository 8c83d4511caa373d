/*
 * Checks unpacking of ECZ containers, plain (kind '!') and enciphered (kind 'p'), and the key
 * stream behind the second kind. The tests build containers byte by byte with makeEcz, encipher
 * them with a key stream made by the separate testing_xxtea helper, and compare what the engine
 * returns. Since enciphering is an XOR, the same word positions and key-stream order must be used
 * on both sides. Other tests feed zero words to decipherECZContent, which exposes the key stream
 * directly.
 */
#include "engine/foundation/CompressionUtils.h"

#include "engine/foundation/tests/support/XxteaEncryptor.h"
#include "engine/foundation/tests/support/ZlibHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using engine::CompressionUtils;

namespace {

// The key stream worked out apart from the engine: the words 0..1023
// encrypted with XXTEA under the all-zero key.
const std::vector<uint32_t>& expectedKeyStream() {
    // A function-local static is initialised once even when threads race for it, and later calls
    // return the same vector.
    static const std::vector<uint32_t> stream = [] {
        std::vector<uint32_t> v(1024);
        // The word index is the plaintext; the 1024 words are then encrypted together as one
        // block, so changing the count would change the whole stream.
        for (uint32_t i = 0; i < 1024; ++i) v[i] = i;
        const uint32_t key[4] = {0, 0, 0, 0};
        testing_xxtea::encryptWords(v.data(), v.size(), key);
        return v;
    }();
    return stream;
}

// Reads least significant byte first, whatever the host order: bytes 01 02 03 04 give 0x04030201.
// The caller must leave four bytes from offset.
uint32_t wordAt(const std::vector<unsigned char>& b, size_t offset) {
    return static_cast<uint32_t>(b[offset]) | static_cast<uint32_t>(b[offset + 1]) << 8 |
           static_cast<uint32_t>(b[offset + 2]) << 16 | static_cast<uint32_t>(b[offset + 3]) << 24;
}

std::vector<unsigned char> makeEcz(char kind, uint16_t type, uint16_t version, uint32_t declared,
                                   const std::vector<unsigned char>& stream) {
    // Type, version and declared length are stored most significant byte first, unlike the cipher
    // words: 3000 is 0x0BB8 and ends the header as 00 00 0B B8. Nothing checks the declared length
    // against the stream, which lets tests pass a wrong one.
    const unsigned char header[16] = {'C',
                                      'C',
                                      'Z',
                                      static_cast<unsigned char>(kind),
                                      static_cast<unsigned char>(type >> 8),
                                      static_cast<unsigned char>(type),
                                      static_cast<unsigned char>(version >> 8),
                                      static_cast<unsigned char>(version),
                                      0xAA,
                                      0xBB,
                                      0xCC,
                                      0xDD,
                                      static_cast<unsigned char>(declared >> 24),
                                      static_cast<unsigned char>(declared >> 16),
                                      static_cast<unsigned char>(declared >> 8),
                                      static_cast<unsigned char>(declared)};
    std::vector<unsigned char> b(16 + stream.size());
    for (size_t i = 0; i < 16; ++i) b[i] = header[i];
    for (size_t i = 0; i < stream.size(); ++i) b[16 + i] = stream[i];
    return b;
}

// Enciphers from offset 12 with the independently built key stream.
void encipher(std::vector<unsigned char>& b) {
    const auto& ks = expectedKeyStream();
    // Counting starts at offset 12, so the declared length is enciphered along with the stream.
    // One to three bytes left over at the end stay plain.
    const size_t count = (b.size() - 12) / 4;
    size_t k = 0;
    auto apply = [&](size_t word) {
        const uint32_t v = wordAt(b, 12 + word * 4) ^ ks[k];
        for (int i = 0; i < 4; ++i) b[12 + word * 4 + i] = static_cast<unsigned char>(v >> (8 * i));
        // k advances per enciphered word, not per position, and wraps to 0 after 1023.
        k = (k + 1) % 1024;
    };
    for (size_t i = 0; i < count && i < 512; ++i) apply(i);
    // Continues with k at 512 where the head stopped. Word 512 uses key word 512 and word 576 uses
    // key word 513.
    for (size_t i = 512; i < count; i += 64) apply(i);
}

std::string sample(size_t size) {
    std::string s;
    // The numbers vary from row to row but repeat after 1000 rows, so the text is repeatable and
    // compresses well.
    for (size_t i = 0; s.size() < size; ++i) s += "pixel row " + std::to_string(i * 7919 % 1000) + ";";
    s.resize(size);
    return s;
}

// Takes the bytes by value because deciphering writes into its input; the caller's container stays
// as it was. A negative result must come with a null block, and then result is not touched.
ssize_t unpack(std::vector<unsigned char> bytes, std::string* result) {
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    const ssize_t n = CompressionUtils::inflateECZBuffer(bytes.data(), static_cast<ssize_t>(bytes.size()), &out);
    if (n < 0) {
        EXPECT_EQ(out, nullptr);
        return n;
    }
    result->assign(reinterpret_cast<char*>(out), static_cast<size_t>(n));
    free(out);
    return n;
}

} // namespace

TEST(EczTest, PlainContainerUnpacksForVersionsUpToTwo) {
    const std::string text = sample(3000);
    for (uint16_t version : {0, 1, 2}) {
        std::string out;
        EXPECT_EQ(unpack(makeEcz('!', 0, version, 3000, testing_zlib::zlibBytes(text)), &out), 3000) << version;
        EXPECT_EQ(out, text);
    }
}

TEST(EczTest, BadHeadersAndLengthsAreRefused) {
    const std::string text = sample(3000);
    // A valid stream for 3000 bytes, so most cases below fail for the one thing their name
    // mentions.
    const auto z = testing_zlib::zlibBytes(text);
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    auto wrongMagic = makeEcz('!', 0, 0, 3000, z);
    wrongMagic[1] = 'D';
    auto plainCipher = makeEcz('p', 0, 0, 3000, z); // not enciphered, so deciphering garbles it
    const std::vector<Case> cases = {
        {"plain version 3", makeEcz('!', 0, 3, 3000, z)},
        {"plain compression type 1", makeEcz('!', 1, 0, 3000, z)},
        {"enciphered version 1", makeEcz('p', 0, 1, 3000, z)},
        {"enciphered compression type 1", makeEcz('p', 1, 0, 3000, z)},
        {"unknown kind", makeEcz('x', 0, 0, 3000, z)},
        {"wrong magic", wrongMagic},
        {"declared length too small", makeEcz('!', 0, 0, 2999, z)},
        {"declared length too large", makeEcz('!', 0, 0, 3001, z)},
        {"absurd declared length", makeEcz('!', 0, 0, 0xFFFFFFF0u, z)},
        {"length beyond what the input can hold", makeEcz('!', 0, 0, 1u << 27, {0x78, 0x9C, 0x03, 0x00})},
        {"truncated stream", makeEcz('!', 0, 0, 3000, std::vector<unsigned char>(z.begin(), z.end() - 6))},
        {"not enciphered", plainCipher},
        {"header only", makeEcz('!', 0, 0, 0, {})},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(unpack(c.bytes, &out), -1) << c.name;
    }
}

TEST(EczTest, EncipheredContainersUnpack) {
    // Short content (every word enciphered) and long content (only the head and
    // every 64th word after it).
    for (size_t size : {500, 200000}) {
        const std::string text = sample(size);
        auto bytes = makeEcz('p', 0, 0, static_cast<uint32_t>(size), testing_zlib::zlibBytes(text));
        // Kept before enciphering, to compare with the deciphered bytes below.
        const auto plain = bytes;
        encipher(bytes);
        std::string out;
        EXPECT_EQ(unpack(bytes, &out), static_cast<ssize_t>(size));
        EXPECT_EQ(out, text);

        // Deciphering happens in place on the caller's bytes.
        std::vector<unsigned char> inPlace = bytes;
        unsigned char* block = nullptr;
        // Called directly because unpack works on a copy and would hide the change. The comparison
        // covers the header too, so the kind byte must remain 'p'.
        CompressionUtils::inflateECZBuffer(inPlace.data(), static_cast<ssize_t>(inPlace.size()), &block);
        free(block);
        EXPECT_EQ(inPlace, plain);
    }
}

TEST(EczTest, KeyStreamCoversTheHeadThenEverySixtyFourthWord) {
    const auto& ks = expectedKeyStream();
    // The head takes 512 key words and the 513 later positions take one each, 1025 in all, one
    // more than the stream holds.
    const size_t count = 512 + 513 * 64; // long enough for the key stream to wrap
    // XOR with zero leaves the key word itself, so the buffer afterwards shows which key word went
    // where.
    std::vector<unsigned char> words(count * 4, 0);
    CompressionUtils::decipherECZContent(words.data(), count);
    for (size_t i = 0; i < 512; ++i) ASSERT_EQ(wordAt(words, i * 4), ks[i]) << i;
    size_t k = 512;
    for (size_t i = 512; i < count; ++i) {
        if ((i - 512) % 64 == 0) {
            ASSERT_EQ(wordAt(words, i * 4), ks[k % 1024]) << i;
            ++k;
        } else {
            // Words between the sparse positions must come through unchanged.
            ASSERT_EQ(wordAt(words, i * 4), 0u) << i;
        }
    }
    EXPECT_EQ(k, 1025u); // the last enciphered word used key-stream word 0 again

    // Short content: every word, key stream from its start.
    std::vector<unsigned char> shortWords(10 * 4, 0);
    CompressionUtils::decipherECZContent(shortWords.data(), 10);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(wordAt(shortWords, i * 4), ks[i]);
}

TEST(EczTest, KeyStreamIsBuiltOnceAcrossThreads) {
    const auto& ks = expectedKeyStream();
    // 600 words reach past the head, so words 512 and 576 are covered as well.
    std::vector<std::vector<unsigned char>> results(8, std::vector<unsigned char>(600 * 4, 0));
    std::vector<std::thread> threads;
    for (auto& r : results) threads.emplace_back([&r] { CompressionUtils::decipherECZContent(r.data(), 600); });
    // The buffers may be read only after all threads have finished.
    for (auto& t : threads) t.join();
    for (const auto& r : results) {
        EXPECT_EQ(wordAt(r, 0), ks[0]);
        // The last word of the head and the first sparse one sit on either side of the change of
        // step.
        EXPECT_EQ(wordAt(r, 511 * 4), ks[511]);
        EXPECT_EQ(wordAt(r, 512 * 4), ks[512]);
        // Compares whole buffers, which catches a thread that saw a half-built stream at a
        // position not checked above.
        EXPECT_EQ(r, results[0]);
    }
}
