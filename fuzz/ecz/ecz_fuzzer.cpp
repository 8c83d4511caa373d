// ECZ containers, plain and enciphered; the input is deciphered in place, so it is copied.
#include "engine/foundation/CompressionUtils.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<unsigned char> copy(data, data + size);
    if (copy.size() < 16) return 0;
    if (!engine::CompressionUtils::isECZBuffer(copy.data(), static_cast<ssize_t>(copy.size()))) {
        // Give a signature to inputs that lack one, so the fuzzer reaches the
        // stream; the low bit of byte 3 picks the enciphered kind.
        copy[0] = 'C';
        copy[1] = 'C';
        copy[2] = 'Z';
        copy[3] = (copy[3] & 1) ? 'p' : '!';
    }
    unsigned char* out = nullptr;
    const ssize_t n = engine::CompressionUtils::inflateECZBuffer(copy.data(), static_cast<ssize_t>(copy.size()), &out);
    if (n < 0 && out) abort();
    if (out) {
        volatile unsigned char sink = n > 0 ? out[n - 1] : 0;
        (void)sink;
        free(out);
    }
    return 0;
}
