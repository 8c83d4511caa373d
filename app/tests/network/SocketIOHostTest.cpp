// The scripts' SocketIO, end to end: the host runs small games against real
// socket.io servers of both dialects (0.9.19 and 1.7.4) and the scripted
// peer, and the events they print are compared, with what the servers saw.

#include "ScriptCases.h"
#include "tests/support/HostProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Appended to kScriptCasesRunner in the same script file, so log and later are already defined
// here. registerNativeRef pushes each callback onto its owner's __refs and unregistering does
// nothing, so a callback stays reachable for as long as its client is. watch stringifies the data
// it gets, so a string payload is logged with quotes and null as a bare null. waitMs polls the
// clock once per tick, because later counts frames and not milliseconds.
const char* const kSioWatch = R"JS(
// As a game's adapter does: "on" callbacks live as long as their client.
var jsb = globalThis.jsb || (globalThis.jsb = {});
jsb.registerNativeRef = function (owner, target) { (owner.__refs || (owner.__refs = [])).push(target); };
jsb.unregisterNativeRef = function () {};
// Objects a case must keep past their client's first error.
var kept = [];
// Logs "<name> <event> <data as JSON> <this is the client>" for each event.
globalThis.watch = function (sio, name, events, onEvent) {
    events.forEach(function (ev) {
        sio.on(ev, function (data) {
            log(name + ' ' + ev + ' ' + JSON.stringify(data) + ' ' + (this === sio));
            if (onEvent) onEvent(ev, data);
        });
    });
};
var EVENTS = ['connect', 'disconnect', 'error', 'message', 'json', 'echo'];
globalThis.waitMs = function (ms, fn) {
    var until = Date.now() + ms;
    (function poll() { if (Date.now() >= until) fn(); else later(1, poll); })();
};
)JS";

using Lines = std::vector<std::string>;

// The tests share one server object, so its log and its next mode are not tied to a single game.
// That is why the log is searched for entries and not compared as a whole.
class SocketIOHostTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no game starts without its
    // servers.
    void SetUp() override { ASSERT_TRUE(sio().ready()) << sio().failure(); }
    testsupport::SioTestServer& sio() { return testsupport::SioTestServer::shared(); }

    // Writes the two scripts, runs the host and returns what it printed. main.js gets the server
    // addresses as variables, then the test's cases, then start(), which runs the first case one
    // tick later, when all of them are registered. A caller passes a folder when files of its own,
    // such as a certificate, must lie beside the scripts.
    HostRun runGame(const std::string& mainJs, std::vector<std::string> args = {}, GameFolder* folder = nullptr) {
        // Used when the caller brings no folder. It has to live until runHost returns, because the
        // host runs the scripts written into it.
        GameFolder own;
        GameFolder& game = folder != nullptr ? *folder : own;
        game.write("jsb-adapter/jsb-builtin.js", std::string(kScriptCasesRunner) + kSioWatch);
        game.write("main.js", "var V09 = '" + sio().v09() + "', V1 = '" + sio().v1() + "', V1S = '" + sio().v1Secure() +
                                  "', SCRIPTED = '" + sio().scripted() + "';\n" + mainJs + "\nstart();\n");
        // A run normally ends when next() finds no more cases and calls close(). The frame count
        // bounds a run whose case never calls done().
        args.insert(args.end(), {"--frames", "6000"});
        return runHost(args, game);
    }
};

