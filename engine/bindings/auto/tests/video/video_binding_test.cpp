// The script class jsb.VideoPlayer: its rows and their reports, where a
// location goes, frames in points, seek ticks, the keep-ratio choice, and
// listeners that outlive their script object.
#include "engine/bindings/auto/jsb_video_auto.h"
#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/platform/loop/RunLoop.h"
#include "engine/platform/media/MediaPlayer.h"
#include "engine/platform/system/Platform.h"
#include "engine/widgets/VideoPlayer.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/ScriptEngineTest.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using engine::VideoPlayer;
using engine::platform::Platform;
using engine::platform::PlayerViewController;

// A plain substring test, so expected reports can be given without their file and line prefix.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each test starts with only the video binding registered and a script global v holding a fresh
// player. Tests drive the player from script and then look at the native side: native() and
// controller() reach the objects behind a script name, so both views of one player can be
// compared.
class VideoBindingTest : public testsupport::ScriptEngineTest {
protected:
    void SetUp() override {
        dir = testsupport::makeTempDir("video-binding");
        // Any file: these tests never wait for the probe.
        std::ofstream(dir + "/movie.mp4") << "not probed";
        // Scale 2 is what the frame test starts from: a script length of 100 pixels becomes 50
        // points.
        Platform::configureScreen(1334, 750, 2);
        ASSERT_TRUE(startEngine({register_all_video}, true));
        // The _ctor hook has to be in place before v is created, or v would be missing from made
        // and TearDown would not destroy it. The registerNativeRef stub stores its second argument
        // on its first, so that argument stays reachable as long as its owner does.
        ASSERT_TRUE(evalOk("var seen = []; var file = '" + dir +
                           "/movie.mp4';"
                           "jsb.registerNativeRef = function (o, t) { (o.__refs || (o.__refs = [])).push(t); };"
                           "var made = []; jsb.VideoPlayer.prototype._ctor = function () { made.push(this); };"
                           "var v = new jsb.VideoPlayer();"));
    }
    // The script-side destroy needs a running engine, so it comes before stopEngine(); the
    // isValid() check covers a test that has stopped the engine itself. Players already destroyed
    // may still be in made, since a second destroy does nothing.
    void TearDown() override {
        // Players live until destroyed; a test releases those it let go.
        const bool destroyed = !engine->isValid() || evalOk("made.forEach(p => p.destroy())");
        EXPECT_TRUE(destroyed);
        stopEngine();
        engine::platform::RunLoop::main().reset();
        Platform::reset();
        testsupport::removeTree(dir);
    }
    // Evaluates directly and ignores the result, so a script that is meant to fail yields its
    // standard error text.
    std::string errors(const std::string& script) {
        testsupport::OutputCapture capture;
        se::AutoHandleScope scope;
        engine->evalString(script.c_str(), static_cast<ssize_t>(script.size()));
        return capture.err();
    }
    // The argument may be any script expression. Null comes back for a value that is not an object
    // and for a player that was destroyed.
    VideoPlayer* native(const std::string& name) {
        se::Value value = eval(name);
        return value.isObject() ? static_cast<VideoPlayer*>(value.toObject()->getPrivateData()) : nullptr;
    }
    // Dereferences native() unchecked, so the name must hold a player that is not yet destroyed.
    PlayerViewController* controller(const std::string& name) { return native(name)->wrapper()->playerController(); }
    std::string frameOf(const std::string& name) {
        const auto& f = controller(name)->view()->frame();
        char text[64];
        // %g drops trailing zeros, so 50.0 prints as 50. The longest result, four numbers of 13
        // characters, three commas and the terminator, takes 56 of the 64 bytes.
        std::snprintf(text, sizeof(text), "%g,%g,%g,%g", f.x, f.y, f.width, f.height);
        return text;
    }
    std::string dir;
};

TEST_F(VideoBindingTest, TheClassHasItsFifteenMethods) {
    // Own property names come in creation order, so the expected text fixes the order as well as
    // the set. _ctor is filtered out because SetUp puts it on the prototype.
    EXPECT_EQ(run("Object.getOwnPropertyNames(jsb.VideoPlayer.prototype).filter(n => n !== 'constructor' && n !== "
                  "'_ctor').join()"),
              "setFrame,play,pause,setKeepAspectRatioEnabled,currentTime,setFullScreenEnabled,addEventListener,"
              "stop,setURL,isKeepAspectRatioEnabled,onPlayEvent,duration,setVisible,seekTo,destroy");
    EXPECT_EQ(run("[v.currentTime(), v.duration(), v.isKeepAspectRatioEnabled()].join()"), "-1,-1,false");
    // The temporary hook records the constructor's argument and still calls the old one, which
    // adds the player to made for TearDown.
    EXPECT_EQ(run("var args = []; var track = jsb.VideoPlayer.prototype._ctor;"
                  "jsb.VideoPlayer.prototype._ctor = function (a) { args.push(a); track.call(this); };"
                  "new jsb.VideoPlayer(7); jsb.VideoPlayer.prototype._ctor = track; args.join()"),
              "7");
}

