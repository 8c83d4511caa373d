#pragma once

// The one place the wrapper includes the engine's headers.
#include <v8.h>

// For the few steps every binding call takes: inlined whatever the
// compiler's size heuristics say.
#define SE_ENTRY_INLINE inline __attribute__((always_inline))
#define SE_ENTRY_INLINE_LAMBDA __attribute__((always_inline))
