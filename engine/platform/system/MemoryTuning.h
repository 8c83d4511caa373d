#pragma once

namespace engine {
namespace platform {

// Sets the C allocator up for a process that draws frames; once, at start-up,
// before any thread starts.
void tuneAllocatorForFrames();

} // namespace platform
} // namespace engine
