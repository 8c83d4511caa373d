#pragma once

// A small XXTEA encryptor, written apart from the engine's decryptor, for
// making encrypted script fixtures (".jsc") in tests and with the
// xxtea_encrypt tool built beside these tests.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testing_xxtea {

inline void encryptWords(uint32_t* v, size_t n, const uint32_t k[4]) {
    const uint32_t delta = 0x9E3779B9u;
    if (n < 2) return;
    uint32_t rounds = static_cast<uint32_t>(6 + 52 / n);
    uint32_t sum = 0;
    uint32_t z = v[n - 1];
    while (rounds-- > 0) {
        sum += delta;
        const uint32_t e = (sum >> 2) & 3;
        for (size_t p = 0; p < n; ++p) {
            const uint32_t y = v[(p + 1) % n];
            const uint32_t mix = (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
            v[p] += mix;
            z = v[p];
        }
    }
}

inline void keyWords(const unsigned char* key, size_t keyLen, uint32_t out[4]) {
    unsigned char padded[16] = {};
    for (size_t i = 0; i < keyLen && i < 16; ++i) padded[i] = key[i];
    for (int i = 0; i < 4; ++i) {
        out[i] = 0;
        for (int b = 0; b < 4; ++b) out[i] |= static_cast<uint32_t>(padded[4 * i + b]) << (8 * b);
    }
}

// Packs the bytes into little-endian words, appends the length word and
// encrypts; the result is what xxtea_decrypt reads.
inline std::vector<unsigned char> encrypt(const void* data, size_t len, const void* key, size_t keyLen) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    const size_t n = (len + 3) / 4 + 1;
    std::vector<uint32_t> v(n, 0);
    for (size_t i = 0; i < len; ++i) v[i / 4] |= static_cast<uint32_t>(bytes[i]) << (8 * (i % 4));
    v[n - 1] = static_cast<uint32_t>(len);
    uint32_t k[4];
    keyWords(static_cast<const unsigned char*>(key), keyLen, k);
    encryptWords(v.data(), n, k);
    std::vector<unsigned char> out(n * 4);
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<unsigned char>(v[i / 4] >> (8 * (i % 4)));
    return out;
}

} // namespace testing_xxtea
