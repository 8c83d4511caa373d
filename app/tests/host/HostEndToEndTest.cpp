// Runs the host executable on small game folders and checks what it prints.

#include "tests/support/HostProcess.h"

#include "engine/host/Image.h"
#include "tests/support/Golden.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>

namespace {

// An adapter that reports every host call as a "JS: T ..." line. main.js may
// define onTick(n) to act on a given tick.
const char* const kAdapter = R"JS(
var log = function (s) { console.log('T ' + s); };
log('builtin ' + window.innerWidth + 'x' + window.innerHeight);
var ticks = 0;
globalThis.gameTick = function () {
    ticks++;
    log('tick ' + ticks);
    if (globalThis.onTick) globalThis.onTick(ticks);
};
function fmt(list) {
    var parts = [];
    for (var i = 0; i < list.length; i++)
        parts.push(list[i].identifier + '@' + list[i].clientX + ',' + list[i].clientY);
    return parts.join(' ');
}
jsb.onTouchStart = function (l) { log('start ' + fmt(l)); };
jsb.onTouchMove = function (l) { log('move ' + fmt(l)); };
jsb.onTouchEnd = function (l) { log('end ' + fmt(l)); };
jsb.onTouchCancel = function (l) { log('cancel ' + fmt(l)); };
jsb.onPause = function () { log('pause'); };
jsb.onResume = function () { log('resume'); };
jsb.onResize = function (s) { log('resize ' + s.width + 'x' + s.height); };
jsb.onOrientationChanged = function (o) { log('rotation ' + o.rotation); };
)JS";

std::vector<std::string> script(const HostRun& run) { return linesWithPrefix(run.out, "JS: T "); }

void writeGame(const GameFolder& game, const std::string& mainJs = "log('main');") {
    game.write("jsb-adapter/jsb-builtin.js", kAdapter);
    game.write("main.js", mainJs);
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
}

TEST(HostStartup, BuiltinRunsBeforeMainWithWindowSizeInPoints) {
    struct Case {
        std::vector<std::string> args;
        const char* window;
    } cases[] = {
        {{}, "builtin 667x375"},
        {{"--size", "2048x1536", "--scale", "2"}, "builtin 1024x768"},
        {{"--size", "900x600", "--scale", "3"}, "builtin 300x200"},
        // The pixel ratio is the scale truncated to an integer.
        {{"--size", "900x600", "--scale", "1.5"}, "builtin 900x600"},
    };
    for (const auto& c : cases) {
        GameFolder game;
        writeGame(game);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--frames", "1", "--fast"});
        const HostRun run = runHost(args, game);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const auto lines = script(run);
        ASSERT_GE(lines.size(), 3u) << run.out;
        EXPECT_EQ(lines[0], c.window);
        EXPECT_EQ(lines[1], "main");
        EXPECT_EQ(lines[2], "tick 1");
    }
}

TEST(HostStartup, FramesEndsTheRunAfterExactlyThatManyTicks) {
    GameFolder game;
    writeGame(game);
    const HostRun run = runHost({"--frames", "7", "--fast"}, game);
    EXPECT_EQ(run.status, 0) << run.err;
    const auto lines = script(run);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "tick 7");
    EXPECT_EQ(countOf(run.out, "T tick "), 7u);
    // The termination path destroys the application and its script engine.
    EXPECT_NE(run.out.find("ScriptEngine::cleanup end"), std::string::npos);
}

TEST(HostStartup, AMainScriptThatDidNotRunIsReportedAndFailsABoundedRunAfterItsFrames) {
    const std::string key = "key-of-16-chars!";
    struct Case {
        const char* name;
        std::function<void(const GameFolder&)> make;
        const char* report; // the start-up failure's own report on standard error
    } cases[] = {
        {"missing", [](const GameFolder&) {}, "ScriptEngine::runScript script main.js, buffer is empty!"},
        {"empty", [](const GameFolder& g) { g.write("main.js", ""); },
         "ScriptEngine::runScript script main.js, buffer is empty!"},
        {"unreadable (a directory)", [](const GameFolder& g) { g.write("main.js/x", ""); },
         "ScriptEngine::runScript script main.js, buffer is empty!"},
        {"undecryptable",
         [&key](const GameFolder& g) {
             g.write("plain.js", "log('main');");
             const std::string encrypt = std::string(XXTEA_ENCRYPT_EXE) + " 'other-16-chars!' '" + g.file("plain.js") +
                                         "' '" + g.file("main.jsc") + "'";
             ASSERT_EQ(std::system(encrypt.c_str()), 0);
         },
         "Can't decrypt code for"},
        {"unparsable", [](const GameFolder& g) { g.write("main.js", "var x = ;"); },
         "ERROR: Uncaught SyntaxError: Unexpected token ';'"},
        {"throws", [](const GameFolder& g) { g.write("main.js", "log('main'); throw new Error('top');"); },
         "ERROR: Uncaught Error: top"},
    };
    for (const auto& c : cases) {
        GameFolder game;
        game.write("jsb-adapter/jsb-builtin.js", kAdapter);
        c.make(game);
        const HostRun run = runHost({"--frames", "3", "--fast", "--script-key", key}, game);
        EXPECT_EQ(run.status, 3) << c.name << run.err;
        EXPECT_NE(run.err.find(c.report), std::string::npos) << c.name << run.err;
        // The frames still ran; the verdict is the last line.
        ASSERT_FALSE(script(run).empty()) << c.name;
        EXPECT_EQ(script(run).back(), "tick 3") << c.name;
        EXPECT_EQ(run.err.substr(run.err.rfind('\n', run.err.size() - 2) + 1), "game-host: main.js did not run\n")
            << c.name << run.err;
        EXPECT_EQ(countOf(run.err, "did not run"), 1u) << c.name;
    }
    // A game that started, or a run that has no frame bound, ends with 0.
    GameFolder good;
    writeGame(good);
    const HostRun ok = runHost({"--frames", "3", "--fast"}, good);
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.err.find("did not run"), std::string::npos) << ok.err;
    GameFolder closing;
    closing.write("jsb-adapter/jsb-builtin.js", "close();");
    const HostRun closed = runHost({"--fast"}, closing);
    EXPECT_EQ(closed.status, 0) << closed.err;
}

