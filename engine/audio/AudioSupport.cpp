#include "engine/audio/AudioSupport.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "engine/host/Application.h"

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

namespace {
std::mutex g_schedulerMutex;
std::shared_ptr<Scheduler> g_schedulerOverride;
} // namespace

std::shared_ptr<Scheduler> scheduler() {
    {
        std::lock_guard<std::mutex> lock(g_schedulerMutex);
        if (g_schedulerOverride) return g_schedulerOverride;
    }
    return Application::getScheduler();
}

void setScheduler(const std::shared_ptr<Scheduler>& scheduler) {
    std::lock_guard<std::mutex> lock(g_schedulerMutex);
    g_schedulerOverride = scheduler;
}

} // namespace audio
} // namespace engine
