/*
 * Runs arbitrary bytes through the WebP decoder under the shared image checks.
 */
#include <cstddef>
#include <cstdint>

#include "fuzz/image_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzImage([&](engine::Image& image) { image.initWithWebpData(data, ssize_t(size)); });
}
