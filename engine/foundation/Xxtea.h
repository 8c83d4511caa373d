#pragma once

#include <cstddef>
#include <cstdint>

// Decrypts an XXTEA-encrypted script file: 32-bit little-endian words whose
// last word is the plaintext length. Returns a malloc'ed block of the
// plaintext followed by one zero byte (length in *ret_length), or null with
// *ret_length 0. Keys longer than 16 bytes are cut, shorter ones zero-padded.
unsigned char* xxtea_decrypt(const unsigned char* data, uint32_t data_len, const unsigned char* key, uint32_t key_len,
                             uint32_t* ret_length);

namespace engine {

// Corrected Block TEA over n >= 2 words (delta 0x9E3779B9, 6 + 52/n rounds).
void xxteaEncipherWords(uint32_t* v, size_t n, const uint32_t key[4]);
void xxteaDecipherWords(uint32_t* v, size_t n, const uint32_t key[4]);

} // namespace engine
