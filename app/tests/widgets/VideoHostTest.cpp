// "jsb.VideoPlayer" through the host: a clip written at test time and a text
// file named .mp4, events in the order scripts see them, and the player's
// view over the game.
#include "app/tests/widgets/ClipWriter.h"
#include "app/tests/widgets/WidgetsHost.h"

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
    }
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

// A destroyed playing player raises nothing more; one collected without
// destroy stays, and its later end calls nothing.
TEST_F(VideoHostTest, DestroyAndCollectionSilenceThePlayer) {
    game.write("main.js", R"JS(
var d;
globalThis.steps = {
    1: function () {
        d = new jsb.VideoPlayer(); listen(d, 'd'); d.setURL('clip.mp4');
        (function () { var c = new jsb.VideoPlayer(); listen(c, 'c'); c.setURL('clip.mp4'); c.play(); })();
    },
    5: function () { jsb.garbageCollect(); },
    20: function () { d.play(); d.destroy(); d.play(); d.destroy(); },
};
)JS");
    const widgetstest::Run run = widgetstest::runInProcess(game, {"--frames", "70"});
    EXPECT_EQ(run.status, 0) << run.out;
    Lines c, d;
    for (const std::string& line : seen(run)) (line[0] == 'c' ? c : d).push_back(line);
    EXPECT_EQ(c, (Lines{"c play", "c loadedmetadata", "c suspend"})) << run.out;
    EXPECT_EQ(d, (Lines{"d loadedmetadata", "d suspend", "d play"})) << run.out;
}

} // namespace
