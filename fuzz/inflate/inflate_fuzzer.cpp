// gzip and zlib inflation of arbitrary bytes; the first byte picks the size hint.
#include "engine/foundation/CompressionUtils.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const ssize_t hint = static_cast<ssize_t>(1) << (data[0] % 20);
    unsigned char* out = nullptr;
    const ssize_t n =
        engine::CompressionUtils::inflateMemoryWithSizeHint(data + 1, static_cast<ssize_t>(size - 1), &out, hint);
    if (!out && n != 0) abort();
    if (out) {
        volatile unsigned char sink = n > 0 ? out[n - 1] : 0;
        (void)sink;
        free(out);
    }
    engine::CompressionUtils::isGZipBuffer(data, static_cast<ssize_t>(size));
    return 0;
}
