#pragma once

#include <cstddef>

namespace engine {
namespace platform {

// Sets the C allocator up for a process that draws frames; once, at start-up,
// before any thread starts.
void tuneAllocatorForFrames();

// After tuneAllocatorForFrames: makes `bytes` more of the heap resident in one
// call, for memory the process is about to allocate and fill at once (the
// view's render buffers, which the driver clears as it makes them). A fault
// per page costs many times that. Nothing for more than the heap serves (the
// blocks would be mapped apart) or where the system cannot populate pages.
void prefaultHeap(std::size_t bytes);

} // namespace platform
} // namespace engine