TEST(HostStartup, UncaughtExceptionIsReportedAndTheHostGoesOn) {
    GameFolder game;
    writeGame(game, "globalThis.onTick = function (n) { if (n === 2) throw new Error('boom at two'); };");
    const HostRun run = runHost({"--frames", "4", "--fast"}, game);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("ERROR: Uncaught Error: boom at two"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("\nUncaught Exception:\n - location :  (see stack)\n - msg : Uncaught Error: boom at two\n"
                           " - detail : \n      "),
              std::string::npos)
        << run.out;
    EXPECT_EQ(script(run).back(), "tick 4");
}

TEST(HostStartup, AThrowingErrorHandlerIsToldOnceForEachCallFromTheHost) {
    GameFolder game;
    // The tick, a touch callback and an image callback each throw once; the
    // error handler throws every time.
    writeGame(game,
              "globalThis.__errorHandler = function (f, l, msg) { log('handler ' + msg); throw new Error('h'); };"
              "globalThis.onTick = function (n) {"
              "  if (n === 2) throw new Error('from tick');"
              "  if (n === 3) jsb.loadImage('bad.png', function () { done = true; throw new Error('from image'); });"
              "  if (globalThis.done) close();"
              "};"
              "jsb.onTouchStart = function () { throw new Error('from touch'); };");
    game.write("bad.png", "not an image");
    game.write("events.txt", "0 touch-begin 1 10 20\n");
    const HostRun run = runHost({"--frames", "100000", "--fast", "--events", game.file("events.txt")}, game);
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* origin : {"from touch", "from tick", "from image"}) {
        EXPECT_EQ(countOf(run.out, std::string("T handler Uncaught Error: ") + origin + "\n"), 1u) << origin << run.out;
        EXPECT_EQ(countOf(run.err, std::string("ERROR: Uncaught Error: ") + origin + ","), 1u) << origin << run.err;
    }
    // Once for each, and the handler is never called for its own exception.
    EXPECT_EQ(countOf(run.err, "ERROR: __errorHandler has exception\n"), 3u) << run.err;
    EXPECT_EQ(countOf(run.err, "ERROR: Uncaught Error: h,"), 3u) << run.err;
    EXPECT_EQ(countOf(run.out, "T handler "), 3u) << run.out;
}

TEST(HostLifecycle, CloseFinishesTheFrameAndExitsWithZero) {
    GameFolder game;
    writeGame(game, "globalThis.onTick = function (n) { if (n === 3) { close(); log('close returned'); } };");
    const HostRun run = runHost({"--frames", "1000", "--fast"}, game);
    EXPECT_EQ(run.status, 0) << run.err;
    const auto lines = script(run);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "close returned");
    EXPECT_EQ(countOf(run.out, "T tick "), 3u);
    EXPECT_NE(run.out.find("ScriptEngine::cleanup end"), std::string::npos);
}

TEST(HostLifecycle, CloseDuringStartUpEndsBeforeAnyFrame) {
    GameFolder game;
    writeGame(game, "close(); log('main after close');");
    const HostRun run = runHost({"--fast"}, game);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(joined(script(run)), "builtin 667x375\nmain after close\n");
    EXPECT_NE(run.out.find("ScriptEngine::cleanup end"), std::string::npos);
}

TEST(HostLifecycle, RestartVMCleansUpAndRunsTheScriptsAgain) {
    // However often a frame asks, it gets one restart.
    for (const char* restart :
         {"__restartVM();", "__restartVM(); __restartVM();", "for (var i = 0; i < 50; i++) __restartVM();"}) {
        GameFolder game;
        writeGame(game,
                  std::string("log('main'); globalThis.onTick = function (n) { if (n === 2) { ") + restart + " } };");
        const HostRun run = runHost({"--frames", "5", "--fast"}, game);
        EXPECT_EQ(run.status, 0) << run.err;
        // Two ticks, restart, two ticks, restart, one tick.
        EXPECT_EQ(joined(script(run)), "builtin 667x375\nmain\ntick 1\ntick 2\n"
                                       "builtin 667x375\nmain\ntick 1\ntick 2\n"
                                       "builtin 667x375\nmain\ntick 1\n")
            << restart;
        EXPECT_EQ(countOf(run.out, "ScriptEngine::cleanup begin"), 3u) << restart;
    }
}