TEST_F(VideoBindingTest, ReportsNameTheBinding) {
    struct Case {
        const char* script;
        const char* error;
    } cases[] = {
        {"v.seekTo('x')", "js_video_VideoPlayer_seekTo : Error processing arguments"},
        {"v.seekTo(NaN)", "js_video_VideoPlayer_seekTo : Error processing arguments"},
        {"v.setFrame(1, 2, 3)", "wrong number of arguments: 3, was expecting 4"},
        {"v.setFrame(1, 2, 3, 'x')", "js_video_VideoPlayer_setFrame : Error processing arguments"},
        {"v.addEventListener('play')", "wrong number of arguments: 1, was expecting 2"},
        {"v.onPlayEvent({})", "js_video_VideoPlayer_onPlayEvent : Error processing arguments"},
        {"v.play(1)", "wrong number of arguments: 1, was expecting 0"},
        {"v.play.call({})", "js_video_VideoPlayer_play : Invalid Native Object"},
        {"v.addEventListener.call({}, 'play', f => 0)",
         "js_video_VideoPlayer_addEventListener : Invalid Native Object"},
    };
    // A seek reaches the player only when it has a location; without one, the zero checked after
    // the loop would say nothing about the rejected seekTo calls.
    ASSERT_TRUE(evalOk("v.setURL(file)"));
    for (const Case& c : cases) EXPECT_TRUE(contains(errors(c.script), c.error)) << c.script;
    EXPECT_EQ(native("v")->wrapper()->playerController()->player()->lastSeekValue(), 0);
    // The string 'yes' is accepted and leaves the player visible, and destroy on an object without
    // a native player stays silent, unlike play.
    EXPECT_EQ(errors("v.setVisible('yes'); v.setFullScreenEnabled(true); v.destroy.call({})"), "");
    EXPECT_TRUE(native("v")->isVisible());
}

TEST_F(VideoBindingTest, ALocationWithASchemeIsAUrlAnythingElseAFile) {
    struct Case {
        std::string url;
        std::string location;
        int kind;
    } cases[] = {
        {"https://example.com/a.mp4", "https://example.com/a.mp4", 1},
        {"file:///no/such.mp4", "file:///no/such.mp4", 1},
        {"clip.mp4?x=a://b", "clip.mp4?x=a://b", 1},
        {dir + "/movie.mp4", dir + "/movie.mp4", 0},
        {"no-such-file.mp4", "", 0},
    };
    // The missing file must stay the last case: it leaves the player with an empty location, which
    // the checks after the loop depend on.
    for (const Case& c : cases) {
        ASSERT_TRUE(evalOk("v.setURL('" + c.url + "')"));
        EXPECT_EQ(native("v")->location(), c.location) << c.url;
        EXPECT_EQ(native("v")->sourceKind(), c.kind) << c.url;
    }
    // Without a location nothing plays, pauses, stops or seeks.
    EXPECT_EQ(run("v.addEventListener('play', () => seen.push('play')); v.play(); v.seekTo(1); seen.length"), "0");
    EXPECT_EQ(native("v")->wrapper()->playerController()->player()->lastSeekValue(), 0);
}

// Division by the scale drops the fraction: at scale 3 both 100 (33.33) and 101 (33.67) give 33,
// where rounding would turn the second into 34.
TEST_F(VideoBindingTest, FramesArePixelsOverTheScaleTruncated) {
    ASSERT_TRUE(evalOk("v.setFrame(100, 200, 640, 360)"));
    EXPECT_EQ(frameOf("v"), "50,100,320,180");
    ASSERT_TRUE(evalOk("v.setURL(file)"));
    // Setting a location must not lose a frame that was set before it.
    EXPECT_EQ(frameOf("v"), "50,100,320,180");
    Platform::configureScreen(1334, 750, 3);
    ASSERT_TRUE(evalOk("v.setFrame(100, 100, 100, 100)"));
    EXPECT_EQ(frameOf("v"), "33,33,33,33");
    ASSERT_TRUE(evalOk("v.setFrame(101, 101, 101, 101)"));
    EXPECT_EQ(frameOf("v"), "33,33,33,33");
}

// Seconds times 600, cut toward zero: 0.3333 gives 199.98 and so 199, and 0.0009 gives 0.54 and so
// 0. Rounding would give 200 and 1.
TEST_F(VideoBindingTest, SeeksLandOnSixHundredTicks) {
    ASSERT_TRUE(evalOk("v.setURL(file)"));
    const struct {
        const char* seconds;
        int64_t ticks;
    } cases[] = {{"1.5", 900}, {"0.0009", 0}, {"0.3333", 199}, {"2", 1200}, {"-0.01", -6}};
    for (const auto& c : cases) {
        ASSERT_TRUE(evalOk(std::string("v.seekTo(") + c.seconds + ")"));
        EXPECT_EQ(controller("v")->player()->lastSeekValue(), c.ticks) << c.seconds;
    }
}

