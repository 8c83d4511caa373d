#pragma once
// Sound files written at test time, and a scheduler the test pumps as the
// main loop would.
#include "engine/audio/AudioEngineImpl.h"
#include "engine/audio/AudioSupport.h"
#include "engine/foundation/MainThread.h"
#include "engine/foundation/Scheduler.h"
#include "tests/support/MainThreadPump.h"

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

// The main thread's part: a scheduler of the test's own (timers and queued
// functions), pumped with testsupport::runMainThreadUntil, and the host's
// default output (OpenAL Soft's null device unless the environment chose one).
class MainLoop {
public:
    MainLoop() {
        std::string error;
        engine::audio::selectOutput("", &error);
    }

    engine::MainThread::Override mainThread;
};

} // namespace audiotest