// Spine displays whose track entries have end and dispose listeners are
// freed by the clean-up of a restart and of the exit; no listener may run
// then, when the script objects it would reach are going or gone.
TEST(HostLifecycle, SpineEntryListenersAreNotCalledByTheCleanUpOfARestartOrTheExit) {
    GameFolder game;
    writeGame(game, R"JS(
var atlas = ['', 'a.png', 'size: 4,4', 'format: RGBA8888', 'filter: Linear,Linear', 'repeat: none', 'white',
             '  rotate: false', '  xy: 0, 0', '  size: 4, 4', '  orig: 4, 4', '  offset: 0, 0', '  index: -1',
             ''].join('\n');
var page = new middleware.Texture2D();
page.setPixelsWide(4);
page.setPixelsHigh(4);
spine.initSkeletonData('arm', JSON.stringify({
    skeleton: { spine: '3.8.99' }, bones: [{ name: 'root' }],
    slots: [{ name: 's', bone: 'root', attachment: 'white' }],
    skins: [{ name: 'default', attachments: { s: { white: { width: 4, height: 4 } } } }],
    animations: { swing: { bones: { root: { rotate: [{ angle: 0 }, { time: 1, angle: 30 }] } } } }
}), atlas, { 'a.png': page }, 1);
var displays = [];
for (var i = 0; i < 5; i++) {
    var d = new spine.SkeletonAnimation();
    spine.initSkeletonRenderer(d, 'arm');
    var entry = d.setAnimation(0, 'swing', true);
    d.setTrackEndListener(entry, function () { log('end'); });
    d.setTrackDisposeListener(entry, function () { log('dispose'); });
    displays.push(d);
}
log('main');
globalThis.onTick = function (n) {
    displays.forEach(function (d) { d.update(1 / 60); });
    if (n === 2) __restartVM();
};
)JS");
    const HostRun run = runHost({"--frames", "5", "--fast"}, game);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(joined(script(run)), "builtin 667x375\nmain\ntick 1\ntick 2\n"
                                   "builtin 667x375\nmain\ntick 1\ntick 2\n"
                                   "builtin 667x375\nmain\ntick 1\n");
    EXPECT_EQ(countOf(run.out, "ScriptEngine::cleanup end"), 3u);
    EXPECT_EQ(run.err.find("released"), std::string::npos) << run.err;
}

TEST(HostLifecycle, AGameThatRestartsAtEveryStartStillEndsOnASignal) {
    GameFolder game;
    writeGame(game, "log('main'); __restartVM(); __restartVM();");
    // Sent once the first restart has begun the second start, so it lands
    // somewhere in the cycle of clean-up and start.
    const HostRun run = runHostAndSignal({"--fast"}, game, "cleanup end ...\nInitializing V8", SIGTERM);
    EXPECT_EQ(run.status, 0) << run.err;
    // Every start, the one the signal met included, was cleaned up.
    EXPECT_GE(countOf(run.out, "Initializing V8"), 2u);
    EXPECT_EQ(countOf(run.out, "Initializing V8"), countOf(run.out, "ScriptEngine::cleanup end")) << run.out;
}

TEST(HostLifecycle, RestartTurnsOffAttributeArraysTheLastSessionLeftOn) {
    GameFolder game;
    // The first session leaves array 5 on over a buffer that clean-up
    // deletes; GL would then read array 5 at its offset as an address.
    writeGame(game, "var gl = __gl; log('array 5 ' + gl.getVertexAttrib(5, 0x8622));"
                    "globalThis.onTick = function (n) { if (n !== 1 || globalThis.restarted) return;"
                    " var b = gl.createBuffer(); gl.bindBuffer(0x8892, b);"
                    " gl.bufferData(0x8892, new Float32Array(4), 0x88E4); gl.enableVertexAttribArray(5);"
                    " gl.vertexAttribPointer(5, 4, 0x1406, false, 0, 0); gl.bindBuffer(0x8892, null);"
                    " log('array 5 ' + gl.getVertexAttrib(5, 0x8622)); __restartVM(); };");
    const HostRun run = runHost({"--frames", "3", "--fast"}, game);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(joined(script(run)), "builtin 667x375\narray 5 false\ntick 1\narray 5 true\n"
                                   "builtin 667x375\narray 5 false\ntick 1\narray 5 true\n"
                                   "builtin 667x375\narray 5 false\ntick 1\narray 5 true\n");
}

TEST(HostLifecycle, SignalsTakeTheTerminationPath) {
    for (int sig : {SIGTERM, SIGINT}) {
        GameFolder game;
        writeGame(game);
        const HostRun run = runHostAndSignal({}, game, "T tick 3", sig);
        EXPECT_EQ(run.status, 0) << "signal " << sig << run.err;
        EXPECT_NE(run.out.find("ScriptEngine::cleanup end"), std::string::npos);
    }
}

