#pragma once

#include <chrono>
#include <cstdio>

namespace engine {

// Where a start of the host goes, kept only when GAME_HOST_STARTUP_TIMES is set
// in the environment (bench/startup reads the report). Main thread only.
namespace startup {

enum class Phase { ScriptEngineStart, EGLContext, ViewLayout, FirstScripts, ShaderCompiles, FirstFrame, Count };

bool enabled();
// Called first thing in main: takes the time spent before it from the kernel's
// scheduler figures and starts the clock the other times count from.
void begin();
void add(Phase phase, std::chrono::steady_clock::duration time);
// The end of a presented frame that began at `frameStart`: the first one
// closes the start.
void frameDone(std::chrono::steady_clock::time_point frameStart);
// One "startup: NAME MS" line per figure; nothing when not enabled.
void report(std::FILE* out);

// Adds its lifetime to a phase.
class Timer {
public:
    explicit Timer(Phase phase) : _phase(phase), _on(enabled()) {
        if (_on) _start = std::chrono::steady_clock::now();
    }
    ~Timer() {
        if (_on) add(_phase, std::chrono::steady_clock::now() - _start);
    }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

private:
    Phase _phase;
    bool _on;
    std::chrono::steady_clock::time_point _start;
};

} // namespace startup
} // namespace engine
