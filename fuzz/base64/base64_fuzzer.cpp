// base64 decoding, allocating and into a caller block of the documented size.
#include "engine/foundation/Base64.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const unsigned int length = static_cast<unsigned int>(size);
    unsigned char* out = nullptr;
    const int n = engine::base64Decode(data, length, &out);
    if (out) {
        // The division comes first, so a length of 10 allows 10 / 4 * 3 + 1 = 7 bytes.
        if (static_cast<unsigned int>(n) > length / 4 * 3 + 1) abort();
        free(out);
    } else if (n != 0) {
        abort();
    }
    std::vector<unsigned char> block(length / 4 * 3 + 1);
    unsigned int written = 0;
    // The byte count is compared with the allocating call's result only when this overload returns
    // 0.
    if (engine::base64Decode(data, length, block.data(), &written) == 0 && static_cast<int>(written) != n) abort();
    return 0;
}
