#include "engine/foundation/Xxtea.h"

#include "engine/foundation/tests/support/XxteaEncryptor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Decrypts and returns the text, or "<null>".
std::string decrypt(const std::vector<unsigned char>& data, const std::string& key, uint32_t* length = nullptr) {
    uint32_t n = 12345;
    unsigned char* out =
        xxtea_decrypt(data.data(), static_cast<uint32_t>(data.size()),
                      reinterpret_cast<const unsigned char*>(key.data()), static_cast<uint32_t>(key.size()), &n);
    if (length) *length = n;
    if (!out) {
        EXPECT_EQ(n, 0u);
        return "<null>";
    }
    EXPECT_EQ(out[n], 0) << "missing terminating zero";
    std::string s(reinterpret_cast<char*>(out), n);
    free(out);
    return s;
}

std::vector<unsigned char> encrypt(const std::string& text, const std::string& key) {
    return testing_xxtea::encrypt(text.data(), text.size(), key.data(), key.size());
}

} // namespace

TEST(XxteaTest, PublishedVectorForTheWordCipher) {
    // Two zero words under the zero key.
    uint32_t v[2] = {0, 0};
    const uint32_t key[4] = {0, 0, 0, 0};
    engine::xxteaEncipherWords(v, 2, key);
    EXPECT_EQ(v[0], 0x053704abu);
    EXPECT_EQ(v[1], 0x575d8c80u);
    engine::xxteaDecipherWords(v, 2, key);
    EXPECT_EQ(v[0], 0u);
    EXPECT_EQ(v[1], 0u);
}

TEST(XxteaTest, DecryptsWhatTheToolEncrypts) {
    const std::string key = "0123456789abcdef";
    // Lengths around word boundaries, with an embedded zero byte.
    for (size_t len : {1, 3, 4, 5, 7, 8, 9, 64, 1001}) {
        std::string text;
        for (size_t i = 0; i < len; ++i) text.push_back(static_cast<char>(i == 2 ? 0 : 'a' + i % 26));
        uint32_t outLength = 0;
        EXPECT_EQ(decrypt(encrypt(text, key), key, &outLength), text) << len;
        EXPECT_EQ(outLength, len);
    }
    EXPECT_EQ(decrypt(encrypt("", key), key), "<null>"); // one word of data: never decrypted
}

TEST(XxteaTest, KeysArePaddedOrCut) {
    const std::string text = "console.log('hi');";
    EXPECT_EQ(decrypt(encrypt(text, std::string("abcde") + std::string(11, '\0')), "abcde"), text);
    EXPECT_EQ(decrypt(encrypt(text, "abcde"), std::string("abcde") + std::string(11, '\0')), text);
    EXPECT_EQ(decrypt(encrypt(text, "0123456789abcdef"), "0123456789abcdefXYZW"), text);
    EXPECT_EQ(decrypt(encrypt(text, "0123456789abcdef"), "0123456789abcdeX"), "<null>");
}

TEST(XxteaTest, RejectsBadLengthsAndShortData) {
    const std::string key = "k";
    auto withLengthWord = [&](uint32_t wordCount, uint32_t lengthWord) {
        std::vector<uint32_t> v(wordCount, 0x41414141u);
        v.back() = lengthWord;
        uint32_t k[4];
        testing_xxtea::keyWords(reinterpret_cast<const unsigned char*>(key.data()), key.size(), k);
        testing_xxtea::encryptWords(v.data(), v.size(), k);
        std::vector<unsigned char> bytes(v.size() * 4);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(v[i / 4] >> (8 * (i % 4)));
        return bytes;
    };
    // n = 4 words: the length word must lie in 9..12.
    struct Case {
        uint32_t length;
        bool ok;
    };
    for (const Case& c : std::vector<Case>{{8, false}, {9, true}, {12, true}, {13, false}, {0xFFFFFFFFu, false}}) {
        uint32_t n = 0;
        const std::string out = decrypt(withLengthWord(4, c.length), key, &n);
        EXPECT_EQ(out != "<null>", c.ok) << c.length;
        if (c.ok) {
            EXPECT_EQ(n, c.length);
        }
    }
    EXPECT_EQ(decrypt({1, 2, 3, 4}, key), "<null>");
    EXPECT_EQ(decrypt({1, 2}, key), "<null>");
    EXPECT_EQ(decrypt({}, key), "<null>");
}
