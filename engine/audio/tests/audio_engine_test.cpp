// The facade against a fake back end: limits, profiles, records and states,
// pause and resume around the application's background, enabling, end.
#include "engine/audio/AudioEngine.h"
#include "engine/events/EventDispatcher.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using engine::AudioEngine;
using engine::AudioProfile;

namespace {

// Kept outside the fake because the engine owns the back end and destroys it in end(), while the
// tests still read the log and the count afterwards.
struct Calls {
    std::vector<std::string> log;
    int backends = 0;
    // Set when end() reaches the backend, just before it stops the pool.
    std::atomic<bool>* ending = nullptr;
};
Calls g_calls;

// Makes no sound and never marks a record as started, so a sound stays initialising until the test
// calls markStarted. Its fixed answers, such as 2.5 and 1.25, differ from the facade's neutral -1
// and 0, which shows whether the back end was asked.
class FakeBackend : public engine::AudioBackend {
public:
    bool init() override {
        ++g_calls.backends;
        return true;
    }
    int play2d(const std::string&, bool, float volume) override {
        note("play", _next, volume);
        // Ids count from 0 in each instance, so a new back end starts over.
        return _next++;
    }
    void preload(const std::string&, const engine::AudioLoadCallback& callback) override {
        // Answers before preload returns, so the tests can check results without any loop.
        if (callback) callback(true);
    }
    void setVolume(int id, float v) override { note("setVolume", id, v); }
    void setLoop(int id, bool loop) override { note("setLoop", id, loop); }
    // The comma operator records the call and then returns true.
    bool pause(int id) override { return note("pause", id), true; }
    bool resume(int id) override { return note("resume", id), true; }
    void stop(int id) override { note("stop", id); }
    void stopAll() override {
        note("stopAll", -1);
        // Tells a waiting test that end() has got this far; the pointer is null unless a test sets
        // it.
        if (g_calls.ending) *g_calls.ending = true;
    }
    float getDuration(int) override { return 2.5f; }
    float getDurationFromFile(const std::string&) override { return 3.0f; }
    float getCurrentTime(int) override { return 1.25f; }
    bool setCurrentTime(int, float) override { return true; }
    void setFinishCallback(int id, const engine::AudioFinishCallback&) override { note("finish", id); }
    void uncache(const std::string&) override { note("uncache", -1); }
    void uncacheAll() override { note("uncacheAll", -1); }

private:
    // Writes "name id", with the value added only when it is not 0: a play at volume 0.5 gives
    // "play 0 0.500000", at volume 0 just "play 0". Calls that concern no single sound pass -1 as
    // the id.
    void note(const char* what, int id, float value = 0.0f) {
        std::string line = std::string(what) + " " + std::to_string(id);
        if (value != 0.0f) line += " " + std::to_string(value);
        g_calls.log.push_back(line);
    }
    int _next = 0;
};

class AudioEngineFacade : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears the log and the back end count, which outlive a single test.
        g_calls = Calls();
        AudioEngine::setBackendFactory([] { return std::make_unique<FakeBackend>(); });
        dir = testsupport::makeTempDir("audio-facade");
        file = dir + "/a.wav";
        other = dir + "/b.wav";
        // One letter is enough: the facade needs the file to exist, and the fake never decodes it.
        testsupport::writeFile(file, "x");
        testsupport::writeFile(other, "x");
    }
    void TearDown() override {
        AudioEngine::end();
        // The flag and the maximum survive end(), so both are put back by hand. Profile groups
        // with a name survive as well, which is why the tests use a different name each.
        AudioEngine::setEnabled(true);
        AudioEngine::setMaxAudioInstance(24);
        AudioEngine::setBackendFactory(nullptr);
        testsupport::removeTree(dir);
    }
    std::string dir, file, other;
};

TEST_F(AudioEngineFacade, TwentyFourSoundsWhateverTheirStateThenTheLimitRefuses) {
    std::vector<int> ids;
    for (int i = 0; i < 24; ++i) ids.push_back(AudioEngine::play2d(file));
    EXPECT_EQ(ids.front(), 0);
    EXPECT_EQ(ids.back(), 23);
    // Only a started sound can be paused. Sound 3 is then paused and the other 23 still
    // initialising, yet all count towards the limit.
    AudioEngine::markStarted(3);
    AudioEngine::pause(3);
    testsupport::OutputCapture capture;
    EXPECT_EQ(AudioEngine::play2d(file), -1);
    EXPECT_EQ(capture.out(), "Fail to play " + file + " cause by limited max instance of AudioEngine\n");
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 24);
}