TEST_F(VideoBindingTest, KeepRatioIsStretchUntilAskedAndSurvivesNewLocations) {
    EXPECT_EQ(controller("v")->videoGravity(), "AVLayerVideoGravityResize");
    ASSERT_TRUE(evalOk("v.setURL(file)"));
    EXPECT_EQ(controller("v")->videoGravity(), "AVLayerVideoGravityResize");
    // The number 1 counts as true, and the getter hands back a real boolean.
    EXPECT_EQ(run("v.setKeepAspectRatioEnabled(1); v.isKeepAspectRatioEnabled()"), "true");
    EXPECT_EQ(controller("v")->videoGravity(), "AVLayerVideoGravityResizeAspectFill");
    ASSERT_TRUE(evalOk("v.setURL(file)"));
    EXPECT_EQ(controller("v")->videoGravity(), "AVLayerVideoGravityResizeAspectFill");
    EXPECT_TRUE(controller("v")->showsPlaybackControls());
}

TEST_F(VideoBindingTest, ListenersGetThePlayerAsThisAndNoArguments) {
    // Each entry joins the event name, whether this is the player, and the argument count; arrow
    // functions would not do, having no this or arguments of their own. The play entry comes from
    // v.play(), 3 gives ended, 5 gives click, and 7 and -1 reach none of the three listeners.
    EXPECT_EQ(run("['play', 'ended', 'click'].forEach(n => v.addEventListener(n, function () {"
                  "  seen.push(n + (this === v) + arguments.length); }));"
                  "v.setURL(file); v.setVisible(true); v.play(); v.onPlayEvent(3); v.onPlayEvent(5);"
                  "v.onPlayEvent(7); v.onPlayEvent(-1); seen.join()"),
              "playtrue0,endedtrue0,clicktrue0");
    // Anything but a function removes the listener.
    EXPECT_EQ(run("v.addEventListener('ended', 5); v.onPlayEvent(3); seen.length"), "3");
    // An exception stays in the listener.
    const std::string err = errors("v.addEventListener('click', () => { throw new Error('boom'); });"
                                   "v.onPlayEvent(5); seen.push('after');");
    EXPECT_TRUE(contains(err, "boom")) << err;
    // The push follows the throwing event in the same script, so finding 'after' last proves that
    // the exception did not unwind into the caller.
    EXPECT_EQ(run("seen[seen.length - 1]"), "after");
}

TEST_F(VideoBindingTest, DestroyUnbindsThenReleasesAndASecondDoesNothing) {
    EXPECT_EQ(errors("v.setURL(file); v.play(); v.destroy(); v.destroy()"), "");
    EXPECT_TRUE(contains(errors("v.play()"), "js_video_VideoPlayer_play : Invalid Native Object"));
    // The script object outlives the destroy but no longer leads to a native player, which is why
    // later calls are reported.
    EXPECT_EQ(native("v"), nullptr);
    // A listener may destroy its player while a new location replaces the old.
    EXPECT_EQ(run("var w = new jsb.VideoPlayer(); w.addEventListener('stoped', () => { seen.push('stoped');"
                  " w.destroy(); }); w.setURL(file); w.play(); w.setURL(file); seen.join()"),
              "stoped");
    EXPECT_TRUE(contains(errors("w.play()"), "js_video_VideoPlayer_play : Invalid Native Object"));
}

// A player whose script object went without destroy stays with its view; its
// listeners are disarmed when the object is collected or the engine stops.
TEST_F(VideoBindingTest, ListenersOutlivingTheirObjectCallNothing) {
    // Each listener closes over its player: a rooted listener would keep it.
    ASSERT_TRUE(
        evalOk("function listen(p, t) { p.addEventListener('click', () => console.log(t + p)); }"
               "var w = new jsb.VideoPlayer(); listen(w, 'x'); var u = new jsb.VideoPlayer(); listen(u, 'y');"));
    // The pointers are read while the script names still lead to them, and retained so that the
    // players can be called once the script side is gone.
    VideoPlayer* collected = native("w");
    VideoPlayer* restarted = native("u");
    collected->retain();
    restarted->retain();
    // A filled made would keep the first player's object reachable and block its collection.
    // Emptying it also takes v out of TearDown's reach, so v is destroyed here.
    ASSERT_TRUE(evalOk("w = null; made = []; v.destroy();"));
    collectGarbage();
    {
        testsupport::OutputCapture capture;
        // Event 5 is the click; a listener still armed would print through console.log.
        collected->onPlayEvent(5);
        EXPECT_EQ(capture.out(), "");
    }
    // One reference is the retain above; the other remains because collecting the script object
    // does not do what destroy does.
    EXPECT_EQ(collected->getReferenceCount(), 2u);
    // The object in u is still reachable, so this covers disarming by engine stop and not by
    // collection.
    stopEngine();
    {
        testsupport::OutputCapture capture;
        restarted->onPlayEvent(5);
        EXPECT_EQ(capture.out(), "");
    }
    // The scripts' references went with them; these are the test's.
    collected->release();
    collected->release();
    restarted->release();
    restarted->release();
}

} // namespace
