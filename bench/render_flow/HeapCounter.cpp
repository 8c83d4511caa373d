/*
 * Replaces the process's allocation functions with versions that count each request and pass it on
 * to glibc, sorting the counts into the program's own, the collector's and the GL driver's.
 * Nothing is counted until markOwnThread has been called; the thread that calls it becomes an own
 * thread, and allocations on unmarked threads go to the driver's count. wrapDriverCalls puts a
 * marker around the loaded GL functions, and watchCollector has V8 report when a collection starts
 * and ends, so that count() can tell the three apart.
 */
#include "bench/render_flow/HeapCounter.h"

#include "engine/bindings/jswrapper/v8/Base.h"
#include "engine/platform/gl/GLDispatch.h"

#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

// glibc's allocator under its own names: the counting functions below stand in
// front of it, and memory from either side is freed by the same free.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

// These all have constant initialisers, so count() can run from a malloc made before any
// constructor has run.
std::atomic<size_t> g_ours{0};
std::atomic<size_t> g_collector{0};
std::atomic<size_t> g_driver{0};
std::atomic<int> g_collecting{0};
std::atomic<bool> g_marked{false};
thread_local bool t_own = false;
thread_local int t_inDriver = 0;
// Per thread, because the fault numbers compared are those of the calling thread alone.
thread_local long t_faultsAtCollection = 0;
thread_local long t_collectorFaults = 0;

long threadFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

void count() {
    if (!g_marked.load(std::memory_order_relaxed)) return;
    const bool driver = !t_own || t_inDriver > 0;
    // Collection is tested first and holds for the whole process: while one runs, an allocation on
    // any thread outside a marked GL call goes to the collector, even on an unmarked thread.
    if (g_collecting.load(std::memory_order_relaxed) > 0 && t_inDriver == 0) {
        g_collector.fetch_add(1, std::memory_order_relaxed);
    } else if (driver) {
        g_driver.fetch_add(1, std::memory_order_relaxed);
    } else {
        g_ours.fetch_add(1, std::memory_order_relaxed);
    }
}

// A depth and not a flag: if a marked call is entered inside another, the depth goes 1, 2, 1, and
// the outer call still counts as the driver's.
struct InDriver {
    InDriver() { ++t_inDriver; }
    ~InDriver() { --t_inDriver; }
    InDriver(const InDriver&) = delete;
    InDriver& operator=(const InDriver&) = delete;
};

// The driver's own entry points, called by the markers.
#define HEAPCOUNT_REAL(ret, name, params, args) ret(GL_APIENTRY* real##name) params = nullptr;
#define HEAPCOUNT_REAL_OPTIONAL(ret, name, params, args, older) HEAPCOUNT_REAL(ret, name, params, args)
// Each pointer stays null until wrapDriverCalls fills it, so a marker must be reached only through
// the table.
ENGINE_GL_FUNCTIONS(HEAPCOUNT_REAL)
ENGINE_GL_OPTIONAL_FUNCTIONS(HEAPCOUNT_REAL_OPTIONAL)

#define HEAPCOUNT_MARKER(ret, name, params, args)                                                                      \
    ret GL_APIENTRY marked##name params {                                                                              \
        InDriver inside;                                                                                               \
        return real##name args;                                                                                        \
    }
#define HEAPCOUNT_MARKER_OPTIONAL(ret, name, params, args, older) HEAPCOUNT_MARKER(ret, name, params, args)
ENGINE_GL_FUNCTIONS(HEAPCOUNT_MARKER)
ENGINE_GL_OPTIONAL_FUNCTIONS(HEAPCOUNT_MARKER_OPTIONAL)

} // namespace

namespace heapcount {

// Three separate loads, so allocations on other threads may fall between them.
Counts counts() { return {g_ours.load(), g_collector.load(), g_driver.load()}; }

void markOwnThread() {
    t_own = true;
    g_marked = true;
}

void wrapDriverCalls() {
    auto& table = engine::gl::detail::table;
// Null entries stay null. An entry that already holds its marker is skipped, since saving it as
// the real function would make the marker call itself without end.
#define HEAPCOUNT_WRAP(ret, name, params, args)                                                                        \
    if (table.name != nullptr && table.name != marked##name) {                                                         \
        real##name = table.name;                                                                                       \
        table.name = marked##name;                                                                                     \
    }
#define HEAPCOUNT_WRAP_OPTIONAL(ret, name, params, args, older) HEAPCOUNT_WRAP(ret, name, params, args)
    ENGINE_GL_FUNCTIONS(HEAPCOUNT_WRAP)
    ENGINE_GL_OPTIONAL_FUNCTIONS(HEAPCOUNT_WRAP_OPTIONAL)
}

void watchCollector() {
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    isolate->AddGCPrologueCallback([](v8::Isolate*, v8::GCType, v8::GCCallbackFlags) {
        ++g_collecting;
        t_faultsAtCollection = threadFaults();
    });
    isolate->AddGCEpilogueCallback([](v8::Isolate*, v8::GCType, v8::GCCallbackFlags) {
        t_collectorFaults += threadFaults() - t_faultsAtCollection;
        --g_collecting;
    });
}

long collectorFaults() { return t_collectorFaults; }

} // namespace heapcount

size_t allocationCount() {
    const heapcount::Counts c = heapcount::counts();
    return c.ours + c.collector + c.driver;
}

extern "C" {
void* malloc(size_t size) noexcept {
    count();
    return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) noexcept {
    count();
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) noexcept {
    count();
    return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size) noexcept {
    count();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) noexcept {
    count();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
    // Rejected before counting: 24 fails because 24 & 23 is 16, while 64 passes because 64 & 63 is
    // 0. Errors are returned, and out is left untouched.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    count();
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
}
// C++ allocations reach the malloc above through the library's operator new.