TEST(HostLifecycle, ASignalStopsAScriptThatNeverReturns) {
    struct Case {
        const char* mainJs;
        int signal;
    } cases[] = {
        {"globalThis.onTick = function (n) { if (n === 2) { log('looping'); for (;;) {} } };", SIGTERM},
        {"globalThis.onTick = function (n) { if (n === 2) { log('looping'); for (;;) {} } };", SIGINT},
        {"log('looping'); while (true) {}", SIGTERM},
    };
    for (const auto& c : cases) {
        GameFolder game;
        writeGame(game, c.mainJs);
        // --frames does not bound a frame that never ends.
        const HostRun run = runHostAndSignal({"--frames", "100", "--fast"}, game, "T looping", c.signal);
        EXPECT_EQ(run.status, 0) << c.mainJs << run.err;
        ASSERT_FALSE(script(run).empty());
        EXPECT_EQ(script(run).back(), "looping") << run.out;
        EXPECT_NE(run.out.find("ScriptEngine::cleanup end"), std::string::npos) << run.out;
    }
}

TEST(HostLifecycle, ASecondSignalEndsTheProcessAtOnce) {
    GameFolder game;
    writeGame(game, "globalThis.onTick = function (n) { if (n === 2) { log('looping'); for (;;) {} } };");
    const HostRun run = runHostAndSignals({}, game, "T looping", {SIGTERM, SIGINT});
    // Killed by whichever of the two came second.
    EXPECT_TRUE(run.status == 128 + SIGTERM || run.status == 128 + SIGINT) << run.status << run.err;
    EXPECT_EQ(run.out.find("ScriptEngine::cleanup end"), std::string::npos) << run.out;
}

TEST(HostEvents, TouchesReachTheScriptsAsSlotsWithPoints) {
    GameFolder game;
    writeGame(game);
    game.write("events.txt", "0 touch-begin 7 10 20\n"
                             "1 touch-begin 9 30.5 40\n"
                             "2 touch-move 7 11 21 9 31 41\n"
                             "3 touch-end 7 12 22\n"
                             "4 touch-begin 5 50 60   # takes the freed slot 0\n"
                             "5 touch-cancel 9 1 2 5 3 4\n"
                             "6 touch-move 9 0 0      # no longer down\n");
    const HostRun run = runHost({"--frames", "8", "--fast", "--events", game.file("events.txt")}, game);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> touches;
    for (const auto& l : script(run))
        if (l.rfind("tick", 0) != 0 && l.rfind("builtin", 0) != 0 && l != "main") touches.push_back(l);
    EXPECT_EQ(joined(touches), "start 0@10,20\n"
                               "start 1@30.5,40\n"
                               "move 0@11,21 1@31,41\n"
                               "end 0@12,22\n"
                               "start 0@50,60\n"
                               "cancel 1@1,2 0@3,4\n");
}

TEST(HostEvents, AnEleventhTouchDeliversNoBeginForItsCall) {
    GameFolder game;
    writeGame(game);
    std::string begin = "0 touch-begin";
    for (int i = 0; i < 11; ++i) begin += " " + std::to_string(i) + " " + std::to_string(i) + " 0";
    game.write("events.txt", begin + "\n1 touch-move 3 5 5\n2 touch-end 10 0 0\n");
    const HostRun run = runHost({"--frames", "3", "--fast", "--events", game.file("events.txt")}, game);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string all = joined(script(run));
    EXPECT_EQ(all.find("start"), std::string::npos) << all;
    // The ten fingers that found slots keep them; the eleventh has none.
    EXPECT_NE(all.find("move 3@5,5"), std::string::npos) << all;
    EXPECT_EQ(all.find("end"), std::string::npos) << all;
}

TEST(HostEvents, PauseStopsTicksUntilResume) {
    GameFolder game;
    writeGame(game);
    game.write("events.txt", "2 pause\n5 resume\n");
    const HostRun run = runHost({"--frames", "8", "--fast", "--events", game.file("events.txt")}, game);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(joined(script(run)), "builtin 667x375\nmain\ntick 1\ntick 2\npause\nresume\n"
                                   "tick 3\ntick 4\ntick 5\n");
}

TEST(HostEvents, OrientationChangesRotateAndResize) {
    GameFolder game;
    writeGame(game);
    game.write("events.txt",
               "1 orientation landscape-right\n"
               "2 orientation face-up\n"  // the window does not turn
               "3 orientation portrait\n" // the window allows landscape only
               "4 orientation landscape-left\n");
    const HostRun run = runHost({"--frames", "6", "--fast", "--events", game.file("events.txt")}, game);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines;
    for (const auto& l : script(run))
        if (l.rfind("rotation", 0) == 0 || l.rfind("resize", 0) == 0) lines.push_back(l);
    // The delegate and the main loop each send a resize.
    EXPECT_EQ(joined(lines), "rotation 3\nresize 1334x750\nresize 1334x750\n"
                             "rotation 1\nresize 1334x750\nresize 1334x750\n");
}

