#pragma once
// What the audio back end shares: its log lines.

// One diagnostic line of the audio back end on standard output:
// "L/Tag (N): text". Line numbers are fixed per message, never __LINE__.

namespace engine {
namespace audio {

void audioLog(char level, const char* tag, int line, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 4, 5)))
#endif
    ;

} // namespace audio
} // namespace engine
