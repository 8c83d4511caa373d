// Skeleton JSON from outside: the reader refuses what it cannot use, and
// whatever it accepts poses without reading out of range.
#include "fuzz/spine_pose.h"

#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    spinefuzz::FuzzLoader loader;
    spine::SkeletonJson json(&loader);
    json.setScale(size % 3 == 0 ? 0.5f : 1.0f);
    std::unique_ptr<spine::SkeletonData> skeleton(json.readSkeletonData(reinterpret_cast<const char*>(data), size));
    if (skeleton != nullptr) spinefuzz::pose(*skeleton);
    return 0;
}
