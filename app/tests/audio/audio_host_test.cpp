// The audio engine heard through the host: scripts play a tone and OpenAL
// Soft's wave writer records what came out.
#include "engine/audio/tests/support/AudioFixtures.h"
#include "tests/support/HostProcess.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The recording, as the mean of its channels.
std::vector<float> readRecording(const std::string& path, int* rate) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) return {};
    std::vector<float> frames(static_cast<size_t>(info.frames) * info.channels);
    const sf_count_t got = sf_readf_float(f, frames.data(), info.frames);
    sf_close(f);
    std::vector<float> mono(static_cast<size_t>(got));
    for (sf_count_t i = 0; i < got; ++i) {
        float sum = 0.0f;
        for (int c = 0; c < info.channels; ++c) sum += frames[static_cast<size_t>(i * info.channels + c)];
        mono[static_cast<size_t>(i)] = sum / info.channels;
    }
    *rate = info.samplerate;
    return mono;
}

// Root mean square of windows of 10 ms.
std::vector<float> loudness(const std::vector<float>& samples, int rate) {
    const size_t window = static_cast<size_t>(rate / 100);
    std::vector<float> out;
    for (size_t start = 0; start + window <= samples.size(); start += window) {
        double sum = 0.0;
        for (size_t i = start; i < start + window; ++i) sum += samples[i] * samples[i];
        out.push_back(static_cast<float>(std::sqrt(sum / window)));
    }
    return out;
}

struct Recording {
    std::vector<float> samples;
    int rate = 0;
    std::string log;
};

class AudioThroughHost : public ::testing::Test {
protected:
    Recording record(const std::string& script, int frames) {
        game.write("jsb-adapter/jsb-builtin.js", "var ticks = 0; globalThis.gameTick = function () { ticks++; "
                                                 "if (globalThis.onTick) globalThis.onTick(ticks); };");
        game.write("main.js", "var AE = jsb.AudioEngine;\n" + script);
        EXPECT_TRUE(audiotest::writeTone(game.file("tone.wav"), 44100 * 2, 1, 44100, 440.0, 0.5));
        const std::string wave = game.writable() + "-out.wav";
        const HostRun run = runHost({"--frames", std::to_string(frames), "--audio-output", "wave:" + wave}, game);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        Recording r;
        r.samples = readRecording(wave, &r.rate);
        r.log = run.out + run.err;
        std::remove(wave.c_str());
        return r;
    }
    GameFolder game;
};

TEST_F(AudioThroughHost, ATonePlaysAtItsPitch) {
    const Recording r = record("AE.play2d('tone.wav');", 90);
    ASSERT_GT(r.rate, 0) << r.log;
    // Rising zero crossings of the loud part.
    const std::vector<float> level = loudness(r.samples, r.rate);
    size_t first = 0;
    while (first < level.size() && level[first] < 0.05f) ++first;
    ASSERT_LT(first + 60, level.size()) << r.log;
    const size_t begin = (first + 5) * static_cast<size_t>(r.rate / 100);
    const size_t end = begin + static_cast<size_t>(r.rate / 2);
    int crossings = 0;
    for (size_t i = begin + 1; i < end; ++i)
        if (r.samples[i - 1] < 0.0f && r.samples[i] >= 0.0f) ++crossings;
    EXPECT_NEAR(crossings * 2.0, 440.0, 6.0);
}

