// Decoding speed against a bare libsndfile loop (the floor) and sox (the
// peer), the cache-hit play path, and preload to ready.
#include "engine/audio/AudioDecoder.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/tests/support/AudioFixtures.h"
#include "engine/bindings/auto/jsb_audioengine_auto.h"
#include "engine/bindings/jswrapper/SeApi.h"

#include <benchmark/benchmark.h>

#include <sndfile.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// `name` serves as both the file extension and the benchmark label; `format` is libsndfile's
// container type combined with its sample encoding.
struct Format {
    const char* name;
    int format;
};
// The benchmarks pick a row by index through DenseRange(0, 3), so a row added here is measured
// only once those ranges are widened too.
const Format kFormats[] = {
    {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
};

// The directory is made on the first call and kept in a static, so every benchmark of the run gets
// the same path and can reuse files already written there.
const std::string& scratch() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/bench-audio-XXXXXX";
        return std::string(mkdtemp(tmpl));
    }();
    return dir;
}

// Ten seconds of stereo at 44.1 kHz in the format, written once.
std::string fileFor(const Format& f) {
    const std::string path = scratch() + "/tone." + f.name;
    // The decoder, the floor and sox all read this one file; an existing one is kept, so later
    // calls skip the encoding.
    if (access(path.c_str(), R_OK) != 0) audiotest::writeTone(path, 441000, 2, 44100, 440.0, 0.5, f.format);
    return path;
}

constexpr uint32_t kChunkFrames = 13230; // 0.3 s, as the cache reads

void BM_Decoder(benchmark::State& state) {
    const Format& f = kFormats[state.range(0)];
    const std::string path = fileFor(f);
    // A frame is 4 bytes, two channels of 16 bits, so a full chunk is 13230 * 4 = 52920 bytes.
    std::vector<char> buf(kChunkFrames * 4);
    int64_t bytes = 0;
    for (auto _ : state) {
        // Made anew in each iteration, so opening and closing the file count in the time, as they
        // do in the floor.
        engine::AudioDecoder decoder;
        if (!decoder.open(path.c_str())) {
            state.SkipWithError("cannot open");
            return;
        }
        while (uint32_t got = decoder.read(kChunkFrames, buf.data())) bytes += got * 4;
    }
    state.SetLabel(f.name);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_Decoder)->DenseRange(0, 3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SndfileFloor(benchmark::State& state) {
    const Format& f = kFormats[state.range(0)];
    const std::string path = fileFor(f);
    std::vector<short> buf(kChunkFrames * 2);
    int64_t bytes = 0;
    for (auto _ : state) {
        // libsndfile wants the format field zero when it opens a file for reading, hence the
        // braces.
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        if (file == nullptr) {
            state.SkipWithError("cannot open");
            return;
        }
        while (sf_count_t got = sf_readf_short(file, buf.data(), kChunkFrames)) bytes += got * 4;
        sf_close(file);
    }
    state.SetLabel(f.name);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_SndfileFloor)->DenseRange(0, 3)->UseRealTime()->Unit(benchmark::kMillisecond);

// sox decoding the same file to raw 16-bit (process start included).
void BM_SoxPeer(benchmark::State& state) {
    const Format& f = kFormats[state.range(0)];
    const std::string path = fileFor(f);
    if (std::system("command -v sox >/dev/null 2>&1") != 0) {
        state.SkipWithError("sox is not installed");
        return;
    }
    // The samples go to /dev/null, so no disk write is measured, and the shell's exit status tells
    // whether sox could decode the format.
    const std::string command = "sox -q '" + path + "' -t raw -e signed -b 16 - > /dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("sox cannot decode it");
            return;
        }
    }
    state.SetLabel(f.name);
    // The output is thrown away uncounted, so the bytes come from the known length: 441000 frames
    // * 4 = 1764000 per iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 441000 * 4);
}
// Real time matters most here: sox works in a child process, whose CPU time is not counted as this
// process's own.
BENCHMARK(BM_SoxPeer)->DenseRange(0, 3)->UseRealTime()->Unit(benchmark::kMillisecond);

// play2d and stop of a file that is already loaded.
void BM_CacheHitPlayStop(benchmark::State& state) {
    audiotest::MainLoop loop;
    const std::string path = scratch() + "/short.wav";
    audiotest::writeTone(path, 4410, 1, 44100);
    bool ready = false;
    // `ready` takes the result rather than the mere arrival of an answer, so a failed load does
    // not count as ready.
    engine::AudioEngine::preload(path, [&](bool ok) { ready = ok; });
    testsupport::runMainThreadUntil([&] { return ready; });
    for (auto _ : state) {
        const int id = engine::AudioEngine::play2d(path);
        // Stopping within the iteration keeps started sounds from piling up as the loop goes on.
        engine::AudioEngine::stop(id);
    }
    engine::AudioEngine::end();
}
BENCHMARK(BM_CacheHitPlayStop);

// The same from script, through jsb.AudioEngine.
void BM_CacheHitPlayStopScript(benchmark::State& state) {
    audiotest::MainLoop loop;
    const std::string path = scratch() + "/short.wav";
    audiotest::writeTone(path, 4410, 1, 44100);
    bool ready = false;
    engine::AudioEngine::preload(path, [&](bool ok) { ready = ok; });
    testsupport::runMainThreadUntil([&] { return ready; });
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // The outer function runs once and keeps jsb.AudioEngine in `AE`; the inner one it returns is
    // what gets timed, so neither compiling the script nor looking up the global is in the figure.
    const std::string script = "(function () { var AE = jsb.AudioEngine; return function () { "
                               "AE.stop(AE.play2d('" +
                               path + "')); }; })()";
    se::AutoHandleScope scope;
    se::Value fn;
    if (!engine->evalString(script.c_str(), -1, &fn) || !fn.isObject()) {
        state.SkipWithError("script failed");
        return;
    }
    for (auto _ : state) fn.toObject()->call(se::EmptyValueArray, nullptr);
    engine::AudioEngine::end();
}
BENCHMARK(BM_CacheHitPlayStopScript);

// preload until the answer arrives: 1 MiB of PCM (one buffer) and a streamed file.
void BM_PreloadToReady(benchmark::State& state) {
    audiotest::MainLoop loop;
    // The two cases are 524288 mono frames, 1 MiB at 2 bytes each, and 1764000 frames, 40 seconds.
    // The count is part of the file name, which keeps them apart.
    const int64_t frames = state.range(0);
    const std::string path = scratch() + "/preload" + std::to_string(frames) + ".wav";
    audiotest::writeTone(path, frames, 1, 44100);
    for (auto _ : state) {
        bool done = false;
        engine::AudioEngine::preload(path, [&](bool) { done = true; });
        while (!done) loop.mainThread.scheduler().update(0.0f);
        state.PauseTiming();
        // Without this the next iteration would find the file already loaded and measure a cache
        // hit. The clock is paused, so dropping it costs nothing in the result.
        engine::AudioEngine::uncache(path);
        state.ResumeTiming();
    }
    engine::AudioEngine::end();
}
BENCHMARK(BM_PreloadToReady)->Arg(524288)->Arg(441000 * 4)->Unit(benchmark::kMillisecond);

} // namespace

// Written out instead of using the library's stock main because the script benchmark needs a
// running engine with the audio bindings. They are registered before start(), and the engine is
// destroyed only after the last benchmark has run.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->addRegisterCallback(register_all_audioengine);
    if (!engine->start()) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    se::ScriptEngine::destroyInstance();
    return 0;
}