// Both dialects: connect, events both ways, emit payloads, tag, and the
// 0.9 message and json packets.
TEST_F(SocketIOHostTest, EventsBothWaysInBothDialects) {
    // Each echo raises step once and triggers exactly one further call: the first answers 'x' and
    // sends null, the second sends no payload, the third an object with an extra argument, the
    // fourth a string with quotes, the fifth uses send. The 0.9 case waits for the json event
    // before it disconnects, while the 1.x case leaves on message, so each closes only after its
    // last expected event.
    const HostRun run = runGame(R"JS(
[['v09', V09], ['v1', V1]].forEach(function (d) {
    test('basic-' + d[0], function (done) {
        var s = SocketIO.connect(d[1]);
        kept.push(s);
        log((s instanceof SocketIO) + " '" + s.tag + "'");
        s.tag = 'mine'; s.tag = 5;
        log(s.tag);
        var step = 0;
        watch(s, 's', EVENTS, function (ev, data) {
            if (ev === 'connect') s.emit('echo', 'x');
            if (ev === 'echo' && ++step === 1) s.emit('echo', null);
            if (ev === 'echo' && step === 2) s.emit('echo');
            if (ev === 'echo' && step === 3) s.emit('echo', {a: 1}, 'ignored');
            if (ev === 'echo' && step === 4) s.emit('echo', 'say "hi"');
            if (ev === 'echo' && step === 5) s.send('hi');
            if ((ev === 'json' || (d[0] === 'v1' && ev === 'message'))) s.disconnect();
            if (ev === 'disconnect') done();
        });
        s.on('hello', function (data) { log('hello ' + data); });
    });
});
)JS");
    // at() throws for a case that printed nothing, so a case that never ran fails the test.
    const auto lines = byCase(run);
    // The tag starts empty, and assigning the number 5 leaves 'mine' in place. A handler receives
    // the JSON text of the payload: 'x' comes back as "x" with its quotes, and watch adds a second
    // layer. Null and a missing payload both come back as an empty string, and the object as
    // "[object Object]".
    EXPECT_EQ(lines.at("basic-v09"),
              (Lines{"true ''", "mine", "s connect null true", "hello {\"ns\":\"/\"}", "s echo \"\\\"x\\\"\" true",
                     "s echo \"\\\"\\\"\" true", "s echo \"\\\"\\\"\" true", "s echo \"\\\"[object Object]\\\"\" true",
                     "s echo \"\\\"say \\\\\\\"hi\\\\\\\"\\\"\" true", "s message \"hi\" true",
                     "s json \"{\\\"text\\\":\\\"hi\\\"}\" true", "s disconnect null true"}))
        << run.out << run.err;
    // Only the end differs from 0.9: message data keeps its JSON quotes here, where 0.9 gives the
    // bare text hi, and no json line follows.
    EXPECT_EQ(lines.at("basic-v1"),
              (Lines{"true ''", "mine", "s connect null true", "hello {\"ns\":\"/\"}", "s echo \"\\\"x\\\"\" true",
                     "s echo \"\\\"\\\"\" true", "s echo \"\\\"\\\"\" true", "s echo \"\\\"[object Object]\\\"\" true",
                     "s echo \"\\\"say \\\\\\\"hi\\\\\\\"\\\"\" true", "s message \"\\\"hi\\\"\" true",
                     "s disconnect null true"}))
        << run.out << run.err;
    // The game's own lines never contain this text, so it is counted over the whole output: one
    // for each of the two cases.
    EXPECT_EQ(countOf(run.out, "disconnect ... "), 2u);
    EXPECT_EQ(run.status, 0) << run.err;
}

// "/chat" shares the connection; the server's namespace disconnect leaves
// the client unrooted and not connected, and it is collected.
TEST_F(SocketIOHostTest, NamespacesShareTheConnectionAndTheServerMayLeaveOne) {
    // The case holds chat only through a WeakRef. The handlers that watch adds do refer to chat,
    // but they hang on chat's own __refs, and such a cycle does not stop collection. The other
    // handlers use this instead of the variable. Collection runs five ticks after the disconnect
    // event, outside its handler. The 60 ticks before root.disconnect() leave time for the last
    // echo to return.
    const HostRun run = runGame(R"JS(
[['v09', V09], ['v1', V1]].forEach(function (d) {
    test('kick-' + d[0], function (done) {
        var root = SocketIO.connect(d[1]);
        kept.push(root);
        var ref;
        // Once the connection is open, "/chat" joins it.
        root.on('connect', function () { ref = joinChat(); });
        // Nothing here may hold "chat" in a closure: it must be collectable.
        function joinChat() {
            var chat = SocketIO.connect(d[1] + '/chat');
            watch(chat, 'chat', ['hello', 'error']);
            chat.on('connect', function (data) {
                log('chat connect ' + JSON.stringify(data));
                this.emit('kick');
            });
            chat.on('disconnect', function (data) {
                log('chat disconnect ' + JSON.stringify(data));
                this.emit('echo', 'late');
                later(5, collect);
            });
            return new WeakRef(chat);
        }
        function collect() { __jsb_gc__(); later(5, after); }
        watch(root, 'root', ['echo']);
        function after() {
            log('collected ' + (ref.deref() === undefined));
            root.emit('echo', 'root');
            later(60, function () { root.disconnect(); });
        }
        root.on('disconnect', function () { log('root disconnect'); done(); });
    });
});
)JS");
    const auto lines = byCase(run);
    // The dialects differ in the data of chat's connect and disconnect events: 0.9 passes the
    // endpoint "/chat", 1.x passes null. The late emit must yield an error and no echo, and the
    // root echo after the collection shows that the shared connection is still up.
    EXPECT_EQ(lines.at("kick-v09"), (Lines{"chat connect \"/chat\"", "chat hello \"{\\\"ns\\\":\\\"/chat\\\"}\" true",
                                           "chat disconnect \"/chat\"", "chat error \"Client not yet connected\" true",
                                           "collected true", "root echo \"\\\"root\\\"\" true", "root disconnect"}))
        << run.out << run.err;
    EXPECT_EQ(lines.at("kick-v1"), (Lines{"chat connect null", "chat hello \"{\\\"ns\\\":\\\"/chat\\\"}\" true",
                                          "chat disconnect null", "chat error \"Client not yet connected\" true",
                                          "collected true", "root echo \"\\\"root\\\"\" true", "root disconnect"}))
        << run.out << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
}