TEST(HostEvents, BackgroundWhileActiveResignsActiveFirst) {
    GameFolder game;
    writeGame(game);
    game.write("events.txt", "2 background\n4 foreground\n5 resume\n");
    const HostRun run = runHost({"--frames", "8", "--fast", "--events", game.file("events.txt")}, game);
    ASSERT_EQ(run.status, 0) << run.err;
    // No frame is drawn in the background; a second pause is not sent.
    EXPECT_EQ(joined(script(run)), "builtin 667x375\nmain\ntick 1\ntick 2\npause\nresume\n"
                                   "tick 3\ntick 4\ntick 5\n");
    game.write("events2.txt", "2 pause\n3 background\n6 foreground\n7 resume\n");
    const HostRun paused = runHost({"--frames", "9", "--fast", "--events", game.file("events2.txt")}, game);
    ASSERT_EQ(paused.status, 0) << paused.err;
    EXPECT_EQ(countOf(paused.out, "T pause"), 1u) << paused.out;
    EXPECT_EQ(countOf(paused.out, "T resume"), 1u) << paused.out;
}

TEST(HostLifecycle, FrameRateChangesAndRestartsFromTheTickRunClean) {
    GameFolder game;
    writeGame(game, "log('main'); globalThis.onTick = function (n) {"
                    " if (n === 1) jsb.setPreferredFramesPerSecond(30);"
                    " if (n === 2) { jsb.setPreferredFramesPerSecond(60); __restartVM(); } };");
    const HostRun run = runHost({"--frames", "6", "--fast"}, game);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(joined(script(run)), "builtin 667x375\nmain\ntick 1\ntick 2\n"
                                   "builtin 667x375\nmain\ntick 1\ntick 2\n"
                                   "builtin 667x375\nmain\ntick 1\ntick 2\n");
    EXPECT_EQ(run.err.find("Error"), std::string::npos) << run.err;
}

TEST(HostEvents, TerminateEndsTheRunWithZero) {
    GameFolder game;
    writeGame(game);
    game.write("events.txt", "3 terminate\n");
    const HostRun run = runHost({"--fast", "--events", game.file("events.txt")}, game);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(script(run).back(), "tick 3");
    EXPECT_NE(run.out.find("ScriptEngine::cleanup end"), std::string::npos);
}

uint32_t be32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

void expectPngOfSize(const std::string& png, uint32_t width, uint32_t height) {
    std::ifstream in(png, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 8u + 25u + 12u);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    EXPECT_EQ(bytes.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    EXPECT_EQ(bytes.compare(12, 4, "IHDR"), 0);
    EXPECT_EQ(be32(p + 16), width);
    EXPECT_EQ(be32(p + 20), height);
    // Every chunk's CRC holds and the image data inflates to the full frame.
    std::string idat;
    size_t at = 8;
    while (at + 12 <= bytes.size()) {
        const uint32_t len = be32(p + at);
        ASSERT_LE(at + 12 + len, bytes.size());
        EXPECT_EQ(crc32(0, p + at + 4, len + 4), be32(p + at + 8 + len));
        if (bytes.compare(at + 4, 4, "IDAT") == 0) idat.append(bytes, at + 8, len);
        at += 12 + len;
    }
    EXPECT_EQ(at, bytes.size());
    std::vector<unsigned char> raw((width * 3 + 1) * height + 1);
    uLongf rawSize = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(idat.data()), idat.size()), Z_OK);
    EXPECT_EQ(rawSize, (width * 3 + 1) * height);
}

TEST(HostScreenshot, WritesAValidPngOfTheViewSize) {
    struct Case {
        const char* size;
        const char* scale;
        uint32_t width, height;
    } cases[] = {{"320x200", "2", 320, 200}, {"1000x500", "3", 1000, 500}, {"101x77", "1.5", 101, 77}};
    for (const auto& c : cases) {
        GameFolder game;
        writeGame(game);
        const std::string png = game.writable() + "/shot.png";
        const HostRun run =
            runHost({"--frames", "2", "--fast", "--size", c.size, "--scale", c.scale, "--screenshot", png}, game);
        ASSERT_EQ(run.status, 0) << run.err;
        SCOPED_TRACE(c.size);
        expectPngOfSize(png, c.width, c.height);
    }
}

struct Rgb {
    int r, g, b;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Pixels of a decoded RGB screenshot, with a colour check loose enough for
// the view's RGB565 colour buffer and texture filtering.
class Picture {
public:
    explicit Picture(const std::string& png) : _image(new engine::Image) {
        const std::string bytes = testsupport::readFile(png);
        _ok = _image->initWithImageData(reinterpret_cast<const unsigned char*>(bytes.data()), ssize_t(bytes.size())) &&
              _image->getRenderFormat() == engine::Image::PixelFormat::RGB888;
    }
    bool ok() const { return _ok; }
    int width() const { return _image->getWidth(); }
    int height() const { return _image->getHeight(); }
    Rgb at(int x, int y) const {
        const unsigned char* p = _image->getData() + (size_t(y) * size_t(width()) + size_t(x)) * 3;
        return {p[0], p[1], p[2]};
    }
    // Every pixel within `radius` of (x, y) is close to `colour`.
    ::testing::AssertionResult solid(int x, int y, Rgb colour, int radius = 4) const {
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx) {
                const Rgb c = at(x + dx, y + dy);
                if (std::abs(c.r - colour.r) > kTolerance || std::abs(c.g - colour.g) > kTolerance ||
                    std::abs(c.b - colour.b) > kTolerance)
                    return ::testing::AssertionFailure()
                           << "pixel " << x + dx << "," << y + dy << " is " << c << ", expected about " << colour;
            }
        return ::testing::AssertionSuccess();
    }
    // How many pixels of the box from (x0, y0) to (x1, y1), both included,
    // are close to `colour`.
    int count(int x0, int y0, int x1, int y1, Rgb colour) const {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const Rgb c = at(x, y);
                n += std::abs(c.r - colour.r) <= kTolerance && std::abs(c.g - colour.g) <= kTolerance &&
                     std::abs(c.b - colour.b) <= kTolerance;
            }
        return n;
    }

