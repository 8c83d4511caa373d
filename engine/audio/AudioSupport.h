#pragma once
// What the audio back end shares: its log lines and the scheduler that
// carries results to the main thread.

#include <memory>

namespace engine {
class Scheduler;
}

// One diagnostic line of the audio back end on standard output:
// "L/Tag (N): text". Line numbers are fixed per message, never __LINE__.

namespace engine {
namespace audio {

void audioLog(char level, const char* tag, int line, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 4, 5)))
#endif
    ;

// The application's scheduler, or the one tests set (null: the application's).
std::shared_ptr<Scheduler> scheduler();
void setScheduler(const std::shared_ptr<Scheduler>& scheduler);

} // namespace audio
} // namespace engine