// The cases run in order and build on each other: a refused value leaves the one before in force,
// so 0, 25 and -1 all leave 24.
TEST_F(AudioEngineFacade, MaxAudioInstanceAcceptsOneToTwentyFour) {
    struct Case {
        int value;
        bool accepted;
        int after;
    } cases[] = {{0, false, 24}, {25, false, 24}, {-1, false, 24}, {1, true, 1}, {24, true, 24}, {7, true, 7}};
    for (const Case& c : cases) {
        EXPECT_EQ(AudioEngine::setMaxAudioInstance(c.value), c.accepted) << c.value;
        EXPECT_EQ(AudioEngine::getMaxAudioInstance(), c.after) << c.value;
    }
    AudioEngine::setMaxAudioInstance(1);
    EXPECT_EQ(AudioEngine::play2d(file), 0);
    testsupport::OutputCapture capture;
    // Another file than the first, because the maximum counts all sounds together and not those of
    // one path.
    EXPECT_EQ(AudioEngine::play2d(other), -1);
    EXPECT_NE(capture.out().find("limited max instance of AudioEngine"), std::string::npos);
}

TEST_F(AudioEngineFacade, ProfilesOfOneNameShareAGroupAndCopyTheLimitsTheyAreGiven) {
    AudioProfile a;
    a.name = "sfx";
    a.maxInstances = 2;
    // A copy at another address but with the same name, so both feed one group: one play through
    // each fills its limit of 2.
    AudioProfile b = a;
    EXPECT_EQ(AudioEngine::play2d(file, false, 1.0f, &a), 0);
    EXPECT_EQ(AudioEngine::play2d(file, false, 1.0f, &b), 1);
    {
        testsupport::OutputCapture capture;
        EXPECT_EQ(AudioEngine::play2d(file, false, 1.0f, &a), -1);
        EXPECT_EQ(capture.out(), "Fail to play " + file + " cause by limited max instance of AudioProfile\n");
    }
    AudioProfile* group = AudioEngine::getProfile("sfx");
    ASSERT_NE(group, nullptr);
    // The engine keeps its own copy, so the caller's profile may be a local variable. Looking it
    // up by the id of a sound leads to the same copy.
    EXPECT_NE(group, &a);
    EXPECT_EQ(AudioEngine::getProfile(0), group);
    b.maxInstances = 3;
    // Playing with b brings its new limit of 3 into the shared group. The id is 2 because the
    // refused play never reached the back end and used none up.
    EXPECT_EQ(AudioEngine::play2d(file, false, 1.0f, &b), 2);
    EXPECT_EQ(group->maxInstances, 3u);
    // Stopping one of the three sounds frees a place in the group, so the next play is accepted.
    AudioEngine::stop(0);
    EXPECT_EQ(AudioEngine::play2d(file, false, 1.0f, &b), 3);
    EXPECT_EQ(AudioEngine::getProfile(12345), nullptr);
    EXPECT_EQ(AudioEngine::getProfile("none"), nullptr);
}

TEST_F(AudioEngineFacade, MinimumDelayRefusesAPlayTooSoonAfterTheLast) {
    AudioProfile p;
    p.name = "delayed";
    p.minDelay = 0.2;
    EXPECT_GE(AudioEngine::play2d(file, false, 1.0f, &p), 0);
    {
        testsupport::OutputCapture capture;
        EXPECT_EQ(AudioEngine::play2d(file, false, 1.0f, &p), -1);
        EXPECT_EQ(capture.out(), "Fail to play " + file + " cause by limited minimum delay\n");
    }
    // Slightly more than the 0.2 s delay, so the next play is no longer too soon.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_GE(AudioEngine::play2d(file, false, 1.0f, &p), 0);
}

TEST_F(AudioEngineFacade, VolumesAreClampedAndOnlyChangesReachTheBackend) {
    struct Case {
        float given;
        float stored;
    } cases[] = {{-1.0f, 0.0f}, {5.0f, 1.0f}, {0.5f, 0.5f}};
    for (const Case& c : cases) {
        // The three plays get the ids 0, 1 and 2 and hold the volumes 0, 1 and 0.5, which the
        // calls below rely on.
        const int id = AudioEngine::play2d(file, false, c.given);
        EXPECT_EQ(AudioEngine::getVolume(id), c.stored);
    }
    g_calls.log.clear();
    AudioEngine::setVolume(2, 2.0f);  // clamped to 1
    AudioEngine::setVolume(2, 1.0f);  // unchanged: not forwarded
    AudioEngine::setVolume(0, -3.0f); // clamped to 0: unchanged
    EXPECT_EQ(g_calls.log, (std::vector<std::string>{"setVolume 2 1.000000"}));
    EXPECT_EQ(AudioEngine::getVolume(2), 1.0f);
}