private:
    static constexpr int kTolerance = 12;
    struct Release {
        void operator()(engine::Image* image) const { image->release(); }
    };
    std::unique_ptr<engine::Image, Release> _image;
    bool _ok = false;
};

TEST(HostSample, HelloDrawsItsSceneAndAMarkWhereFingersTouched) {
    GameFolder scratch;
    const std::string sample = std::string(SAMPLES_DIR) + "/hello";
    const std::string png = scratch.path() + "/hello.png";
    const HostRun run = runHostOn(
        {"--frames", "120", "--fast", "--events", sample + "/events.txt", "--screenshot", png}, sample, scratch);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("hello: shader:"), std::string::npos) << run.out;

    const Picture shot(png);
    ASSERT_TRUE(shot.ok());
    ASSERT_EQ(shot.width(), 1334);
    ASSERT_EQ(shot.height(), 750);
    // The game ticks 100 times (not while paused): the background has
    // drifted to a deep purple.
    const Rgb background{41, 20, 66};
    EXPECT_TRUE(shot.solid(12, 12, background, 8));
    EXPECT_TRUE(shot.solid(1321, 737, background, 8));
    // The big tile in the middle: white and pale blue checks, an orange
    // disc ring round the first finger's mark.
    EXPECT_TRUE(shot.solid(666, 206, {255, 255, 255}, 10));
    EXPECT_TRUE(shot.solid(716, 206, {173, 203, 255}, 10));
    EXPECT_TRUE(shot.solid(620, 283, {255, 142, 0}, 4));
    // Marks where fingers touched, tinted: red at the tap in the middle,
    // green at 110,90 and blue at 560,280 (points, at scale 2); their discs
    // show the orange times the tint.
    EXPECT_TRUE(shot.solid(667, 375, {255, 49, 0}, 10));
    EXPECT_TRUE(shot.solid(220, 180, {102, 140, 0}, 10));
    EXPECT_TRUE(shot.solid(1120, 560, {115, 84, 0}, 10));
    // The canvas banner at the bottom: navy between gold stripes.
    EXPECT_TRUE(shot.solid(450, 625, {29, 43, 83}, 4));
    EXPECT_TRUE(shot.solid(900, 602, {255, 204, 0}, 2));
    // The framed panel on the left: its gold rim, and the navy middle
    // showing through the hole the inverted mask cuts out of its tiles.
    EXPECT_TRUE(shot.solid(24, 400, {255, 207, 0}, 1));
    EXPECT_TRUE(shot.solid(173, 375, {33, 36, 74}, 12));
    // The title label counts the game's first run: cream letters with a
    // dark red outline.
    EXPECT_TRUE(shot.solid(470, 80, {255, 247, 214}, 2));
    EXPECT_TRUE(shot.solid(436, 84, {148, 40, 16}, 1));
    EXPECT_NE(run.out.find("JS: hello: run 1\n"), std::string::npos) << run.out;
    // The sparks near the top-right corner: after the 100 ticks the particle
    // model (engine/particle/tests/reference.py --sample) has a spark of alpha
    // 132 at (1196.7, 135.8), its orange half over the background, with no
    // other spark within 2 pixels of its middle.
    EXPECT_TRUE(shot.solid(1196, 135, {152, 86, 32}, 2));
    // The armature in the bottom-left corner, real time and cached: each
    // copy's shoulder block in its slot's colour (white times 100%, 55%, 0%).
    EXPECT_TRUE(shot.solid(72, 668, {255, 140, 0}, 3));
    EXPECT_TRUE(shot.solid(222, 668, {255, 140, 0}, 3));
    // The skeleton right of the spinner, real time and cached: each copy's
    // pink shoulder block, drawn over the arm whatever its pose. The script
    // tinted the real-time copy through its runtime skeleton's colour (1, 0.6,
    // 0.6) and took its yellow forearm off; the cached copy is as it was.
    EXPECT_TRUE(shot.solid(1080, 330, {255, 36, 74}, 8));
    EXPECT_TRUE(shot.solid(1250, 330, {255, 60, 123}, 8));
    const Rgb cyan{0, 200, 255}, yellow{255, 210, 0};
    const Rgb tintedCyan{0, 120, 153}, tintedYellow{255, 126, 0};
    EXPECT_GT(shot.count(1030, 310, 1170, 435, tintedCyan), 40);
    EXPECT_EQ(shot.count(1030, 310, 1170, 435, cyan), 0);
    EXPECT_EQ(shot.count(1030, 310, 1170, 435, yellow), 0);
    EXPECT_EQ(shot.count(1030, 310, 1170, 435, tintedYellow), 0);
    EXPECT_GT(shot.count(1200, 310, 1333, 435, cyan), 40);
    EXPECT_GT(shot.count(1200, 310, 1333, 435, yellow), 40);
    // Their poses after the 100 ticks: the Spine pose model
    // (engine/spine/tests/pose_reference.py --sample, which reads the tint
    // and the emptied slot from the script) puts the middle of the cached
    // copy's yellow forearm at (1275.0, 403.4), 5.6 pixels clear of any edge
    // (the cache's frame 39 holds the real-time pose), and the real-time
    // copy's tinted cyan upper arm at (1084.9, 357.6), 7.0 clear; where that
    // copy's forearm would be, 170 pixels left of the cached one, the
    // background shows.
    EXPECT_TRUE(shot.solid(1105, 403, background, 3));
    EXPECT_TRUE(shot.solid(1085, 358, tintedCyan, 3));
    EXPECT_TRUE(shot.solid(1275, 403, {255, 210, 0}, 3));
    // The DragonBones pose model (engine/dragonbones/tests/pose_reference.py
    // --sample) puts the real-time copy's cyan forearm mesh at (167.5, 609.5),
    // 5.6 pixels clear, and the cached copy's upper arm (40 % red, 80 % green)
    // at (267.7, 644.0), 6.4 clear; that copy's forearm lies under the panel.
    EXPECT_TRUE(shot.solid(167, 609, {0, 255, 255}, 3));
    EXPECT_TRUE(shot.solid(267, 644, {102, 204, 255}, 3));
    // And every other pixel as it was when the frame was last looked at.
    testsupport::expectMatchesGolden(png, "app/tests/host/golden/hello.png", 12);
}

