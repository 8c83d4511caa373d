// The OpenAL back end, cache, decoder and player through OpenAL Soft's null
// output, with sound files written at test time.
#include "engine/audio/AudioCache.h"
#include "engine/audio/AudioDecoder.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/AudioEngineImpl.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/audio/tests/support/AudioFixtures.h"
#include "engine/platform/system/Platform.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>
#include <cstring>
#include <future>
#include <system_error>

using engine::AudioCache;
using engine::AudioDecoder;
using engine::AudioEngine;
using testsupport::OutputCapture;

namespace {

// Linux keeps one entry per live thread of the process under /proc/self/task, so the count is the
// number of entries after the dot names are skipped. If the directory cannot be opened the result
// is 0.
int threadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each test gets its own MainLoop and directory. The loop is a member, so it installs its
// scheduler before SetUp runs and removes it only after TearDown, which means the engine is ended
// while the scheduler is still set.
class AudioBackend : public ::testing::Test {
protected:
    void SetUp() override { dir = testsupport::makeTempDir("audio-backend"); }
    void TearDown() override {
        // The engine ends first, while the source and thread factories a test installed and the
        // files it wrote are still in place for work in progress. Only then are the factories put
        // back and the directory removed.
        AudioEngine::end();
        engine::AudioDecoder::setSourceFactory(nullptr);
        engine::AudioPlayer::setThreadFactory(nullptr);
        testsupport::removeTree(dir);
    }
    std::string tone(const std::string& name, int64_t frames, int channels = 1, int rate = 44100) {
        const std::string path = dir + "/" + name;
        // The check is an EXPECT because an ASSERT returns without a value, which a function
        // returning a string does not allow.
        EXPECT_TRUE(audiotest::writeTone(path, frames, channels, rate));
        return path;
    }
    audiotest::MainLoop loop;
    std::string dir;
};

TEST_F(AudioBackend, ASoundStartsOneFrameAfterItsLoadAndFinishesOnceWithItsIdAndPath) {
    const std::string path = tone("short.wav", 4410);
    OutputCapture capture;
    // Captured from before the first play, because that play is what initialises OpenAL and prints
    // the line compared at the end.
    const int id = AudioEngine::play2d(path);
    EXPECT_EQ(id, 0);
    // The state is still 0 here because the sound starts from the main loop, which has not run
    // since play2d returned. This also leaves time to attach the callback below.
    EXPECT_EQ(AudioEngine::getState(id), 0);
    std::vector<std::pair<int, std::string>> finished;
    std::vector<int> stateInside;
    AudioEngine::setFinishCallback(id, [&](int audioId, const std::string& file) {
        finished.emplace_back(audioId, file);
        // Asking for the state inside the callback shows that the record is already gone by then:
        // the expected answer is -1, not 1.
        stateInside.push_back(AudioEngine::getState(audioId));
    });
    EXPECT_TRUE(testsupport::runMainThreadUntil([&] { return AudioEngine::getState(id) == 1; }));
    // 4410 frames at 44100 per second last 0.1 s.
    EXPECT_FLOAT_EQ(AudioEngine::getDuration(id), 0.1f);
    EXPECT_TRUE(testsupport::runMainThreadUntil([&] { return !finished.empty(); }));
    // Keeps the loop running after the first callback, so that a second one would be counted by
    // the size check below.
    testsupport::runMainThreadFor(0.2);
    // Fatal on a mismatch, since the next line indexes the first element.
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0], std::make_pair(id, path));
    EXPECT_EQ(stateInside, std::vector<int>{-1});
    // Compares the whole output, so the test also fails if a normal play and finish prints
    // anything more.
    EXPECT_EQ(capture.out(), "I/AudioEngine-inl (358): OpenAL was initialized successfully!\n");
}

