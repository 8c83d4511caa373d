// A restart while a sound, a video, a text-input box and a canvas are live:
// the next start begins from nothing and its own sound plays to its end.
#include "app/ModuleRegistration.h"
#include "app/tests/widgets/ClipWriter.h"
#include "app/tests/widgets/WidgetsHost.h"
#include "engine/audio/tests/support/AudioFixtures.h"
#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/widgets/EditBox.h"
#include "engine/widgets/VideoPlayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using widgetstest::Lines;

// A video player that no destroy reached stays alive across a restart by
// design: the test holds the ones it made and lets them go at its end.
std::vector<engine::VideoPlayer*> g_heldPlayers;

bool holdPlayer(se::State& s) {
    auto* player = static_cast<engine::VideoPlayer*>(s.args()[0].toObject()->getPrivateData());
    player->retain();
    g_heldPlayers.push_back(player);
    return true;
}
SE_BIND_FUNC(holdPlayer)

struct PlayerHolder {
    PlayerHolder() {
        jsb_set_module_registration_observer([](const char* name) {
            if (std::string(name) == "jsb_register_global_variables")
                se::ScriptEngine::getInstance()->getGlobalObject()->defineFunction("holdPlayer", _SE(holdPlayer));
        });
    }
    ~PlayerHolder() {
        jsb_set_module_registration_observer(nullptr);
        // Ours and the one the scripts' player kept.
        for (engine::VideoPlayer* player : g_heldPlayers) {
            player->release();
            player->release();
        }
        g_heldPlayers.clear();
    }
};

TEST(RestartHost, TheNextStartsSoundFinishesWithEverythingElseLive) {
    PlayerHolder holder;
    GameFolder game;
    game.write("jsb-adapter/jsb-builtin.js", widgetstest::kSteps);
    game.write("main.js", R"JS(
var AE = jsb.AudioEngine;
var ls = sys.localStorage;
if (ls.getItem('started') !== 'yes') {
    ls.setItem('started', 'yes');
    var first = AE.play2d('long.wav', true);
    AE.setFinishCallback(first, function () { console.log('r first finished'); });
    AE.preload('long.wav', function () { console.log('r first preloaded'); });
    var v = new jsb.VideoPlayer();
    holdPlayer(v);
    ['play', 'ended', 'loadedmetadata'].forEach(function (n) {
        v.addEventListener(n, function () { console.log('r first video ' + n); });
    });
    v.setURL('clip.mp4');
    v.play();
    jsb.onTextInput = function (name, text) { console.log('r first input ' + text); };
    jsb.showInputBox({defaultValue: 'a', maxLength: 9, multiple: false});
    var c = new jsb.CanvasRenderingContext2D(32, 32);
    c._setCanvasBufferUpdatedCallback(function () {});
    c.fillRect(0, 0, 8, 8);
    globalThis.steps = {3: function () { console.log('r restart'); __restartVM(); }};
} else {
    console.log('r next playing ' + AE.getPlayingAudioCount());
    jsb.onTextInput = function (name, text) {};
    var id = AE.play2d('tone.wav');
    console.log('r next playing ' + AE.getPlayingAudioCount() + ' state ' + AE.getState(id));
    AE.setFinishCallback(id, function (i, p) {
        console.log('r next finished ' + p + ' playing ' + AE.getPlayingAudioCount());
        close();
    });
}
)JS");
    ASSERT_TRUE(audiotest::writeTone(game.file("long.wav"), 44100 * 20, 1, 44100));
    ASSERT_TRUE(audiotest::writeTone(game.file("tone.wav"), 4410, 1, 44100));
    ASSERT_TRUE(widgetstest::writeClip(game.file("clip.mp4"), 10, 25));
    std::string events;
    for (int frame = 1; frame < 20; ++frame) events += std::to_string(frame) + " text-type x\n";
    // The frame count only bounds a run that never finishes its sound.
    const widgetstest::Run run = widgetstest::runInProcess(game, {"--frames", "1200"}, events);
    engine::EditBox::hide();
    EXPECT_EQ(run.status, 0) << run.out;
    // Nothing of the first start is heard after the restart.
    Lines afterRestart;
    bool restarted = false;
    for (const std::string& line : widgetstest::picked(run, "r", {})) {
        if (line == "restart")
            restarted = true;
        else if (restarted)
            afterRestart.push_back(line);
    }
    EXPECT_TRUE(restarted) << run.out;
    EXPECT_EQ(afterRestart, (Lines{"next playing 0", "next playing 1 state 0", "next finished tone.wav playing 0"}))
        << run.out;
}

} // namespace
