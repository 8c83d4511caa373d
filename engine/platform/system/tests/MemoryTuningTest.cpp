// The allocator set-up of a process that draws frames.
#include "engine/platform/system/MemoryTuning.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

namespace {

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// A block allocated and filled at once after the heap was prefaulted for it
// (the view's render buffers) takes no fault a page: some 1,500 without.
TEST(MemoryTuning, ABlockFilledAfterAPrefaultTakesNoFaultAPage) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators keep freed blocks apart";
#endif
    engine::platform::tuneAllocatorForFrames();
    constexpr std::size_t kBytes = 6u << 20;
    engine::platform::prefaultHeap(kBytes + (2u << 20));
    const long before = minorFaults();
    auto* block = static_cast<char*>(std::malloc(kBytes));
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, kBytes);
    // The fill must happen: nothing else reads the block.
    asm volatile("" : : "r"(block) : "memory");
    const long faults = minorFaults() - before;
    std::free(block);
    EXPECT_LT(faults, 64) << faults;
}

} // namespace