TEST_F(AudioEngineFacade, ARecordStartsInitialisingAndAnswersNeutrallyUntilStarted) {
    const int id = AudioEngine::play2d(file, true);
    EXPECT_EQ(AudioEngine::getState(id), 0);
    EXPECT_TRUE(AudioEngine::isLoop(id));
    // The back end would say 2.5. An answer of -1 shows that the facade replies by itself until
    // the sound has started.
    EXPECT_EQ(AudioEngine::getDuration(id), -1.0f);
    EXPECT_EQ(AudioEngine::getCurrentTime(id), 0.0f);
    EXPECT_FALSE(AudioEngine::setCurrentTime(id, 0.5f));
    g_calls.log.clear();
    AudioEngine::pause(id);
    // A pause before the start is dropped, not kept for later: nothing is forwarded and the state
    // stays 0.
    EXPECT_TRUE(g_calls.log.empty());
    EXPECT_EQ(AudioEngine::getState(id), 0);

    AudioEngine::markStarted(id);
    EXPECT_EQ(AudioEngine::getState(id), 1);
    EXPECT_EQ(AudioEngine::getDuration(id), 2.5f);
    EXPECT_EQ(AudioEngine::getCurrentTime(id), 1.25f);
    EXPECT_TRUE(AudioEngine::setCurrentTime(id, 0.5f));
    AudioEngine::resume(id); // playing: nothing to resume
    AudioEngine::pause(id);
    // The second pause finds the sound already paused and is not forwarded, so the log holds a
    // single "pause 0".
    AudioEngine::pause(id);
    EXPECT_EQ(AudioEngine::getState(id), 2);
    AudioEngine::resume(id);
    EXPECT_EQ(AudioEngine::getState(id), 1);
    EXPECT_EQ(g_calls.log, (std::vector<std::string>{"pause 0", "resume 0"}));
}

TEST_F(AudioEngineFacade, IdsWithoutARecordLogOrAnswerNeutrally) {
    testsupport::OutputCapture capture;
    EXPECT_FALSE(AudioEngine::isLoop(12345));
    EXPECT_EQ(AudioEngine::getVolume(12345), 0.0f);
    EXPECT_EQ(AudioEngine::getState(12345), -1);
    EXPECT_EQ(AudioEngine::getDuration(12345), -1.0f);
    EXPECT_EQ(AudioEngine::getCurrentTime(12345), 0.0f);
    EXPECT_FALSE(AudioEngine::setCurrentTime(12345, 1.0f));
    AudioEngine::setLoop(12345, true);
    AudioEngine::stop(12345);
    AudioEngine::setFinishCallback(12345, [](int, const std::string&) {});
    // Only the first two calls print a line; the exact comparison also proves that the other seven
    // stay silent.
    EXPECT_EQ(capture.out(), "AudioEngine::isLoop-->The audio instance 12345 is non-existent\n"
                             "AudioEngine::getVolume-->The audio instance 12345 is non-existent\n");
}

