#pragma once

// The one place the wrapper includes the engine's headers.
#include <v8.h>

// For the few steps every binding call takes: inlined whatever the
// compiler's size heuristics say.
#define SE_ENTRY_INLINE inline __attribute__((always_inline))
#define SE_ENTRY_INLINE_LAMBDA __attribute__((always_inline))

// The entries script calls reach are kept together, apart from the code a
// start runs once (class registration): a start then touches the pages of
// the latter only, not every page of the former around them.
#define SE_CALL_ENTRY __attribute__((section(".text.hot.script_calls")))