TEST(HostSample, HelloDrawsItsSceneFromTheFirstFramesWithoutAnyEvent) {
    // No resize comes: the scene's properties must reach their uniforms from
    // the start, not only when a resize sets them again.
    GameFolder scratch;
    const std::string sample = std::string(SAMPLES_DIR) + "/hello";
    const std::string png = scratch.path() + "/first.png";
    const HostRun run = runHostOn({"--frames", "2", "--fast", "--screenshot", png}, sample, scratch);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const Picture shot(png);
    ASSERT_TRUE(shot.ok());
    EXPECT_TRUE(shot.solid(667, 375, {255, 142, 0}, 10));
    EXPECT_TRUE(shot.solid(450, 625, {29, 43, 83}, 4));
}

TEST(HostSample, HelloCountsItsRunsInLocalStorage) {
    GameFolder scratch;
    const std::string sample = std::string(SAMPLES_DIR) + "/hello";
    for (const char* expected : {"JS: hello: run 1\n", "JS: hello: run 2\n"}) {
        const HostRun run = runHostOn({"--frames", "2", "--fast"}, sample, scratch);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find(expected), std::string::npos) << run.out;
    }
}

// Sets an environment variable for the host runs of its lifetime.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : _name(name) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() { unsetenv(_name); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* _name;
};

TEST(HostStartup, StartupTimesAreReportedOnlyWhenAsked) {
    GameFolder scratch;
    const std::string sample = std::string(SAMPLES_DIR) + "/hello";
    const char* const phases[] = {"before main", "script engine start",   "EGL context",
                                  "view layout", "first start's scripts", "shader compiles",
                                  "first frame", "main to first frame",   "main to exit"};
    for (const char* flag : {static_cast<const char*>(nullptr), "0", "1"}) {
        SCOPED_TRACE(flag ? flag : "unset");
        ScopedEnv env("GAME_HOST_STARTUP_TIMES", flag);
        const HostRun run = runHostOn({"--frames", "1", "--fast"}, sample, scratch);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::vector<std::string> lines = linesWithPrefix(run.err, "startup: ");
        if (!flag || std::string(flag) == "0") {
            EXPECT_TRUE(lines.empty()) << run.err;
            continue;
        }
        // Each figure once, in this order, and the ones the sample must spend
        // time in are not zero.
        ASSERT_EQ(lines.size(), std::size(phases) + 1) << run.err;
        std::map<std::string, double> ms;
        for (size_t i = 0; i < std::size(phases); ++i) {
            const std::string name = phases[i];
            ASSERT_EQ(lines[i].compare(0, name.size() + 1, name + " "), 0) << lines[i];
            ms[name] = std::strtod(lines[i].c_str() + name.size() + 1, nullptr);
        }
        for (const char* spent : {"EGL context", "first start's scripts", "shader compiles", "first frame"})
            EXPECT_GT(ms[spent], 0.0) << spent;
        // Each phase also tells what was resident when it ended; the first
        // frame holds at least what the context held.
        std::map<std::string, double> resident;
        for (size_t i = 1; i <= 6; ++i) {
            const size_t at = lines[i].find("(resident after it ");
            ASSERT_NE(at, std::string::npos) << lines[i];
            resident[phases[i]] = std::strtod(lines[i].c_str() + at + 19, nullptr);
        }
        EXPECT_GT(resident["EGL context"], 0.0);
        EXPECT_GE(resident["first frame"], resident["EGL context"]);
        EXPECT_LE(ms["first frame"], ms["main to first frame"]);
        EXPECT_LE(ms["main to first frame"], ms["main to exit"]);
        EXPECT_EQ(lines.back().compare(0, 12, "page faults "), 0) << lines.back();
    }
}