TEST_F(AudioEngineFacade, DisabledOrMissingFilesPlayNothingAndPreloadAnswersFalse) {
    std::vector<bool> results;
    auto record = [&](bool ok) { results.push_back(ok); };
    testsupport::OutputCapture capture;
    EXPECT_EQ(AudioEngine::play2d(dir + "/missing.wav"), -1);
    AudioEngine::preload(dir + "/missing.wav", record);
    AudioEngine::preload(file, record);
    // Gives setEnabled(false) a sound to stop, so that the count of 0 below means something.
    AudioEngine::play2d(file);
    AudioEngine::setEnabled(false);
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
    EXPECT_EQ(AudioEngine::play2d(file), -1);
    AudioEngine::preload(file, record);
    AudioEngine::setEnabled(true);
    EXPECT_GE(AudioEngine::play2d(file), 0);
    // In order: the missing file, the existing one, and the same existing one while the engine is
    // disabled.
    EXPECT_EQ(results, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(capture.out(), "");
}

// One sound in each state: a (id 0) is playing, b (id 1) paused by the caller, c (id 2) still
// initialising. Only a is paused and resumed at the back end. Its state stays 1 throughout, and b
// must not be woken by the return to the foreground.
TEST_F(AudioEngineFacade, BackgroundPausesPlayingSoundsButLeavesTheirStateAndResumesOnlyThose) {
    const int a = AudioEngine::play2d(file);
    const int b = AudioEngine::play2d(file);
    const int c = AudioEngine::play2d(file);
    AudioEngine::markStarted(a);
    AudioEngine::markStarted(b);
    AudioEngine::pause(b);
    // Drops the plays and the pause of b, so only the calls caused by the two events are compared.
    g_calls.log.clear();
    engine::EventDispatcher::dispatchCustomEvent(engine::CustomEvent(engine::EventDispatcher::EVENT_ON_PAUSE));
    EXPECT_EQ(AudioEngine::getState(a), 1);
    EXPECT_EQ(AudioEngine::getState(b), 2);
    EXPECT_EQ(AudioEngine::getState(c), 0);
    engine::EventDispatcher::dispatchCustomEvent(engine::CustomEvent(engine::EventDispatcher::EVENT_ON_RESUME));
    EXPECT_EQ(g_calls.log, (std::vector<std::string>{"pause 0", "resume 0"}));
}

TEST_F(AudioEngineFacade, StopAllAndUncacheEmptyTheTables) {
    AudioEngine::play2d(file);
    AudioEngine::play2d(other);
    AudioEngine::play2d(file);
    g_calls.log.clear();
    AudioEngine::uncache(file);
    // The sounds of that file are stopped before its data is dropped; sound 1 plays the other file
    // and goes on.
    EXPECT_EQ(g_calls.log, (std::vector<std::string>{"stop 0", "stop 2", "uncache -1"}));
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 1);
    AudioEngine::stopAll();
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
    AudioEngine::play2d(file);
    AudioEngine::uncacheAll();
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
    EXPECT_EQ(g_calls.log.back(), "uncacheAll -1");
}

TEST_F(AudioEngineFacade, EndKeepsNamedGroupsTheFlagAndTheMaximumAndIdsStartAgain) {
    AudioProfile p;
    p.name = "kept";
    EXPECT_EQ(AudioEngine::play2d(file, false, 1.0f, &p), 0);
    EXPECT_EQ(AudioEngine::play2d(file), 1);
    AudioEngine::setMaxAudioInstance(5);
    AudioProfile* defaultProfile = AudioEngine::getDefaultProfile();
    EXPECT_EQ(AudioEngine::getDefaultProfile(), defaultProfile);
    // Collects addresses of profiles being deleted. They are only compared, never followed.
    std::vector<AudioProfile*> deleted;
    AudioEngine::setProfileDeletedHook([&](AudioProfile* profile) { deleted.push_back(profile); });
    AudioEngine::end();
    // Removed while the vector the hook refers to still exists, because TearDown calls end()
    // again.
    AudioEngine::setProfileDeletedHook(nullptr);
    EXPECT_EQ(deleted, std::vector<AudioProfile*>{defaultProfile});
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
    EXPECT_NE(AudioEngine::getProfile("kept"), nullptr);
    EXPECT_EQ(AudioEngine::getMaxAudioInstance(), 5);
    EXPECT_EQ(AudioEngine::play2d(file), 0);
    // end() discarded the first back end and the play above made a second one, whose ids begin at
    // 0 again.
    EXPECT_EQ(g_calls.backends, 2);
}

TEST_F(AudioEngineFacade, QueuedTasksRunOnThePoolOrAreDroppedAtEnd) {
    std::atomic<int> started{0};
    std::atomic<int> ran{0};
    std::atomic<int> dropped{0};
    std::atomic<bool> open{false};
    // Four tasks occupy the four threads; the fifth is still queued at end.
    for (int i = 0; i < 5; ++i) {
        // The first function is the task itself; the second is called instead if the task is
        // dropped without having run.
        AudioEngine::queueTask(
            [&] {
                ++started;
                while (!open) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ++ran;
            },
            [&] { ++dropped; });
    }
    // New threads may wait long for their first turn on a busy machine.
    testsupport::waitFor([&] { return started >= 4; });
    // With all four threads held in their loops, the fifth task cannot have started.
    EXPECT_EQ(started.load(), 4);
    // Released once end() is under way: the fifth, taken only now, is dropped.
    std::atomic<bool> ending{false};
    g_calls.ending = &ending;
    // Needs a thread of its own because end() waits for the running tasks on this one, and they
    // finish only when open is set. Opening earlier would let a free thread take the fifth task
    // before the pool is stopping.
    std::thread release([&] {
        while (!ending) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        open = true;
    });
    AudioEngine::end();
    release.join();
    // The flag is a local variable, and TearDown calls end() once more, so the pointer must not
    // outlive the test.
    g_calls.ending = nullptr;
    EXPECT_EQ(ran.load(), 4);
    EXPECT_EQ(dropped.load(), 1);
}

} // namespace