TEST_F(AudioBackend, ALoadedFileStartsInsidePlayAndStopRetiresItWithoutCallback) {
    const std::string path = tone("loop.wav", 44100);
    bool loaded = false;
    AudioEngine::preload(path, [&](bool ok) { loaded = ok; });
    EXPECT_TRUE(testsupport::runMainThreadUntil([&] { return loaded; }));
    // Answered at once now.
    bool again = false;
    AudioEngine::preload(path, [&](bool ok) { again = ok; });
    EXPECT_TRUE(again);
    EXPECT_FLOAT_EQ(AudioEngine::getDurationFromFile(path), 1.0f);

    // Looped, so the one-second sound cannot finish by itself. If the callback ran, it could only
    // be because of the stop.
    const int id = AudioEngine::play2d(path, true);
    bool called = false;
    AudioEngine::setFinishCallback(id, [&](int, const std::string&) { called = true; });
    // The file is already loaded, so a very short run of the loop is enough; no waiting for a
    // state is needed.
    testsupport::runMainThreadFor(0.005);
    EXPECT_EQ(AudioEngine::getState(id), 1);
    EXPECT_TRUE(AudioEngine::setCurrentTime(id, 0.5f));
    {
        // Past the end of the buffer: OpenAL refuses, and so does the call.
        OutputCapture capture;
        EXPECT_FALSE(AudioEngine::setCurrentTime(id, 5.0f));
        EXPECT_EQ(capture.out(), "E/AudioEngine-inl (661): bool engine::AudioEngineImpl::setCurrentTime(int, float): "
                                 "audio id = " +
                                     std::to_string(id) + ", error = a003\n");
    }
    AudioEngine::stop(id);
    EXPECT_EQ(AudioEngine::getState(id), -1);
    // Gives a late callback time to arrive before its absence is checked.
    testsupport::runMainThreadFor(0.2);
    EXPECT_FALSE(called);
}

TEST_F(AudioBackend, AFileThatDoesNotDecodeLosesItsRecordWithoutCallback) {
    const std::string path = dir + "/noise.wav";
    // 4000 equal letters have no sound file header, so opening fails although the file exists and
    // the facade lets the play through.
    testsupport::writeFile(path, std::string(4000, 'z'));
    OutputCapture capture;
    const int id = AudioEngine::play2d(path);
    bool called = false;
    AudioEngine::setFinishCallback(id, [&](int, const std::string&) { called = true; });
    // A failed load shows only as the loss of the record: the state goes from 0 to -1 without
    // passing through 1, and the finish callback stays silent.
    EXPECT_TRUE(testsupport::runMainThreadUntil([&] { return AudioEngine::getState(id) == -1; }));
    testsupport::runMainThreadFor(0.1);
    EXPECT_FALSE(called);
    // Searched for rather than compared whole, because the output also holds other lines, such as
    // the one about initialisation.
    EXPECT_TRUE(contains(capture.out(), "E/AudioDecoder (65): (status != noErr) failed, message: "
                                        "ExtAudioFileOpenURL FAILED, Error = 1\n"));
    EXPECT_TRUE(contains(capture.out(), "D/AudioEngine-inl (462): AudioEngineImpl::_play2d, cache was destroyed or "
                                        "not ready!\n"));
}