// One of two clients leaves without a script event; the last one's leaving
// closes the connection; a second connect to a taken endpoint makes a new
// connection and ends the first's.
TEST_F(SocketIOHostTest, ClientsLeaveOneByOne) {
    // In the first case chat leaves twice and then emits, and 30 ticks later root echoes over the
    // connection that is left. In the second case the script never disconnects first; its
    // disconnect event has to come from the second connect to the same endpoint.
    const HostRun run = runGame(R"JS(
[['v09', V09], ['v1', V1]].forEach(function (d) {
    test('leave-' + d[0], function (done) {
        var root = SocketIO.connect(d[1]), chat;
        kept.push(root);
        watch(root, 'root', ['connect', 'disconnect', 'echo'], function (ev, data) {
            if (ev === 'connect') joinChat();
            if (ev === 'echo') root.disconnect();
            if (ev === 'disconnect') done();
        });
        function joinChat() {
          chat = SocketIO.connect(d[1] + '/chat');
          kept.push(chat);
          watch(chat, 'chat', ['disconnect', 'error', 'echo']);
          chat.on('connect', function () {
            chat.disconnect();
            chat.disconnect();
            chat.emit('echo', 'gone');
            later(30, function () { root.emit('echo', 'alone'); });
          });
        }
    });
    test('again-' + d[0], function (done) {
        var first = SocketIO.connect(d[1]);
        watch(first, 'first', ['disconnect']);
        first.on('connect', function () {
            var second = SocketIO.connect(d[1]);
            log('new object ' + (second !== first));
            watch(second, 'second', ['connect', 'disconnect'], function (ev) {
                if (ev === 'connect') second.disconnect();
                if (ev === 'disconnect') done();
            });
        });
    });
});
)JS");
    const auto lines = byCase(run);
    for (const char* dialect : {"v09", "v1"}) {
        SCOPED_TRACE(dialect);
        // Three calls on chat after it connected leave a single error line and no disconnect line,
        // though both events are watched. The echo of 'alone' shows that chat's leaving did not
        // take root's connection along.
        EXPECT_EQ(lines.at(std::string("leave-") + dialect),
                  (Lines{"root connect null true", "chat error \"Client not yet connected\" true",
                         "root echo \"\\\"alone\\\"\" true", "root disconnect null true"}))
            << run.out;
        const Lines again = lines.at(std::string("again-") + dialect);
        // Fatal on purpose, since the checks below index up to again[3] and a shorter list would
        // be read out of bounds.
        ASSERT_EQ(again.size(), 4u) << run.out;
        EXPECT_EQ(again[0], "new object true");
        // The first connection's close and the second's connect race.
        EXPECT_EQ((Lines{again[1], again[2]}) == (Lines{"first disconnect null true", "second connect null true"}) ||
                      (Lines{again[2], again[1]}) == (Lines{"first disconnect null true", "second connect null true"}),
                  true)
            << run.out;
        EXPECT_EQ(again[3], "second disconnect null true");
    }
    // The script sees no event when chat leaves, so the servers' log is the evidence that the
    // disconnect for "/chat" was really sent in each dialect.
    const std::string log = sio().log();
    EXPECT_NE(log.find(R"(["0.9","/chat","disconnect"])"), std::string::npos) << log;
    EXPECT_NE(log.find(R"(["1.x","/chat","disconnect"])"), std::string::npos) << log;
    EXPECT_EQ(run.status, 0) << run.err;
}