TEST(HostStartup, WithoutAGLDriverTheViewReportsItAndTheRunFails) {
    // A vendor list that names no library: EGL offers no surfaceless platform.
    // The driver loads on a thread of its own; the failure is still the view's
    // to report, in the order of the start.
    GameFolder scratch;
    const std::string sample = std::string(SAMPLES_DIR) + "/hello";
    ScopedEnv env("__EGL_VENDOR_LIBRARY_FILENAMES", (scratch.path() + "/no-vendor.json").c_str());
    const HostRun run = runHostOn({"--frames", "3", "--fast"}, sample, scratch);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    const char* const inOrder[] = {
        "E/egl: EGL_MESA_platform_surfaceless is not available\n",
        "E/egl: EGL_MESA_platform_surfaceless is not available\n", "Can not crate GL context.\n",
        "A================applicationDidBecomeActive",
        "engine: the GL view is not ready after 100 attempts; the scripts are not started\n"};
    size_t at = 0;
    for (const char* line : inOrder) {
        at = run.out.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << run.out;
        ++at;
    }
    EXPECT_EQ(run.out.find("JS: "), std::string::npos) << run.out;
}

TEST(HostCommandLine, HelpAndBadArgumentsAndBadEventFiles) {
    GameFolder game;
    writeGame(game);
    game.write("bad-events.txt", "0 pause\n\n# fine\n2 wiggle 1\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* inOutput;
    } cases[] = {
        {{"--help"}, 0, "usage: game-host"},
        {{"--frames", "x"}, 2, "--frames needs a positive number"},
        {{"--size", "100"}, 2, "--size needs WxH"},
        {{"--bogus"}, 2, "unknown option --bogus"},
        {{"--events", game.file("bad-events.txt")}, 2, "bad-events.txt:4: unknown event kind \"wiggle\""},
        {{"--events", game.file("missing.txt")}, 2, "cannot read events file"},
        {{"--events", game.path()}, 2, "cannot read events file"},
        {{"--scale", "0.5"}, 2, "--scale needs a number from 1 to 8"},
        {{"--scale", "0"}, 2, "--scale needs a number from 1 to 8"},
        {{"--scale", "1", "--frames", "1", "--fast"}, 0, "JS: T builtin 1334x750"},
        {{"--script-key", "short"}, 2, "--script-key needs exactly 16 characters (got 5)"},
        {{"--script-key", "seventeen-chars!!"}, 2, "--script-key needs exactly 16 characters (got 17)"},
        {{"--script-key", ""}, 2, "--script-key needs exactly 16 characters (got 0)"},
    };
    for (const auto& c : cases) {
        const HostRun run = runHost(c.args, game);
        EXPECT_EQ(run.status, c.status) << c.args[0];
        EXPECT_NE((run.out + run.err).find(c.inOutput), std::string::npos) << c.args[0] << ": " << run.out << run.err;
    }
}

} // namespace

namespace {

TEST(HostServices, LanguageComesFromTheFirstPreferredLanguage) {
    struct Case {
        const char* language;
        const char* expected;
    } cases[] = {
        {"pt_BR.UTF-8", "pt pt-BR"},
        {"sv", "en sv"},
        {"nb_NO:en", "no nb-NO"},
        {"zh_CN", "zh zh-CN"},
    };
    const char* saved = std::getenv("LANGUAGE");
    const std::string restore = saved ? saved : "";
    for (const auto& c : cases) {
        GameFolder game;
        game.write("jsb-adapter/jsb-builtin.js", "");
        game.write("main.js", "console.log('lang ' + __getCurrentLanguage() + ' ' + __getCurrentLanguageCode());");
        setenv("LANGUAGE", c.language, 1);
        const HostRun run = runHost({"--frames", "1", "--fast"}, game);
        EXPECT_EQ(run.status, 0);
        const auto lines = linesWithPrefix(run.out, "JS: lang ");
        ASSERT_EQ(lines.size(), 1u) << run.out << run.err;
        EXPECT_EQ(lines[0], c.expected) << c.language;
    }
    if (saved)
        setenv("LANGUAGE", restore.c_str(), 1);
    else
        unsetenv("LANGUAGE");
}

} // namespace

namespace {

TEST(HostCommandLine, ScriptKeyDecryptsCompiledScripts) {
    GameFolder game;
    game.write("jsb-adapter/jsb-builtin.js", "");
    game.write("plain.js", "console.log('decrypted main ran');");
    const std::string encrypt = std::string(XXTEA_ENCRYPT_EXE) + " 'key-of-16-chars!' '" + game.file("plain.js") +
                                "' '" + game.file("main.jsc") + "'";
    ASSERT_EQ(std::system(encrypt.c_str()), 0);
    const HostRun withKey = runHost({"--frames", "1", "--fast", "--script-key", "key-of-16-chars!"}, game);
    EXPECT_EQ(withKey.status, 0);
    EXPECT_NE(withKey.out.find("JS: decrypted main ran"), std::string::npos) << withKey.out << withKey.err;
    // The built-in key does not open it.
    const HostRun builtIn = runHost({"--frames", "1", "--fast"}, game);
    EXPECT_EQ(builtIn.status, 3);
    EXPECT_EQ(builtIn.out.find("decrypted main ran"), std::string::npos) << builtIn.out;
}

} // namespace
