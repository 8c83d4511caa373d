#include "engine/platform/system/MemoryTuning.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace engine {
namespace platform {

namespace {
// Blocks from this size on are mapped apart instead of served by the heap.
constexpr std::size_t kHeapBlockLimit = 32 * 1024 * 1024;
} // namespace

void tuneAllocatorForFrames() {
    // The GL driver allocates and frees inside every draw. With glibc's
    // defaults the freed top of the heap is given back to the system at
    // once and faulted in again by the next frame (a fault costs 10-20 us on
    // a loaded machine, some 160 of them a frame), and buffers above 128 KiB
    // (a label's mesh, the driver's staging) are mapped and unmapped each
    // time. Keep up to 256 MiB of free top, grow the heap 16 MiB at a time,
    // and serve blocks below 32 MiB from the heap. Setting any of these turns
    // off glibc's own moving mmap threshold, so all three are set.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TOP_PAD, 16 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, kHeapBlockLimit);
}

void prefaultHeap(std::size_t bytes) {
    if (bytes == 0 || bytes >= kHeapBlockLimit) return;
    void* block = std::malloc(bytes);
    if (block == nullptr) return;
    // The whole pages inside the block; freed, they stay with the heap (the
    // trim threshold above) for the allocations that come next.
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
    std::free(block);
}

} // namespace platform
} // namespace engine
