// "jsb.AudioProfile" and "jsb.AudioEngine" driven from script, over OpenAL
// Soft's null output.
#include "engine/audio/AudioEngine.h"
#include "engine/audio/tests/support/AudioFixtures.h"
#include "engine/bindings/auto/jsb_audioengine_auto.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/ScriptEngineTest.h"
#include "tests/support/TempDir.h"

#include <string>

namespace {

using Capture = testsupport::OutputCapture;

// Checks the audio script classes by running short scripts against a real audio engine and
// comparing their results, as text, with what is expected. Calls with bad arguments write to
// standard error instead of failing the script, so those tests capture that stream and search it
// with this helper. Answers that come later, from loads and finished sounds, need turns of the
// main loop, which the tests run until a condition holds. Each test gets a fresh engine, a short
// tone in a temporary directory and the globals `AE` and `path`.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class AudioBindingTest : public testsupport::ScriptEngineTest {
protected:
    void SetUp() override {
        dir = testsupport::makeTempDir("audio-binding");
        // 4410 samples at 44100 a second last 0.1 s, so a sound played once ends soon enough to
        // wait for.
        ASSERT_TRUE(audiotest::writeTone(dir + "/tone.wav", 4410, 1, 44100));
        ASSERT_TRUE(startEngine({register_all_audioengine}, true));
        ASSERT_TRUE(evalOk("var AE = jsb.AudioEngine; var path = '" + dir + "/tone.wav';"));
    }
    void TearDown() override {
        // Audio ends while the script engine that owns its callbacks is still up, and the tone's
        // directory goes last, after whatever could be reading it.
        engine::AudioEngine::end();
        stopEngine();
        testsupport::removeTree(dir);
    }
    // Runs the script, which may throw, and returns what it wrote to standard error.
    std::string errors(const std::string& script) {
        Capture capture;
        se::AutoHandleScope scope;
        // The result is ignored on purpose: scripts passed here are meant to go wrong, and only
        // the captured text counts.
        engine->evalString(script.c_str(), static_cast<ssize_t>(script.size()));
        return capture.err();
    }
    audiotest::MainLoop loop;
    std::string dir;
};

TEST_F(AudioBindingTest, JsbHoldsTheProfileThenTheEngine) {
    EXPECT_EQ(run("Object.keys(jsb).join()"), "AudioProfile,AudioEngine");
    // The filter counts the class's own properties that are functions, so `prototype`, an object,
    // stays out. Adding or removing a static function changes the 29.
    EXPECT_EQ(run("typeof AE.play2d + ',' + Object.getOwnPropertyNames(AE).filter(n => typeof AE[n] === "
                  "'function').length"),
              "function,29");
}

TEST_F(AudioBindingTest, AProfileStartsEmptyAndItsSettersReportValuesThatDoNotConvert) {
    EXPECT_EQ(run("var p = new jsb.AudioProfile(); [JSON.stringify(p.name), p.maxInstances, p.minDelay].join()"),
              "\"\",0,0");
    struct Case {
        const char* script;
        const char* error;
        const char* after;
    } cases[] = {
        {"p.maxInstances = 'many'", "js_audioengine_AudioProfile_set_maxInstances : Error processing new value",
         "p.maxInstances"},
        {"p.minDelay = NaN", "js_audioengine_AudioProfile_set_minDelay : Error processing new value", "p.minDelay"},
    };
    // After each refused assignment the field still reads 0, its starting value: a failed
    // conversion must not write half a result.
    for (const Case& c : cases) {
        const std::string err = errors(c.script);
        EXPECT_TRUE(contains(err, c.error)) << err;
        EXPECT_EQ(run(c.after), "0");
    }
    const std::string quiet = errors("p.maxInstances = true; p.minDelay = 0.5; p.name = 42");
    EXPECT_EQ(quiet, "");
    // Values that do convert are stored in the field's own type: true becomes 1, and the number 42
    // comes back as the string "42".
    EXPECT_EQ(run("[p.maxInstances, p.minDelay, typeof p.name, p.name].join()"), "1,0.5,string,42");
    // Calling the getter on a plain object gives it a `this` with no native object behind it,
    // which is reported rather than dereferenced.
    const std::string invalid =
        errors("Object.getOwnPropertyDescriptor(jsb.AudioProfile.prototype, 'name').get.call({})");
    EXPECT_TRUE(contains(invalid, "js_audioengine_AudioProfile_get_name : Invalid Native Object")) << invalid;
}

