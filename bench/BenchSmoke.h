#pragma once
// CTest runs every benchmark once, to check that it still builds and runs,
// with ENGINE_BENCH_SMOKE=1. Benchmarks that size themselves for a
// measurement (many sizes, fixed frame counts, searches) take their smallest
// case there; run by hand they measure in full.

#include <cstdlib>

namespace benchsmoke {

inline bool on() {
    static const bool smoke = [] {
        const char* value = std::getenv("ENGINE_BENCH_SMOKE");
        return value != nullptr && *value != '\0' && *value != '0';
    }();
    return smoke;
}

template <typename T>
T pick(T smoke, T full) {
    return on() ? smoke : full;
}

} // namespace benchsmoke
