/*
 * Enciphers and deciphers word blocks in place with XXTEA, and wraps the deciphering for byte
 * buffers. The wrapper packs key and data into little-endian words, deciphers them, checks the
 * length held in the last word and unpacks that many bytes. Both ciphers treat the block as a ring
 * and share one mixing function, so any change to one must be mirrored in the other.
 */
#include "engine/foundation/Xxtea.h"

#include <cstdlib>
#include <cstring>

namespace engine {

namespace {

constexpr uint32_t kDelta = 0x9E3779B9u;

inline uint32_t mx(uint32_t sum, uint32_t y, uint32_t z, size_t p, uint32_t e, const uint32_t key[4]) {
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
}

} // namespace

void xxteaEncipherWords(uint32_t* v, size_t n, const uint32_t key[4]) {
    if (n < 2) return;
    // Short blocks get more rounds: 2 words give 6 + 26 = 32, and 53 or more give 6.
    uint32_t rounds = static_cast<uint32_t>(6 + 52 / n);
    uint32_t sum = 0;
    // The last word is the left neighbour of word 0 in the ring.
    uint32_t z = v[n - 1];
    uint32_t y;
    do {
        sum += kDelta;
        const uint32_t e = (sum >> 2) & 3;
        size_t p = 0;
        for (; p < n - 1; ++p) {
            y = v[p + 1];
            z = v[p] += mx(sum, y, z, p, e, key);
        }
        y = v[0];
        z = v[n - 1] += mx(sum, y, z, p, e, key);
    } while (--rounds);
}

void xxteaDecipherWords(uint32_t* v, size_t n, const uint32_t key[4]) {
    if (n < 2) return;
    uint32_t rounds = static_cast<uint32_t>(6 + 52 / n);
    // Starts at the sum enciphering ended with, modulo 2^32, and steps back to zero.
    uint32_t sum = rounds * kDelta;
    uint32_t y = v[0];
    uint32_t z;
    do {
        const uint32_t e = (sum >> 2) & 3;
        size_t p = n - 1;
        // Runs from the end so that each word sees the neighbours it was enciphered with: the
        // right one already restored, the left one still enciphered.
        for (; p > 0; --p) {
            z = v[p - 1];
            y = v[p] -= mx(sum, y, z, p, e, key);
        }
        z = v[n - 1];
        y = v[0] -= mx(sum, y, z, p, e, key);
        sum -= kDelta;
    } while (--rounds);
}

} // namespace engine

unsigned char* xxtea_decrypt(const unsigned char* data, uint32_t data_len, const unsigned char* key, uint32_t key_len,
                             uint32_t* ret_length) {
    *ret_length = 0;
    if (data_len == 0 || !data) return nullptr;

    unsigned char keyBytes[16] = {};
    if (key) memcpy(keyBytes, key, key_len < 16 ? key_len : 16);
    uint32_t k[4];
    for (int i = 0; i < 4; ++i) {
        // Shifts make the word independent of host byte order: bytes 1, 2, 3, 4 give 0x04030201.
        k[i] = static_cast<uint32_t>(keyBytes[4 * i]) | static_cast<uint32_t>(keyBytes[4 * i + 1]) << 8 |
               static_cast<uint32_t>(keyBytes[4 * i + 2]) << 16 | static_cast<uint32_t>(keyBytes[4 * i + 3]) << 24;
    }

    const size_t n = (static_cast<size_t>(data_len) + 3) / 4;
    if (n < 2) return nullptr; // no room for the length word
    // Zero-filled because bytes are ORed in and a partial last word keeps zeros above them.
    uint32_t* v = static_cast<uint32_t*>(calloc(n, sizeof(uint32_t)));
    if (!v) return nullptr;
    for (size_t i = 0; i < data_len; ++i) v[i / 4] |= static_cast<uint32_t>(data[i]) << (8 * (i % 4));

    engine::xxteaDecipherWords(v, n, k);

    const uint64_t m = v[n - 1];
    const uint64_t maxLength = 4 * static_cast<uint64_t>(n) - 4;
    // The length must fill the words before the last one, give or take padding: with n = 3 only 5
    // to 8 pass. Adding 7 avoids an unsigned subtraction below zero.
    if (m + 7 < 4 * static_cast<uint64_t>(n) || m > maxLength) {
        free(v);
        return nullptr;
    }
    // The extra byte holds the terminating zero. If this allocation fails, null is returned and
    // the length stays 0.
    unsigned char* result = static_cast<unsigned char*>(malloc(static_cast<size_t>(m) + 1));
    if (result) {
        for (size_t i = 0; i < m; ++i) result[i] = static_cast<unsigned char>(v[i / 4] >> (8 * (i % 4)));
        result[m] = 0;
        *ret_length = static_cast<uint32_t>(m);
    }
    free(v);
    return result;
}
