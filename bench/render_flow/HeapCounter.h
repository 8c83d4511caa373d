#pragma once
// Heap allocations of the whole process, counted where every allocation
// passes (the malloc family, which C++ new calls too, on every thread) and split
// three ways: the script engine's garbage collector's (anything allocated while
// it runs), the GL driver's (on a thread other than the one that called
// markOwnThread, or while that thread is inside a GL call: wrapDriverCalls
// routes every entry point of the engine's GL table through a marker), and
// ours (the rest).
#include <cstddef>

namespace heapcount {

struct Counts {
    size_t ours = 0;
    size_t collector = 0;
    size_t driver = 0;
};

Counts counts();
// The calling thread is ours; every other thread's allocations are the driver's.
void markOwnThread();
// Marks the time spent in GL calls; call once the GL table is loaded.
void wrapDriverCalls();
// Marks the script engine's collections; call once the engine runs.
void watchCollector();
// Page faults the calling thread took inside the collections it ran.
long collectorFaults();

} // namespace heapcount

// All allocations, whoever made them (the figure the other render-flow
// cases report).
size_t allocationCount();
