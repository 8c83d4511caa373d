#pragma once
// Sound files written at test time, and a scheduler the test pumps as the
// main loop would.
#include "engine/audio/AudioEngineImpl.h"
#include "engine/audio/AudioSupport.h"
#include "engine/foundation/Scheduler.h"

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace audiotest {

// A sine tone as 16-bit PCM; format is an SF_FORMAT_* container and codec.
inline bool writeTone(const std::string& path, int64_t frames, int channels, int rate, double hz = 440.0,
                      double amplitude = 0.5, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) return false;
    std::vector<short> block(4096 * static_cast<size_t>(channels));
    for (int64_t done = 0; done < frames;) {
        const int64_t n = std::min<int64_t>(4096, frames - done);
        for (int64_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(done + i) / rate;
            const short v = static_cast<short>(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * hz * t)));
            for (int c = 0; c < channels; ++c) block[static_cast<size_t>(i * channels + c)] = v;
        }
        sf_writef_short(f, block.data(), n);
        done += n;
    }
    sf_close(f);
    return true;
}

// The main loop's part: the scheduler's timers and queued functions.
class MainLoop {
public:
    MainLoop() : scheduler(std::make_shared<engine::Scheduler>()) {
        // The host's default output: OpenAL Soft's null device unless the environment chose one.
        std::string error;
        engine::audio::selectOutput("", &error);
        engine::audio::setScheduler(scheduler);
    }
    ~MainLoop() { engine::audio::setScheduler(nullptr); }

    void step() {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        scheduler->update(0.005f);
    }
    bool runUntil(const std::function<bool()>& done, double seconds = 10.0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            step();
            if (done()) return true;
        }
        return false;
    }
    void runFor(double seconds) {
        runUntil([] { return false; }, seconds);
    }

    std::shared_ptr<engine::Scheduler> scheduler;
};

} // namespace audiotest
