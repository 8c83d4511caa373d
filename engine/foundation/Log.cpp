#include "engine/foundation/Log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace engine {

namespace {

constexpr int kLogBufferSize = 16 * 1024;
// Room kept for the line break and the terminator.
constexpr int kLogReserve = 3;

} // namespace

void log(const char* format, ...) {
    va_list args;
    va_start(args, format);

    int bufferSize = kLogBufferSize;
    char* buf = nullptr;
    while (true) {
        buf = new (std::nothrow) char[bufferSize];
        if (buf == nullptr) {
            va_end(args);
            return;
        }
        const int limit = bufferSize - kLogReserve;
        // Each attempt needs its own copy: a va_list is consumed by the formatter.
        va_list attempt;
        va_copy(attempt, args);
        const int ret = vsnprintf(buf, static_cast<size_t>(limit), format, attempt);
        va_end(attempt);
        if (ret < 0) {
            // A formatting error does not go away with a larger buffer.
            delete[] buf;
            va_end(args);
            return;
        }
        if (ret < limit) {
            break;
        }
        // Truncated: retry with a larger block so the whole message is written.
        delete[] buf;
        if (bufferSize > (1 << 29)) {
            va_end(args);
            return;
        }
        bufferSize *= 2;
    }
    va_end(args);

    const size_t len = strlen(buf);
    buf[len] = '\n';
    fwrite(buf, 1, len + 1, stdout);
    fflush(stdout);
    delete[] buf;
}

} // namespace engine
