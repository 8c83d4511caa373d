// Counts the C++ heap allocations the main thread makes while counting is on
// (other threads, such as the rasteriser's, are not counted).
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
thread_local bool t_counting = false;
std::size_t g_counted = 0;

void* allocate(std::size_t size) {
    if (t_counting) ++g_counted;
    return std::malloc(size != 0 ? size : 1);
}
} // namespace

namespace particletest {
void startCountingAllocations() {
    g_counted = 0;
    t_counting = true;
}
std::size_t stopCountingAllocations() {
    t_counting = false;
    return g_counted;
}
} // namespace particletest

void* operator new(std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
