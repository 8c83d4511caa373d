/*
 * Collects startup timings and memory figures in one process-wide record and prints them as a text
 * report. Recording depends on begin(), which resets the record, reads the environment switch and
 * notes the clock; until then add(), frameDone() and report() return without effect. Phase times
 * then pile up through add(), the first completed frame fixes the time to first frame, and
 * report() prints what was gathered. The record has no lock, so these calls belong on one thread.
 */
#include "engine/foundation/StartupTimes.h"

#include <sys/resource.h>

#include <unistd.h>

#include <cstdlib>

namespace engine {
namespace startup {

namespace {
using Clock = std::chrono::steady_clock;

struct State {
    // Set by begin() from the environment; while false nothing is recorded or printed.
    bool on = false;
    bool begun = false;
    // Before main: nanoseconds on a CPU and waiting in the run queue since the
    // fork, from /proc/self/schedstat (the loader's mapping and relocation).
    double beforeMainRunMs = -1.0;
    // A negative value means the kernel figures could not be read, and report() then leaves out
    // the line about the time before main.
    double beforeMainWaitMs = -1.0;
    Clock::time_point mainStart;
    Clock::duration phases[static_cast<int>(Phase::Count)] = {};
    // Resident MiB when each phase last ended.
    double residentMiB[static_cast<int>(Phase::Count)] = {};
    Clock::duration toFirstFrame{};
    unsigned frames = 0;
};

// A function-local static is built on first use, so callers need not care about initialisation
// order between source files.
State& state() {
    static State s;
    return s;
}

// Indexed by Phase, so the order must follow the enum; the assertion below checks the count but
// not the order.
const char* const kPhaseNames[] = {"script engine start",   "EGL context",     "view layout",
                                   "first start's scripts", "shader compiles", "first frame"};
static_assert(sizeof(kPhaseNames) / sizeof(kPhaseNames[0]) == static_cast<size_t>(Phase::Count), "a name per phase");

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The second field of statm is the resident size in pages: 2560 pages of 4096 bytes give 10.0 MiB.
// A failed read gives 0.0.
double residentMiB() {
    unsigned long long size = 0, resident = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0.0;
    const bool ok = std::fscanf(f, "%llu %llu", &size, &resident) == 2;
    std::fclose(f);
    return ok ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0.0;
}
} // namespace

bool enabled() { return state().on; }

void begin() {
    State& s = state();
    s = State();
    const char* flag = std::getenv("GAME_HOST_STARTUP_TIMES");
    // Unset, empty or starting with '0' means off, so "01" is off as well.
    s.on = flag != nullptr && *flag != '\0' && *flag != '0';
    if (!s.on) return;
    s.begun = true;
    s.mainStart = Clock::now();
    if (std::FILE* f = std::fopen("/proc/self/schedstat", "r")) {
        unsigned long long run = 0, wait = 0;
        if (std::fscanf(f, "%llu %llu", &run, &wait) == 2) {
            // schedstat counts nanoseconds: 25000000 becomes 25.0 ms.
            s.beforeMainRunMs = static_cast<double>(run) / 1e6;
            s.beforeMainWaitMs = static_cast<double>(wait) / 1e6;
        }
        std::fclose(f);
    }
}

void add(Phase phase, Clock::duration time) {
    State& s = state();
    if (!s.on || phase >= Phase::Count) return;
    // Times add up over repeated calls for a phase, while the resident size keeps the latest
    // reading.
    s.phases[static_cast<int>(phase)] += time;
    s.residentMiB[static_cast<int>(phase)] = residentMiB();
}

void frameDone(Clock::time_point frameStart) {
    State& s = state();
    // The counter moves only when recording is on, and every frame after the first returns here.
    if (!s.on || ++s.frames != 1) return;
    const Clock::time_point now = Clock::now();
    s.phases[static_cast<int>(Phase::FirstFrame)] = now - frameStart;
    s.residentMiB[static_cast<int>(Phase::FirstFrame)] = residentMiB();
    s.toFirstFrame = now - s.mainStart;
}

void report(std::FILE* out) {
    const State& s = state();
    if (!s.on || !s.begun) return;
    if (s.beforeMainRunMs >= 0.0)
        std::fprintf(out, "startup: before main %.1f ms (on a CPU %.1f, waiting for one %.1f)\n",
                     s.beforeMainRunMs + s.beforeMainWaitMs, s.beforeMainRunMs, s.beforeMainWaitMs);
    for (int i = 0; i < static_cast<int>(Phase::Count); ++i)
        std::fprintf(out, "startup: %s %.1f ms (resident after it %.1f MiB)\n", kPhaseNames[i], ms(s.phases[i]),
                     s.residentMiB[i]);
    if (s.frames > 0) std::fprintf(out, "startup: main to first frame %.1f ms\n", ms(s.toFirstFrame));
    std::fprintf(out, "startup: main to exit %.1f ms\n", ms(Clock::now() - s.mainStart));
    // Linux gives ru_maxrss in KiB, hence one division by 1024 for MiB.
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) == 0)
        std::fprintf(out, "startup: page faults %ld, peak RSS %.1f MiB\n", usage.ru_minflt + usage.ru_majflt,
                     static_cast<double>(usage.ru_maxrss) / 1024.0);
}

} // namespace startup
} // namespace engine
