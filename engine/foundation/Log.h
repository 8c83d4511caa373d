#pragma once

namespace engine {

// Writes one formatted line (a line break is appended) to standard output and flushes it.
void log(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

} // namespace engine