TEST_F(AudioBackend, PreloadOfThreeChannelsAnswersFalseAFrameLater) {
    const std::string path = tone("three.wav", 1000, 3);
    // The decoding thread opens the file only once preload has returned: a
    // load that ended first would rightly answer at once.
    std::promise<void> gate;
    // A shared_future because the lambda is stored in a std::function, which needs a copyable
    // callable; a plain future cannot be copied.
    std::shared_future<void> opened = gate.get_future().share();
    AudioDecoder::setSourceFactory([opened](int attempt) -> std::unique_ptr<engine::AudioDecoderSource> {
        // Only the first attempt gets a source. Returning nullptr for later attempts keeps a
        // second decoder from being tried on the file.
        if (attempt != 0) return nullptr;
        opened.wait();
        return engine::makeSndfileSource();
    });
    OutputCapture capture;
    std::vector<bool> results;
    AudioEngine::preload(path, [&](bool ok) { results.push_back(ok); });
    // Reliable only because the decoding thread is still held at the gate. Without it the load
    // could already have failed and answered.
    EXPECT_TRUE(results.empty());
    gate.set_value();
    EXPECT_TRUE(testsupport::runMainThreadUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_TRUE(contains(capture.out(), "E/AudioDecoder (73): (fileFormat.mChannelsPerFrame > 2) failed, message: "
                                        "Unsupported Format, channel count is greater than stereo!\n"));
}

TEST_F(AudioBackend, APreloadFromAFailedLoadsOwnAnswerIsAnsweredAtOnce) {
    const std::string path = tone("three.wav", 1000, 3);
    OutputCapture capture;
    std::vector<bool> results;
    bool answeredInside = false;
    // The outer callback asks for the same path again while it is itself being run. The inner
    // answer must arrive before the inner preload returns: results then holds two entries and
    // answeredInside becomes true. An answer delayed to a later frame would leave the size at 1.
    AudioEngine::preload(path, [&](bool ok) {
        results.push_back(ok);
        AudioEngine::preload(path, [&](bool again) { results.push_back(again); });
        answeredInside = results.size() == 2;
    });
    EXPECT_TRUE(testsupport::runMainThreadUntil([&] { return !results.empty(); }));
    testsupport::runMainThreadFor(0.005);
    EXPECT_EQ(results, (std::vector<bool>{false, false}));
    EXPECT_TRUE(answeredInside);
}

TEST_F(AudioBackend, SourcesBelowTwentyFourFailInit) {
    const std::string conf = dir + "/alsoft.conf";
    // The configuration caps OpenAL Soft at 16 sources, fewer than the 24 the back end asks for,
    // so generating them fails. It has to be in the environment before lazyInit opens the device.
    testsupport::writeFile(conf, "[general]\ndrivers = null\nsources = 16\n");
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    OutputCapture capture;
    EXPECT_FALSE(AudioEngine::lazyInit());
    // After a failed initialisation a play is refused with -1, even though the file exists.
    EXPECT_EQ(AudioEngine::play2d(tone("a.wav", 100)), -1);
    EXPECT_TRUE(contains(capture.out(), "E/AudioEngine-inl (286): bool engine::AudioEngineImpl::init():generating "
                                        "sources failed! error = a005\n"));
}

// Samples are 16 bits, so 524288 mono frames make 1,048,576 bytes, exactly one mebibyte, and are
// still held whole; one frame more is streamed. The size counts, not the length: 441000 frames are
// 882,000 bytes in mono and held whole, but 1,764,000 in stereo and streamed.
TEST_F(AudioBackend, CacheBoundaryIsOneMebibyteOfPcm) {
    // The caches below are made without the facade, so OpenAL has to be initialised by hand before
    // a cache can create its buffer.
    ASSERT_TRUE(AudioEngine::lazyInit());
    struct Case {
        int64_t frames;
        int channels;
        bool streamed;
        uint32_t queueFrames;
    } cases[] = {{524288, 1, false, 0}, {524289, 1, true, 4410}, {441000, 1, false, 0}, {441000, 2, true, 4410}};
    for (const Case& c : cases) {
        AudioCache cache;
        cache._fileFullPath =
            tone("b" + std::to_string(c.frames) + "_" + std::to_string(c.channels) + ".wav", c.frames, c.channels);
        // Called directly, the load runs on this thread and its result can be read as soon as it
        // returns, with no loop to pump.
        cache.readDataTask(cache._id);
        EXPECT_EQ(cache.state(), AudioCache::State::READY) << c.frames;
        EXPECT_EQ(cache.isStreamed(), c.streamed) << c.frames;
        EXPECT_EQ(cache._queBufferFrames, c.queueFrames) << c.frames;
        if (c.streamed) {
            // Each queue buffer holds 4410 frames, a tenth of a second: 8,820 bytes in mono,
            // 17,640 in stereo. Index 2 is the last of the three buffers, so this also shows that
            // all were reached.
            EXPECT_EQ(cache._queBufferSize[2], 4410u * 2 * c.channels);
        } else {
            EXPECT_EQ(cache._framesRead, static_cast<uint32_t>(c.frames));
            EXPECT_NE(cache._alBufferId, AudioCache::INVALID_BUFFER);
        }
    }
}

// A source that states `stated` frames and delivers `real`.
class FakeSource : public engine::AudioDecoderSource {
public:
    // The two lengths are separate so that a header can promise fewer frames than the data holds.
    // Reading and seeking go by the real length alone.
    FakeSource(int64_t stated, int64_t real) : _stated(stated), _real(real) {}
    // Accepts whatever path it is given and touches no file, which allows lengths of billions of
    // frames without writing them.
    bool open(const std::string&, Info* info, long*) override {
        info->frames = _stated;
        info->sampleRate = 44100;
        info->channels = 1;
        return true;
    }
    // Gives at most what is left, and 0 at the end. Each sample is its absolute frame number
    // modulo 1000, so frame 1234 holds 234 however the reads are split. With one channel, frames
    // and samples share an index.
    uint32_t read(int16_t* buf, uint32_t frames) override {
        const int64_t n = std::min<int64_t>(frames, _real - _pos);
        for (int64_t i = 0; i < n; ++i) buf[i] = static_cast<int16_t>((_pos + i) % 1000);
        _pos += n;
        return static_cast<uint32_t>(n);
    }
    bool seek(int64_t frame) override {
        // A seek past the end stops at the end, so the following read returns 0 instead of a
        // negative count.
        _pos = std::min(frame, _real);
        return true;
    }

private:
    int64_t _stated, _real, _pos = 0;
};

// Frame counts are held in 32 bits. A source stating 20000 frames but giving 25000 keeps all
// 25000. 2^31 frames still fit the count, though their 2^32 bytes would not, and are streamed.
// 2^32 frames no longer fit, so the load fails and the total stays 0.
TEST_F(AudioBackend, CacheKeepsFramesPastTheStatedLengthAndRefusesWhatIndexesCannotHold) {
    ASSERT_TRUE(AudioEngine::lazyInit());
    struct Case {
        int64_t stated, real;
        AudioCache::State state;
        uint32_t totalFrames;
        bool streamed;
    } cases[] = {
        {20000, 25000, AudioCache::State::READY, 25000, false},
        {int64_t(1) << 31, int64_t(1) << 31, AudioCache::State::READY, 1u << 31, true},
        {int64_t(1) << 32, int64_t(1) << 32, AudioCache::State::FAILED, 0, false},
    };
    for (const Case& c : cases) {
        // The case is captured by reference. That holds because the load runs on this thread,
        // inside the same pass of the loop.
        AudioDecoder::setSourceFactory([&](int attempt) -> std::unique_ptr<engine::AudioDecoderSource> {
            if (attempt != 0) return nullptr;
            return std::make_unique<FakeSource>(c.stated, c.real);
        });
        OutputCapture capture;
        AudioCache cache;
        cache._fileFullPath = "fake";
        cache.readDataTask(cache._id);
        EXPECT_EQ(cache.state(), c.state) << c.stated;
        EXPECT_EQ(cache._totalFrames, c.totalFrames) << c.stated;
        EXPECT_EQ(cache.isStreamed(), c.streamed) << c.stated;
        if (c.stated == 20000) {
            EXPECT_EQ(cache._framesRead, 25000u);
        }
        if (c.state == AudioCache::State::FAILED) {
            EXPECT_TRUE(contains(capture.out(), "E/AudioDecoder (100): "));
        }
    }
}

TEST_F(AudioBackend, DecoderRefusesBadRequestsWithItsLines) {
    AudioDecoder decoder;
    char buf[64];
    OutputCapture capture;
    // The first three requests come before any file is open, the later ones after a successful
    // open. The order matters, as the expected output at the end lists the refusals in exactly
    // this sequence.
    EXPECT_FALSE(decoder.open(""));
    EXPECT_EQ(decoder.read(4, buf), 0u);
    EXPECT_FALSE(decoder.seek(0));
    ASSERT_TRUE(decoder.open(tone("d.wav", 100).c_str()));
    EXPECT_EQ(decoder.read(0, buf), 0u);
    EXPECT_EQ(decoder.read(AudioDecoder::INVALID_FRAME_INDEX, buf), 0u);
    EXPECT_EQ(decoder.read(4, nullptr), 0u);
    EXPECT_FALSE(decoder.seek(AudioDecoder::INVALID_FRAME_INDEX));
    EXPECT_EQ(decoder.getTotalFrames(), 100u);
    EXPECT_EQ(decoder.getBytesPerFrame(), 2u);
    // 30 mono frames take 60 bytes, which fits the 64 of buf.
    EXPECT_EQ(decoder.readFramesPadded(30, buf), 30u);
    EXPECT_TRUE(decoder.seek(90));
    // From frame 90 of 100 only 10 are left. The return value counts real frames, not padding:
    // they fill 20 bytes, and the other 20 frames, 40 bytes, must be zero. The earlier read left
    // tone samples there, so untouched memory would show.
    EXPECT_EQ(decoder.readFramesPadded(30, buf), 10u);
    EXPECT_EQ(std::string(buf + 20, 40), std::string(40, '\0'));
    EXPECT_EQ(capture.out(),
              "E/AudioDecoder (57): (path == nullptr || strlen(path) == 0) failed, message: Invalid path!\n"
              "E/AudioDecoder (136): (!isOpened()) failed, message: decoder isn't openned\n"
              "E/AudioDecoder (179): (!isOpened()) failed, message: decoder isn't openned\n"
              "E/AudioDecoder (138): (framesToRead == 0) failed, message: frameToRead is 0\n"
              "E/AudioDecoder (137): (framesToRead == INVALID_FRAME_INDEX) failed, message: frameToRead is "
              "INVALID_FRAME_INDEX\n"
              "E/AudioDecoder (139): (pcmBuf == nullptr) failed, message: pcmBuf is nullptr\n"
              "E/AudioDecoder (180): (frameOffset == INVALID_FRAME_INDEX) failed, message: frameIndex is "
              "INVALID_FRAME_INDEX\n");
}

// The FFmpeg source, forced, gives the samples libsndfile gives, after exact seeks too.
TEST_F(AudioBackend, SecondDecoderMatchesTheFirstSampleForSample) {
    const std::string path = dir + "/tone.flac";
    // FLAC is lossless, so two different decoders can be held to identical samples.
    ASSERT_TRUE(audiotest::writeTone(path, 30000, 2, 22050, 330.0, 0.5, SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
    auto decodeWith = [&](std::unique_ptr<engine::AudioDecoderSource> (*make)(), uint32_t seekTo) {
        AudioDecoder::setSourceFactory([make](int attempt) -> std::unique_ptr<engine::AudioDecoderSource> {
            // Refusing any later attempt makes sure the chosen decoder does the work. A silent
            // fallback would compare one decoder with itself.
            return attempt == 0 ? make() : nullptr;
        });
        AudioDecoder decoder;
        // Stereo frames of 16-bit samples take 4 bytes each, so this holds 20000 frames.
        std::vector<char> pcm(20000 * 4);
        EXPECT_TRUE(decoder.open(path.c_str()));
        EXPECT_EQ(decoder.getTotalFrames(), 30000u);
        EXPECT_EQ(decoder.getSampleRate(), 22050u);
        // Reads on before the seek, so that the seek has to move a decoder that is already in the
        // middle of the stream, backwards for 0 and 1234, forwards for the others.
        decoder.readFramesPadded(5000, pcm.data());
        EXPECT_TRUE(decoder.seek(seekTo));
        const uint32_t got = decoder.readFramesPadded(20000, pcm.data());
        // Cuts the buffer to the frames really read, so padding is not compared. From 12345 there
        // are 17655 frames left, 70,620 bytes; from 29999 a single frame, 4 bytes.
        pcm.resize(static_cast<size_t>(got) * 4);
        return pcm;
    };
    for (uint32_t seekTo : {0u, 1234u, 12345u, 29999u}) {
        const std::vector<char> first = decodeWith(engine::makeSndfileSource, seekTo);
        const std::vector<char> second = decodeWith(engine::makeFfmpegSource, seekTo);
        EXPECT_EQ(first.size(), second.size()) << seekTo;
        // Compared as one truth value, so a mismatch does not print up to 80,000 bytes of samples.
        EXPECT_TRUE(first == second) << seekTo;
    }
}

// The steps form one sequence, and each starts from the state the previous ones left: becoming
// active logs 182 and 186 the first time but 182 and 198 after an interruption that began in the
// background. Reordering or removing a step changes what the later ones should print.
TEST_F(AudioBackend, SessionSwitchesTheContextAroundInterruptions) {
    using engine::platform::ApplicationState;
    using engine::platform::Platform;
    ASSERT_TRUE(AudioEngine::lazyInit());
    const char* D = "D/AudioEngine-inl ";
    struct Step {
        ApplicationState state;
        const char* notification;
        std::vector<int> lines;
    } steps[] = {
        {ApplicationState::Active, engine::AudioInterruptionBeganNotification, {142}},
        {ApplicationState::Active, engine::platform::WillResignActiveNotification, {172, 176}},
        {ApplicationState::Background, engine::AudioInterruptionEndedNotification, {165}},
        {ApplicationState::Active, engine::platform::DidBecomeActiveNotification, {182, 186}},
        {ApplicationState::Background, engine::AudioInterruptionBeganNotification, {137}},
        {ApplicationState::Active, engine::platform::DidBecomeActiveNotification, {182, 198}},
        {ApplicationState::Active, engine::AudioInterruptionEndedNotification, {153, 159}},
        {ApplicationState::Active, engine::platform::WillResignActiveNotification, {172}},
    };
    for (const Step& step : steps) {
        // Set before the notification is posted, because the handlers look at it: the same
        // interruption logs 142 when active and 137 in the background.
        Platform::setApplicationState(step.state);
        OutputCapture capture;
        Platform::postNotification(step.notification);
        std::vector<int> seen;
        for (const std::string& line : testsupport::lines(capture.out())) {
            ASSERT_EQ(line.compare(0, std::strlen(D), D), 0) << line;
            // Skips the prefix and the opening bracket; atoi then stops at the closing one, so
            // "D/AudioEngine-inl (142): " yields 142.
            seen.push_back(std::atoi(line.c_str() + std::strlen(D) + 1));
        }
        EXPECT_EQ(seen, step.lines) << step.notification;
    }
    // The application state belongs to the process, not to the fixture, so it is put back for the
    // tests that follow.
    Platform::setApplicationState(ApplicationState::Active);
}

// Twelve loads are more than the pool can run at once, so end() meets decodes both running and
// waiting. The main loop is never pumped in between. The main point is that end() returns at all
// instead of waiting for work that cannot complete.
TEST_F(AudioBackend, EndWithQueuedDecodesReturns) {
    std::vector<std::string> paths;
    for (int i = 0; i < 12; ++i) paths.push_back(tone("q" + std::to_string(i) + ".wav", 200000));
    for (const auto& p : paths) AudioEngine::play2d(p);
    AudioEngine::end();
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
}

TEST_F(AudioBackend, ARefusedRefillThreadFailsThePlay) {
    const std::string path = tone("long.wav", 44100 * 8, 2); // 1.4 MB: streamed
    engine::AudioPlayer::setThreadFactory([](std::function<void()>) -> std::unique_ptr<std::thread> {
        // std::thread reports in the same way that the system refuses another thread. Only
        // streamed sounds use a refill thread, hence the long stereo file. The failure has to end
        // as a lost record, not as an exception leaving the main loop.
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    const int id = AudioEngine::play2d(path);
    bool called = false;
    AudioEngine::setFinishCallback(id, [&](int, const std::string&) { called = true; });
    EXPECT_TRUE(testsupport::runMainThreadUntil([&] { return AudioEngine::getState(id) == -1; }));
    EXPECT_FALSE(called);
}

// The high rate keeps these tests short: the same 288000 stereo frames at 44100 Hz would last
// about 6.5 s.
class Streaming : public AudioBackend {
protected:
    // Stereo at 192 kHz for 1.5 s: 1,152,000 bytes, so streamed.
    std::string stream() { return tone("stream.wav", 288000, 2, 192000); }
};

TEST_F(Streaming, EndsOnceWithoutLoop) {
    const std::string path = stream();
    const int id = AudioEngine::play2d(path);
    int calls = 0;
    AudioEngine::setFinishCallback(id, [&](int, const std::string&) { ++calls; });
    EXPECT_TRUE(testsupport::runMainThreadUntil([&] { return AudioEngine::getState(id) == 1; }));
    EXPECT_FLOAT_EQ(AudioEngine::getDuration(id), 1.5f);
    EXPECT_TRUE(testsupport::runMainThreadUntil([&] { return calls > 0; }, 5.0));
    // Time for a wrongly repeated callback to show up in the count.
    testsupport::runMainThreadFor(0.2);
    EXPECT_EQ(calls, 1);
}

TEST_F(Streaming, LoopWrapsItsTimeAndSetTimeKeepsToTheDuration) {
    const std::string path = stream();
    const int id = AudioEngine::play2d(path, true);
    EXPECT_TRUE(testsupport::runMainThreadUntil([&] { return AudioEngine::getState(id) == 1; }));
    EXPECT_FALSE(AudioEngine::setCurrentTime(id, -1.0f));
    // The duration itself is already out of range: valid times run from 0 up to, but not
    // including, 1.5.
    EXPECT_FALSE(AudioEngine::setCurrentTime(id, 1.5f));
    float highest = 0.0f;
    bool wrapped = false;
    testsupport::runMainThreadUntil(
        [&] {
            const float t = AudioEngine::getCurrentTime(id);
            // Only a drop of more than half a second below the highest time counts as a wrap, for
            // example from 1.4 to 0.1. Small steps backwards between two readings do not.
            if (t < highest - 0.5f) wrapped = true;
            highest = std::max(highest, t);
            return wrapped;
        },
        4.0);
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(AudioEngine::getState(id), 1);
    EXPECT_TRUE(AudioEngine::setCurrentTime(id, 1.0f));
}

TEST_F(Streaming, StopReturnsAfterTheRefillThreadEnded) {
    const std::string path = stream();
    ASSERT_TRUE(AudioEngine::lazyInit());
    // Lets the threads started by the initialisation settle, so the count taken next is a steady
    // base and the play adds just the refill thread.
    testsupport::runMainThreadFor(0.05);
    const int before = threadCount();
    const int id = AudioEngine::play2d(path, true);
    EXPECT_TRUE(testsupport::runMainThreadUntil([&] { return AudioEngine::getState(id) == 1; }));
    EXPECT_EQ(threadCount(), before + 1);
    AudioEngine::stop(id);
    // Checked directly after stop, without running the loop: stop itself must wait until the
    // refill thread has ended. The sound loops, so the thread would not have ended by itself.
    EXPECT_EQ(threadCount(), before);
}

} // namespace
