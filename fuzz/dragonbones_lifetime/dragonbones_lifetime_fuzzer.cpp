// Sequences of the lifetime calls scripts can make (build, dispose, give
// back, clear the pools, clear or remove data, replace skins and animations,
// destroy the runtime object, clean up): nothing reads freed memory and every
// clean-up leaves nothing alive.
#include "engine/dragonbones/runtime/tests/support/LifetimeDriver.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dbtest::driveLifetimes(data, size);
    return 0;
}
