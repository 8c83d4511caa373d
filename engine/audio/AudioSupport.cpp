#include "engine/audio/AudioSupport.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace engine {
namespace audio {

void audioLog(char level, const char* tag, int line, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // One write per line, so lines of several threads do not interleave.
    std::string out;
    out.reserve(64 + sizeof text);
    out += level;
    out += '/';
    out += tag;
    out += " (" + std::to_string(line) + "): ";
    out += text;
    out += '\n';
    fputs(out.c_str(), stdout);
    fflush(stdout);
}

} // namespace audio
} // namespace engine
