/*
 * Turns base64 text into bytes. Each alphabet character adds 6 bits, and every fourth one
 * completes 24 bits, written as three bytes. At '=' the shorter last group is written out. The
 * allocating form sizes a buffer and passes the work to the other.
 */
#include "engine/foundation/Base64.h"

#include <cstdio>
#include <cstdlib>

namespace engine {

namespace {

// Alphabet value of each byte, -1 for bytes that are skipped.
struct DecodeTable {
    signed char value[256];
    constexpr DecodeTable() : value() {
        for (int i = 0; i < 256; ++i) value[i] = -1;
        for (int i = 0; i < 26; ++i) {
            value['A' + i] = static_cast<signed char>(i);
            value['a' + i] = static_cast<signed char>(26 + i);
        }
        for (int i = 0; i < 10; ++i) value['0' + i] = static_cast<signed char>(52 + i);
        value[static_cast<unsigned char>('+')] = 62;
        value[static_cast<unsigned char>('/')] = 63;
    }
};

constexpr DecodeTable kTable;

} // namespace

int base64Decode(const unsigned char* in, unsigned int inLength, unsigned char* out, unsigned int* outLength) {
    unsigned int bits = 0;
    int charCount = 0;
    unsigned int written = 0;
    unsigned int i = 0;
    for (; i < inLength && in[i] != '='; ++i) {
        const int v = kTable.value[in[i]];
        if (v < 0) continue;
        bits = (bits << 6) | static_cast<unsigned int>(v);
        // "TWFu" gives 19, 22, 5 and 46, which come out as the bytes of "Man".
        if (++charCount == 4) {
            out[written++] = static_cast<unsigned char>(bits >> 16);
            out[written++] = static_cast<unsigned char>(bits >> 8);
            out[written++] = static_cast<unsigned char>(bits);
            bits = 0;
            charCount = 0;
        }
    }
    int result = 0;
    if (i < inLength) { // stopped at '='
        switch (charCount) {
            case 1:
                fprintf(stderr, "base64Decode: encoding incomplete: at least 2 bits missing\n");
                fflush(stderr);
                result = 1;
                break;
            // Two characters carry 12 bits, of which the low 4 are padding: "TQ==" gives 19 and
            // 16, so 1232, and 1232 >> 4 is 77, 'M'.
            case 2: out[written++] = static_cast<unsigned char>(bits >> 4); break;
            case 3:
                // Three carry 18 bits, the low 2 being padding: "TWE=" gives the two bytes "Ma".
                out[written++] = static_cast<unsigned char>(bits >> 10);
                out[written++] = static_cast<unsigned char>(bits >> 2);
                break;
            default: break;
        }
    }
    *outLength = written;
    return result;
}

// The + 1 in the size covers a short last group: "TQ=" has length 3, and 3 / 4 * 3 is 0, yet one
// byte is written.
int base64Decode(const unsigned char* in, unsigned int inLength, unsigned char** out) {
    *out = static_cast<unsigned char*>(malloc(static_cast<size_t>(inLength) / 4 * 3 + 1));
    if (!*out) return 0;
    unsigned int outLength = 0;
    if (base64Decode(in, inLength, *out, &outLength) != 0) {
        free(*out);
        *out = nullptr;
        return 0;
    }
    return static_cast<int>(outLength);
}

} // namespace engine