// The client's own heartbeat keeps it past the servers' time-outs.
TEST_F(SocketIOHostTest, AlivePastTheServersPingTimeOut) {
    // The wait is in real time, 7000 ms against limits of 5000 and 2000, as a number of frames
    // would not guarantee it. If a server dropped the client in between, disconnect would be
    // logged without the echo before it.
    const HostRun run = runGame(R"JS(
[['v09', V09], ['v1', V1]].forEach(function (d) {
    test('alive-' + d[0], function (done) {
        var s = SocketIO.connect(d[1]);
        watch(s, 's', ['disconnect', 'echo'], function (ev) {
            if (ev === 'echo') s.disconnect();
            if (ev === 'disconnect') done();
        });
        // Past both servers' limits (5 s for 1.x, 2 s for 0.9) without a word.
        s.on('connect', function () { waitMs(7000, function () { s.emit('echo', 'still'); }); });
    });
});
)JS");
    const auto lines = byCase(run);
    EXPECT_EQ(lines.at("alive-v09"), (Lines{"s echo \"\\\"still\\\"\" true", "s disconnect null true"})) << run.out;
    EXPECT_EQ(lines.at("alive-v1"), (Lines{"s echo \"\\\"still\\\"\" true", "s disconnect null true"})) << run.out;
}

// Exact frames of the scripted peer: a refused handshake, malformed and
// unknown frames; and the binding's argument checks.
TEST_F(SocketIOHostTest, ScriptedPeerAndArguments) {
    // The first case connects as soon as it starts, so its mode is set before the host runs. The
    // later cases set theirs from the script and connect only in the request's onload, when the
    // server has answered the mode change.
    sio().nextMode("refuse");
    const HostRun run = runGame(R"JS(
function nextMode(mode, then) {
    var x = new XMLHttpRequest();
    x.open('GET', SCRIPTED + '/next?mode=' + mode);
    x.onload = then;
    x.send();
}
test('refused', function (done) {
    var s = SocketIO.connect(SCRIPTED);
    kept.push(s);
    watch(s, 's', EVENTS, function (ev) { if (ev === 'disconnect') done(); });
    s.emit('early', 'x');
});
test('odd', function (done) {
    nextMode('odd10', function () {
        var s = SocketIO.connect(SCRIPTED);
        kept.push(s);
        watch(s, 's', ['connect', 'disconnect', 'error', 'ev', 'two', 'done', ''], function (ev) {
            if (ev === 'done') s.disconnect();
            if (ev === 'disconnect') done();
        });
    });
});
test('arguments', function (done) {
    ['SocketIO.connect()', 'SocketIO.connect("a", {}, "c", 4)', 'SocketIO.close(1)'].forEach(function (code) {
        try { eval(code); log('ok'); } catch (e) { log('threw'); }
    });
    log(SocketIO.close() === undefined);
    nextMode('v10', function () {
        var s = SocketIO.connect(SCRIPTED, {options: true});
        kept.push(s);
        s.on('connect', function () {
            s.send(); s.send('a', 'b'); s.emit(); s.disconnect(1); s.on('x');
            s.on('x', 'not a function');
            var other = {}; other.send = s.send;
            try { other.send('x'); } catch (e) {}
            s.disconnect();
        });
        s.on('disconnect', function () { log('disconnect'); done(); });
    });
});
)JS");
    // Not const, because operator[] is used below: a case that printed nothing gives an empty list
    // and a readable mismatch instead of an exception.
    auto lines = byCase(run);
    // The first error answers the emit made before any connection, the second, with null data,
    // comes from the refused handshake, and a disconnect still follows although connect never
    // came.
    EXPECT_EQ(lines["refused"],
              (Lines{"s error \"Client not yet connected\" true", "s error null true", "s disconnect null true"}))
        << run.out;
    // Two arguments in one event arrive as a single string, "a","b" joined by a comma. The event
    // with the empty name is watched too, and no line may appear for it.
    EXPECT_EQ(lines["odd"],
              (Lines{"s connect null true", "s error \"{\\\"message\\\":\\\"bad\\\"}\" true", "s ev null true",
                     "s two \"\\\"a\\\",\\\"b\\\"\" true", "s done null true", "s disconnect null true"}))
        << run.out;
    // Wrong argument counts do not throw into the script, so all three evals log ok, and the bad
    // calls inside the connect handler do not stop the final disconnect.
    EXPECT_EQ(lines["arguments"], (Lines{"ok", "ok", "ok", "true", "disconnect"})) << run.out << run.err;
    // The complaints go to the error output instead. For example, s.send('a', 'b') reports 2 where
    // 1 is expected, and s.on('x') reports 1 where 2 are expected. The last two messages belong to
    // send called on a plain object, which has no native client behind it.
    for (const char* message :
         {"JSB SocketIO.connect: Wrong number of arguments", "Wrong number of arguments: 1, expected: 0",
          "Wrong number of arguments: 0, expected: 1", "Wrong number of arguments: 2, expected: 1",
          "Wrong number of arguments: 0, expected: 2", "Wrong number of arguments: 1, expected: 2",
          "SocketIO_send : Invalid Native Object", "[ERROR] Failed to invoke SocketIO_send"})
        EXPECT_NE(run.err.find(message), std::string::npos) << message << "\n" << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
}

