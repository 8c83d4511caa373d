#pragma once

// The one place the wrapper includes the engine's headers.
#include <v8.h>
