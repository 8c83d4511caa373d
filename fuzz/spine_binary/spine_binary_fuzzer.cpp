// Binary skeletons from outside: counts and lengths are checked against the
// bytes left, and whatever loads poses without reading out of range.
#include "fuzz/spine_pose.h"

#include <climits>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > INT_MAX) return 0;
    spinefuzz::FuzzLoader loader;
    spine::SkeletonBinary binary(&loader);
    std::unique_ptr<spine::SkeletonData> skeleton(binary.readSkeletonData(data, static_cast<int>(size)));
    if (skeleton != nullptr) spinefuzz::pose(*skeleton);
    return 0;
}