TEST_F(AudioBindingTest, Play2dTakesOneToFourArgumentsAndDefaultsTheRest) {
    EXPECT_EQ(run("var a = AE.play2d(path); [a, AE.isLoop(a), AE.getVolume(a), AE.getProfile(a)].join()"),
              "0,false,1,");
    EXPECT_EQ(run("var b = AE.play2d(path, true); [b, AE.isLoop(b), AE.getVolume(b)].join()"), "1,true,1");
    EXPECT_EQ(run("var c = AE.play2d(path, false, 0.25, null); [c, AE.getVolume(c)].join()"), "2,0.25");
    // The profile is found by the sound's id and by its name, and both ways must give one and the
    // same script object.
    EXPECT_EQ(run("var q = new jsb.AudioProfile(); q.name = 'ui'; var d = AE.play2d(path, false, 1, q);"
                  "AE.getProfile(d) === AE.getProfile('ui') && AE.getProfile('ui').name === 'ui'"),
              "true");
    struct Case {
        const char* script;
        const char* error;
    } cases[] = {
        {"AE.play2d(path, false, 1, {})", "js_audioengine_AudioEngine_play2d : Error processing arguments"},
        {"AE.play2d(path, false, 'loud')", "js_audioengine_AudioEngine_play2d : Error processing arguments"},
        {"AE.play2d()", "wrong number of arguments: 0, was expecting 4"},
        {"AE.play2d(path, false, 1, null, 5)", "wrong number of arguments: 5, was expecting 4"},
    };
    for (const Case& c : cases) EXPECT_TRUE(contains(errors(c.script), c.error)) << c.script;
    // The four accepted calls took the ids 0 to 3; the refused ones started nothing, or the count
    // would be higher.
    EXPECT_EQ(run("AE.getPlayingAudioCount()"), "4");
    // A volume above the range is cut to 1 instead of being stored as 2.
    EXPECT_EQ(run("AE.setVolume(0, 2); AE.getVolume(0)"), "1");
}

TEST_F(AudioBindingTest, PreloadCallsItsFunctionOnceWithTheResult) {
    EXPECT_EQ(run("var got = []; AE.preload(path + '.missing', ok => got.push(ok)); got.join()"), "false");
    // The load ends on a decoding thread; its answer comes on a later frame (or at once, when it won the race).
    EXPECT_TRUE(evalOk("AE.preload(path, ok => got.push(ok)); AE.preload(path, 'not a function'); AE.preload(path);"));
    // Length 2 is the earlier false plus one true: the preloads given a string or no function at
    // all add no entry.
    EXPECT_TRUE(testsupport::runMainThreadUntil([&] { return run("got.length") == "2"; }));
    EXPECT_EQ(run("got.join()"), "false,true");
    // The file is loaded by now, so the function runs inside the call and its entry is there when
    // the same script joins the array.
    EXPECT_EQ(run("AE.preload(path, ok => got.push('now ' + ok)); got.join()"), "false,true,now true");
    EXPECT_TRUE(contains(errors("AE.preload(path, null, 3)"), "wrong number of arguments: 3"));
    EXPECT_TRUE(contains(errors("AE.preload()"), "wrong number of arguments: 0"));
    EXPECT_EQ(run("got.length"), "3");
}

TEST_F(AudioBindingTest, FinishCallbackGetsTheIdAndThePathOnce) {
    EXPECT_TRUE(evalOk("var done = []; var id = AE.play2d(path); AE.setFinishCallback(id, (i, p) => done.push(i, p,"
                       " AE.getState(i)));"));
    EXPECT_TRUE(testsupport::runMainThreadUntil([&] { return run("done.length") != "0"; }));
    // Keeps the loop turning after the first call, so that a second one would add to `done`. One
    // call pushes three items: the id 0, the path and the state, which already reads -1 inside the
    // callback.
    testsupport::runMainThreadFor(0.2);
    EXPECT_EQ(run("done.join()"), "0," + dir + "/tone.wav,-1");
    EXPECT_TRUE(contains(errors("AE.setFinishCallback('x', () => 0)"),
                         "js_audioengine_AudioEngine_setFinishCallback : Error processing arguments"));
}

TEST_F(AudioBindingTest, ProfilesAsResults) {
    EXPECT_EQ(run("var d1 = AE.getDefaultProfile(); d1 === AE.getDefaultProfile()"), "true");
    // The comparison with null is explicit because join prints null and undefined alike, as
    // nothing.
    EXPECT_EQ(run("[AE.getProfile('nothing'), AE.getProfile(99)].map(x => x === null).join()"), "true,true");
    EXPECT_TRUE(contains(errors("AE.getProfile()"), "wrong number of arguments: 0"));
    // The default profile goes with end: its script object no longer reaches it.
    EXPECT_EQ(errors("AE.end()"), "");
    EXPECT_TRUE(contains(errors("d1.name"), "js_audioengine_AudioProfile_get_name : Invalid Native Object"));
    EXPECT_EQ(run("AE.getDefaultProfile() !== d1"), "true");
}

TEST_F(AudioBindingTest, SoundsOutliveARestartButTheirCallbacksAreDisarmed) {
    // The preload may answer at once (the load can win the race); only later calls would throw.
    EXPECT_TRUE(
        evalOk("var armed = false; var late = () => { if (armed) throw new Error('late'); };"
               "var id = AE.play2d(path); AE.setFinishCallback(id, late); AE.preload(path, late); armed = true;"));
    // The engine stops with the sound still playing. Afterwards `late` must not run: it would
    // throw, and the capture below would see the error.
    stopEngine();
    ASSERT_TRUE(startEngine({register_all_audioengine}, true));
    Capture capture;
    const bool finished =
        testsupport::runMainThreadUntil([] { return engine::AudioEngine::getPlayingAudioCount() == 0; });
    // Leaves time for a stray callback after the last sound has gone, before standard error is
    // read.
    testsupport::runMainThreadFor(0.1);
    EXPECT_EQ(capture.err(), "");
    EXPECT_TRUE(finished);
}

} // namespace