// A secure handshake with a certificate file pins it for the process: wss
// goes through the trust setting, and afterwards an XHR to a server with
// another certificate (trusted by the setting) is refused.
TEST_F(SocketIOHostTest, ACertificateFileStaysInForce) {
    testsupport::HttpTestServer& http = testsupport::HttpTestServer::shared();
    GameFolder game;
    // Binary mode keeps the certificate's bytes unchanged. The temporary stream is closed at the
    // end of this statement, so the file is complete before the host starts.
    std::ofstream(game.file("sio.der"), std::ios::binary) << testsupport::readFile(http.certificate("sio.der"));
    // The same XHR runs before and after the secure socket. Only its first success makes the later
    // failure meaningful: it shows that the server is reachable and accepted under the --ca-bundle
    // setting, so what changed in between is the socket's certificate.
    const HostRun run = runGame("var HTTPS = '" + http.secureUrl("/json") + "';\n" + R"JS(
function xhr(then) {
    var x = new XMLHttpRequest();
    x.open('GET', HTTPS);
    x.onload = function () { log('xhr ' + x.status); then(); };
    x.onerror = function () { log('xhr error'); then(); };
    x.send();
}
test('pinned', function (done) {
    xhr(function () {
        var s = SocketIO.connect(V1S, 'sio.pem');
        watch(s, 's', ['connect', 'disconnect', 'error', 'echo'], function (ev) {
            if (ev === 'connect') s.emit('echo', 'tls');
            if (ev === 'echo') s.disconnect();
            if (ev === 'disconnect') xhr(done);
        });
    });
});
)JS",
                                {"--ca-bundle", http.certificate("ca.pem")}, &game);
    EXPECT_EQ(byCase(run).at("pinned"), (Lines{"xhr 200", "s connect null true", "s echo \"\\\"tls\\\"\" true",
                                               "s disconnect null true", "xhr error"}))
        << run.out << run.err;
}

// Every start opens clients and restarts a few ticks later: nothing of a
// cleaned-up engine's clients may reach the next one.
TEST_F(SocketIOHostTest, RestartWithOpenConnections) {
    GameFolder game;
    // This game replaces the case runner, as it must restart and not close. The script runs again
    // in each new engine, so ticks starts from zero and every start lasts 40 ticks.
    game.write("jsb-adapter/jsb-builtin.js", "var ticks = 0; globalThis.gameTick = function () {"
                                             " if (++ticks === 40) __restartVM(); };"
                                             "(globalThis.jsb || (globalThis.jsb = {})).registerNativeRef ="
                                             " function (o, t) {"
                                             " (o.__refs || (o.__refs = [])).push(t); };");
    // Each start draws a random id, the digits after "0." of Math.random(), and puts it in every
    // line. A callback that outlived its engine would print the old id after the new start line
    // and be counted as a stray. Four clients are opened per start, a root and a "/chat" one for
    // each dialect.
    game.write("main.js", "var id = String(Math.random()).slice(2), kept = [];\n"
                          "console.log('X start ' + id);\n"
                          "['" +
                              sio().v09() + "', '" + sio().v09() + "/chat', '" + sio().v1() + "', '" + sio().v1() +
                              "/chat'].forEach(function (u) {\n"
                              "  var s = SocketIO.connect(u);\n"
                              // The early emit's error unroots the object; the
                              // engine's end still takes the client off.
                              "  kept.push(s); s.emit('early');\n"
                              "  ['connect', 'disconnect', 'hello', 'error'].forEach(function (n) {\n"
                              "    s.on(n, function () { console.log('X ' + n + ' ' + id); }); });\n"
                              "});\n");
    // Nothing in this game calls close(), so the frame count ends the run. At 40 ticks per start,
    // 400 frames have room for about ten starts, twice the five required below.
    const HostRun run = runHost({"--frames", "400"}, game);
    StartsSeen seen = expectCleanRestarts(run, 5);
    // Guards against a run that looks orderly only because nothing connected. With four clients
    // per start, eight connects are two full starts' worth; the rest may be cut off by a restart
    // before they open.
    EXPECT_GE(seen.events["connect"], 8u) << run.out;
}

} // namespace