TEST_F(AudioThroughHost, HalfTheVolumeIsHalfTheAmplitudeAndPausedIsSilent) {
    // Full volume to 0.66 s of the sound, half from there, paused from 1.33 s for a second, then half again
    // until the game closes. A busy machine delays frames, and so every change: the script logs where in the
    // sound each came (and how long the pause lasted), and the windows compared are placed from those.
    const Recording r =
        record("var id, step = 0, pausedAt = 0, resumedAt = 0; globalThis.onTick = function (t) {"
               "  if (t === 1) id = AE.play2d('tone.wav', true);"
               "  var at = AE.getCurrentTime(id);"
               "  if (step === 0 && at >= 0.66) { AE.setVolume(id, 0.5); console.log('half ' + at); step = 1; }"
               "  else if (step === 1 && at >= 1.33) {"
               "    AE.pause(id); console.log('pause ' + at); pausedAt = Date.now(); step = 2; }"
               "  else if (step === 2 && Date.now() - pausedAt >= 1000) {"
               "    AE.resume(id); console.log('paused ' + (Date.now() - pausedAt) / 1000); resumedAt = at;"
               "    step = 3; }"
               "  else if (step === 3 && at >= resumedAt + 0.4) close();"
               "};",
               3600);
    ASSERT_GT(r.rate, 0) << r.log;
    auto logged = [&](const std::string& what) {
        const std::vector<std::string> lines = linesWithPrefix(r.log, "JS: " + what + " ");
        return lines.size() == 1 ? std::stod(lines[0]) : -1.0;
    };
    const double halfAt = logged("half"), pauseAt = logged("pause"), pausedFor = logged("paused");
    ASSERT_TRUE(halfAt >= 0.66 && pauseAt >= 1.33 && pausedFor >= 1.0) << r.log;
    const std::vector<float> level = loudness(r.samples, r.rate);
    size_t first = 0;
    while (first < level.size() && level[first] < 0.05f) ++first;
    // In windows of 10 ms from the start of the sound, 0.15 s kept clear of each change.
    const auto at = [](double seconds) { return static_cast<size_t>(seconds * 100.0); };
    const size_t pauseEnd = at(pauseAt + pausedFor);
    ASSERT_LT(first + pauseEnd + 25, level.size()) << r.log;
    auto mean = [&](size_t from, size_t to) {
        double sum = 0.0;
        for (size_t i = first + from; i < first + to; ++i) sum += level[i];
        return sum / static_cast<double>(to - from);
    };
    const double full = mean(10, at(halfAt) - 15);
    const double half = mean(at(halfAt) + 15, at(pauseAt) - 15);
    const double paused = mean(at(pauseAt) + 15, pauseEnd - 15);
    EXPECT_NEAR(half / full, 0.5, 0.03);
    EXPECT_LT(paused, full * 0.01);
    EXPECT_NEAR(mean(pauseEnd + 15, pauseEnd + 25) / half, 1.0, 0.1);
}

TEST_F(AudioThroughHost, NullOutputPlaysToTheEndAndUnknownOutputsAreRefused) {
    // The game ends ten ticks after the end of the sound; the frame count only bounds a run that never gets there.
    game.write("jsb-adapter/jsb-builtin.js", "var ticks = 0, doneAt = -1; globalThis.gameTick = function () {"
                                             " if (++ticks > doneAt + 10 && doneAt >= 0) close(); };");
    game.write("main.js", "var AE = jsb.AudioEngine; var id = AE.play2d('tone.wav');"
                          "AE.setFinishCallback(id, (i, p) => { console.log('finished ' + i + ' ' + p + ' ' + "
                          "AE.getState(i)); doneAt = ticks; });");
    ASSERT_TRUE(audiotest::writeTone(game.file("tone.wav"), 4410, 1, 44100));
    const HostRun run = runHost({"--frames", "600", "--audio-output", "null"}, game);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(linesWithPrefix(run.out, "JS: finished "), std::vector<std::string>{"0 tone.wav -1"}) << run.out;

    const HostRun bad = runHost({"--audio-output", "speakers"}, game);
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--audio-output needs null, wave:FILE or device"), std::string::npos) << bad.err;
}

// A restart while a looping sound plays and a preload is on its way: the
// next start counts none of them and its own sound plays to its end.
TEST_F(AudioThroughHost, SoundsOfTheNextStartPlayAfterARestart) {
    game.write("jsb-adapter/jsb-builtin.js", "var ticks = 0; globalThis.gameTick = function () { ticks++; "
                                             "if (globalThis.onTick) globalThis.onTick(ticks); };");
    game.write("main.js", R"JS(
var AE = jsb.AudioEngine;
if (sys.localStorage.getItem('started') !== 'yes') {
    sys.localStorage.setItem('started', 'yes');
    AE.play2d('long.wav', true);
    AE.preload('long2.wav', function () {});
    globalThis.onTick = function (t) { if (t === 3) __restartVM(); };
} else {
    console.log('next start playing ' + AE.getPlayingAudioCount());
    var id = AE.play2d('tone.wav');
    AE.setFinishCallback(id, function (i, p) { console.log('finished ' + p); close(); });
}
)JS");
    ASSERT_TRUE(audiotest::writeTone(game.file("long.wav"), 44100 * 20, 1, 44100));
    ASSERT_TRUE(audiotest::writeTone(game.file("long2.wav"), 44100 * 20, 2, 44100));
    ASSERT_TRUE(audiotest::writeTone(game.file("tone.wav"), 4410, 1, 44100));
    const HostRun run = runHost({"--frames", "1200", "--audio-output", "null"}, game);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(linesWithPrefix(run.out, "JS: "), (std::vector<std::string>{"next start playing 0", "finished tone.wav"}))
        << run.out;
}

} // namespace
