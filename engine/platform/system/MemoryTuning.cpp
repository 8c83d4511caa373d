#include "engine/platform/system/MemoryTuning.h"

#include <malloc.h>

namespace engine {
namespace platform {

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
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
}

} // namespace platform
} // namespace engine
