#pragma once
// Heap allocations of a benchmark program: bench_support replaces the global
// allocation functions and counts every C++ heap allocation.

#include <cstddef>

// The C++ heap allocations of the program so far.
size_t allocationCount();
