// "jsb.VideoPlayer" through the host: a clip written at test time and a text
// file named .mp4, events in the order scripts see them, and the player's
// view over the game.
#include "app/tests/widgets/ClipWriter.h"
#include "app/tests/widgets/WidgetsHost.h"
#include "engine/platform/media/MediaPlayer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using widgetstest::Lines;

constexpr const char* kAdapter = R"JS(
jsb.registerNativeRef = function (owner, target) { (owner.__refs || (owner.__refs = [])).push(target); };
globalThis.listen = function (v, tag) {
    ['play', 'pause', 'stoped', 'ended', 'loadedmetadata', 'click', 'suspend'].forEach(function (n) {
        v.addEventListener(n, function () {
            console.log('ve ' + tag + ' ' + n + (this === v && arguments.length === 0 ? '' : ' wrong call'));
        });
    });
};
)JS";

Lines seen(const widgetstest::Run& run) { return widgetstest::picked(run, "ve", {"Failed to load video"}); }

class VideoHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        game.write("jsb-adapter/jsb-builtin.js", std::string(kAdapter) + widgetstest::kSteps);
        ASSERT_TRUE(widgetstest::writeClip(game.file("clip.mp4"), 10, 25));
        game.write("text.mp4", "this is not a video\n");
        // The steps and touches below are counted in frames: a probe's answer
        // must come at a known frame, not after however many frames a loaded
        // machine lets pass.
        engine::platform::MediaPlayer::setWaitForProbes(true);
    }
    void TearDown() override { engine::platform::MediaPlayer::setWaitForProbes(false); }
    GameFolder game;
};

// A play before ready comes first; the end returns to the start; stop after
// the end stops; a replaced video stops first unless stopped already.
TEST_F(VideoHostTest, EventsInTheOrderScriptsSeeThem) {
    game.write("main.js", R"JS(
var v;
globalThis.steps = {
    1: function () { v = new jsb.VideoPlayer(); listen(v, 'a'); v.setURL('clip.mp4'); v.play(); },
    60: function () {
        console.log('ve a at ' + v.currentTime() + ' of ' + v.duration().toFixed(1));
        v.play(); v.pause(); v.pause();
        v.setVisible(false); v.play(); v.setVisible(true); v.play();
        v.setVisible(false); v.stop(); v.stop();
        v.setURL('clip.mp4');
    },
    80: function () { v.setVisible(true); v.play(); v.play(); v.setURL('text.mp4'); },
    95: function () { v.onPlayEvent(5); v.onPlayEvent(7); v.destroy(); v.destroy(); },
};
)JS");
    const widgetstest::Run run = widgetstest::runInProcess(game, {"--frames", "100"});
    EXPECT_EQ(run.status, 0) << run.out;
    const Lines expected = {"a play",           "a loadedmetadata", "a suspend", "a ended",  "a at 0 of 0.4",
                            "a play",           "a pause",          "a play",    "a pause",  "a stoped",
                            "a loadedmetadata", "a suspend",        "a play",    "a stoped", "Failed to load video",
                            "a click"};
    EXPECT_EQ(seen(run), expected) << run.out;
}

// A destroyed playing player raises nothing more (a collected one is the
// binding tests' matter: it stays alive by design).
TEST_F(VideoHostTest, DestroyedPlayersRaiseNothing) {
    game.write("main.js", R"JS(
var d;
globalThis.steps = {
    1: function () { d = new jsb.VideoPlayer(); listen(d, 'd'); d.setURL('clip.mp4'); },
    20: function () { d.play(); d.destroy(); d.play(); d.destroy(); },
};
)JS");
    const widgetstest::Run run = widgetstest::runInProcess(game, {"--frames", "60"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(seen(run), (Lines{"d loadedmetadata", "d suspend", "d play"})) << run.out;
}

// The view joins the game's overlays when the video is ready, at the frame
// in points, and takes the touches that begin on it while it is shown; it
// leaves with destroy.
TEST_F(VideoHostTest, TheViewOverTheGameTakesItsTouches) {
    game.write("main.js", R"JS(
jsb.onTouchStart = function () { console.log('ve touch at tick ' + ticks); };
var v;
globalThis.steps = {
    1: function () { v = new jsb.VideoPlayer(); listen(v, 'v'); v.setFrame(0, 0, 400, 400); v.setURL('clip.mp4'); },
    29: function () { v.setVisible(false); },
    33: function () { v.setVisible(true); },
    37: function () { v.destroy(); },
};
)JS");
    std::string events;
    const int touchFrames[] = {0, 25, 27, 30, 34, 38};
    for (int i = 0; i < 6; ++i) {
        const std::string x = i == 2 ? "250" : "50";
        events += std::to_string(touchFrames[i]) + " touch-begin " + std::to_string(i) + " " + x + " 50\n";
        events += std::to_string(touchFrames[i] + 1) + " touch-end " + std::to_string(i) + " " + x + " 50\n";
    }
    const widgetstest::Run run = widgetstest::runInProcess(game, {"--frames", "45"}, events);
    EXPECT_EQ(run.status, 0) << run.out;
    // Touches at frames 25 and 34 land on the view.
    const Lines expected = {"touch at tick 0",  "v loadedmetadata", "v suspend",
                            "touch at tick 27", "touch at tick 30", "touch at tick 38"};
    EXPECT_EQ(seen(run), expected) << run.out;
}

} // namespace
