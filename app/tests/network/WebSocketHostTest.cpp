// The scripts' WebSocket, end to end: the host runs small games against the
// ws peer, and the events and values they print are compared, with what the
// server saw.

#include "ScriptCases.h"
#include "tests/support/HostProcess.h"
#include "tests/support/TestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// Stored in jsb-builtin.js behind the case runner, so the cases in main.js can call watch(). Each
// handler logs first and calls onEvent afterwards, so the logged readyState is the one before the
// case reacts. A buffer is listed byte by byte, as in "binary 1,2". An empty buffer leaves "binary
// " with nothing behind it, while an empty text still shows its quotes.
const char* const kWsWatch = R"JS(
// Logs every event as "<type> <readyState> <this is ws> <target is ws>".
globalThis.watch = function (ws, onEvent) {
    ['onopen', 'onmessage', 'onclose', 'onerror'].forEach(function (n) {
        ws[n] = function (e) {
            var data = '';
            if (e.data instanceof ArrayBuffer) data = ' binary ' + Array.from(new Uint8Array(e.data)).join(',');
            else if (e.data !== undefined) data = ' text ' + JSON.stringify(e.data);
            log(e.type + ' ' + this.readyState + ' ' + (this === ws) + ' ' + (e.target === ws) + data);
            if (onEvent) onEvent(e);
        };
    });
};
)JS";

using Lines = std::vector<std::string>;

// Each test hands runGame the JavaScript of its cases and gets the host's output back as a
// HostRun, which byCase splits by case name.
class WebSocketHostTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server().ready()) << server().failure(); }
    testsupport::WsTestServer& server() { return testsupport::WsTestServer::shared(); }

    // Builds main.js as address variables, then the cases, then start(), which must come after the
    // test() calls. args is taken by value because the frame option is appended to it.
    HostRun runGame(const std::string& mainJs, std::vector<std::string> args = {}) {
        GameFolder game;
        game.write("jsb-adapter/jsb-builtin.js", std::string(kScriptCasesRunner) + kWsWatch);
        game.write("main.js", "var WS = '" + server().url("") + "', WSS = '" + server().secureUrl("") + "';\n" +
                                  mainJs + "\nstart();\n");
        args.insert(args.end(), {"--frames", "3000"});
        return runHost(args, game);
    }
};

// The cases share one host, so the diagnostics counted at the end are totals over all of them. The
// raw string hands x\0y to the script as an escape; a real NUL in the C++ literal would cut
// main.js short.
TEST_F(WebSocketHostTest, EventsConstantsAndProperties) {
    const HostRun run = runGame(R"JS(
test('constants', function (done) {
    var names = ['CONNECTING', 'OPEN', 'CLOSING', 'CLOSED'];
    log(names.map(function (n) { return WebSocket[n]; }).join(' '));
    log(names.map(function (n) { return WebSocket.prototype[n]; }).join(' '));
    done();
});
test('echo', function (done) {
    var ws = new WebSocket(WS + '/echo/script');
    log('state ' + ws.readyState + ' ' + ws.url + ' ' + (ws.URL === ws.url) + " '" + ws.protocol + "' " +
        ws.bufferedAmount + " '" + ws.extensions + "'");
    var sent = false;
    watch(ws, function (e) {
        if (e.type === 'open') {
            ws.send('abc');
            ws.send('x\0y');
            ws.send('');
            ws.send(new Uint8Array([1, 2, 3]).buffer);
            ws.send(new Uint16Array([0x0201, 0x0403]).subarray(1));
            ws.send({});
            ws.send(5);
            ws.send(null);
            ws.send('last');
        }
        if (e.data === 'last') ws.close();
        if (e.type === 'close') { log('after ' + ws.readyState); done(); }
    });
});
test('early', function (done) {
    var ws = new WebSocket(WS + '/echo/early');
    ws.send('too early');
    watch(ws, function (e) {
        if (e.type === 'open') { ws.close(4001, 'nobody hears this'); ws.close(); }
        if (e.type === 'close') done();
    });
});
test('number', function (done) {
    var ws = new WebSocket(WS + '/echo/number');
    ws.onopen = function () { ws.close(3000); };
    ws.onclose = function () { log('closed'); done(); };
});
test('string', function (done) {
    var ws = new WebSocket(WS + '/echo/string');
    ws.onopen = function () { ws.close('why'); };
    ws.onclose = function () { log('closed'); done(); };
});
test('nohandler', function (done) {
    var ws = new WebSocket(WS + '/fragments');
    ws.onclose = function () { log('closed'); done(); };
    later(30, function () { ws.close(); });
});
)JS");
    const auto lines = byCase(run);
    EXPECT_EQ(lines.at("constants"), (Lines{"0 1 2 3", "0 1 2 3"}));
    // Nine sends give seven messages. The text with a NUL comes back cut to x. The Uint16Array
    // view starts at its second element, 0x0403, so its little-endian bytes 3,4 arrive and the
    // first element does not. The object, the number and null together yield one empty binary
    // message.
    EXPECT_EQ(lines.at("echo"), (Lines{"state 0 " + server().url("/echo/script") + " true '' 0 ''", "open 1 true true",
                                       "message 1 true true text \"abc\"", "message 1 true true text \"x\"",
                                       "message 1 true true text \"\"", "message 1 true true binary 1,2,3",
                                       "message 1 true true binary 3,4", "message 1 true true binary ",
                                       "message 1 true true text \"last\"", "close 3 true true", "after 3"}))
        << run.out;
    // The send before the open is dropped, so no message line stands between open and close, and
    // two close() calls still give one close event.
    EXPECT_EQ(lines.at("early"), (Lines{"open 1 true true", "close 3 true true"}));
    EXPECT_NE(run.out.find("Couldn't send message since websocket wasn't opened!"), std::string::npos);
    EXPECT_NE(run.out.find(") was closed, no need to close it again!"), std::string::npos);
    EXPECT_EQ(lines.at("number"), Lines{"closed"});
    EXPECT_EQ(lines.at("string"), Lines{"closed"});
    EXPECT_EQ(lines.at("nohandler"), Lines{"closed"});
    // The nohandler case sets only onclose, so its open and the messages from /fragments meet no
    // handler. They are reported on stderr and the socket still closes. The number and string
    // cases lack onmessage too, but they send nothing that could be echoed.
    EXPECT_EQ(countOf(run.err, "Can't get onmessage function!"), 2u) << run.err;
    EXPECT_EQ(countOf(run.err, "Can't get onopen function!"), 1u) << run.err;
    // The server notes a close when its socket ends, which may be after the host has gone.
    const char* const paths[] = {"/echo/script", "/echo/early", "/echo/number", "/echo/string"};
    // Looks for one record in the server's text, such as ["/echo/early",1005,""]. 1005 is the
    // WebSocket code for a close without a status, so a match shows that the codes 4001 and 3000
    // and the reasons given to close() did not reach the server.
    const auto noted = [](const std::string& closes, const char* path) {
        return closes.find(std::string("[\"") + path + "\",1005,\"\"]") != std::string::npos;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string closes;
    // The record is read before the time is checked, so there is at least one look. closes lives
    // outside the loop because the checks below use the last text read, also after a time-out.
    for (;;) {
        closes = server().closes();
        const bool all =
            std::all_of(std::begin(paths), std::end(paths), [&](const char* p) { return noted(closes, p); });
        if (all || std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const char* path : paths) EXPECT_TRUE(noted(closes, path)) << path << closes;
}

TEST_F(WebSocketHostTest, SubprotocolsArgumentsAndFailures) {
    const HostRun run = runGame(R"JS(
function hello(name, protocols) {
    test(name, function (done) {
        var ws = protocols === undefined ? new WebSocket(WS + '/hello') : new WebSocket(WS + '/hello', protocols);
        ws.onmessage = function (e) {
            log(JSON.parse(e.data).protocols + " '" + ws.protocol + "'");
            ws.close();
        };
        ws.onclose = function () { done(); };
    });
}
hello('none');
hello('string', 'chat');
hello('array', ['chat', 'superchat']);
hello('object', {a: 'chat'});
hello('certificate', ['chat'], '/no/such/file.pem');
function failing(name, url) {
    test(name, function (done) {
        var ws = new WebSocket(url);
        watch(ws, function (e) { if (e.type === 'close') done(); });
    });
}
failing('refused', WS + '/refuse');
failing('closedport', 'ws://127.0.0.1:1/');
failing('untrusted', WSS + '/echo');
test('arguments', function (done) {
    // Failures are reported, not thrown.
    ['new WebSocket()', 'new WebSocket("a", [], "b", 4)', 'new WebSocket("")'].forEach(function (code) {
        try { eval(code); log('made'); } catch (e) { log('threw'); }
    });
    var ws = new WebSocket(WS + '/echo');
    ws.send();
    ws.onopen = function () { ws.close(); };
    ws.onclose = function () { done(); };
});
)JS");
    const auto lines = byCase(run);
    EXPECT_EQ(lines.at("none"), Lines{" ''"});
    EXPECT_EQ(lines.at("string"), Lines{"chat 'chat'"});
    EXPECT_EQ(lines.at("array"), Lines{"chat, superchat 'chat'"});
    // An object that is no array counts as no protocol: the line equals that of the none case.
    EXPECT_EQ(lines.at("object"), Lines{" ''"});
    EXPECT_EQ(lines.at("certificate"), Lines{"chat 'chat'"});
    // A refused connection, a closed port and an untrusted certificate look alike to the script:
    // error, then close, both already in state 3, and no open. The secure address fails because
    // this run gets no --ca-bundle.
    for (const char* name : {"refused", "closedport", "untrusted"})
        EXPECT_EQ(lines.at(name), (Lines{"error 3 true true", "close 3 true true"})) << name;
    EXPECT_EQ(lines.at("arguments"), (Lines{"made", "made", "made"}));
    EXPECT_NE(run.err.find("wrong number of arguments: 0, was expecting 1<= and <=3"), std::string::npos);
    EXPECT_NE(run.err.find("wrong number of arguments: 4, was expecting 1<= and <=3"), std::string::npos);
    EXPECT_NE(run.err.find("WebSocket init failed!"), std::string::npos);
    EXPECT_NE(run.err.find("wrong number of arguments: 0, was expecting 1"), std::string::npos);
}

// The counterpart to the untrusted case above: the same wss address works once the host is given
// the test authority's certificate.
TEST_F(WebSocketHostTest, SecureThroughTheTrustSetting) {
    GameFolder certs;
    const std::string ca = testsupport::HttpTestServer::shared().certificate("ca.pem");
    const HostRun run = runGame(R"JS(
test('secure', function (done) {
    var ws = new WebSocket(WSS + '/echo');
    watch(ws, function (e) {
        if (e.type === 'open') ws.send('over tls');
        if (e.type === 'message') ws.close();
        if (e.type === 'close') done();
    });
});
)JS",
                                {"--ca-bundle", ca});
    EXPECT_EQ(byCase(run).at("secure"),
              (Lines{"open 1 true true", "message 1 true true text \"over tls\"", "close 3 true true"}))
        << run.out;
}

// An open socket stays alive without a script reference until it closes;
// a closed one is collected.
TEST_F(WebSocketHostTest, LifetimeFollowsTheConnection) {
    // In the first case only the socket's own handlers refer to it, a cycle that a collection
    // could free, and __jsb_gc__ runs both before and after the open. The second case respects the
    // WeakRef rule that a target stays alive until the job that created or read the reference
    // ends, so collection and deref() sit in later callbacks.
    const HostRun run = runGame(R"JS(
test('unreferenced', function (done) {
    (function () {
        var ws = new WebSocket(WS + '/echo/unreferenced');
        ws.onopen = function () { __jsb_gc__(); later(5, function () { ws.send('still here'); }); };
        ws.onmessage = function (e) { log(e.data); ws.close(); };
        ws.onclose = function () { log('closed'); done(); };
    })();
    __jsb_gc__();
});
// Once closed, nothing keeps the object: reconnect loops do not pile up.
test('collected', function (done) {
    var ref = (function () {
        var ws = new WebSocket(WS + '/bye');
        ws.onclose = function () {
            later(2, function () {
                __jsb_gc__();
                later(2, function () { log('open one kept ' + (open.deref() !== undefined)); });
                later(2, function () { log('closed one collected ' + (ref.deref() === undefined)); done(); });
            });
        };
        return new WeakRef(ws);
    })();
    var open = new WeakRef(new WebSocket(WS + '/echo/kept'));
});
// A received buffer outlives its event, its socket and collections, and is the script's to write.
test('buffers', function (done) {
    var ws = new WebSocket(WS + '/echo/buffers'), kept = [];
    var sent = new Uint8Array(65536).map(function (_, i) { return (i * 7) & 255; });
    ws.onopen = function () { ws.send(sent.buffer); ws.send(new Uint8Array([9]).buffer); };
    ws.onmessage = function (e) { kept.push(e.data); if (kept.length === 2) ws.close(); };
    ws.onclose = function () {
        ws = null;
        __jsb_gc__();
        later(2, function () {
            __jsb_gc__();
            var big = new Uint8Array(kept[0]), same = big.length === sent.length;
            for (var i = 0; same && i < big.length; i++) same = big[i] === sent[i];
            big[0] = 255;
            log(kept[0].byteLength + ' ' + same + ' ' + new Uint8Array(kept[0])[0] + ' ' + new Uint8Array(kept[1]));
            done();
        });
    };
});
)JS");
    const auto lines = byCase(run);
    // The first byte sent is 0, so the 255 proves that the write through one view reached the
    // buffer and shows in a new view. The 9 is the second message, still intact.
    EXPECT_EQ(lines.at("buffers"), Lines{"65536 true 255 9"});
    EXPECT_EQ(lines.at("unreferenced"), (Lines{"still here", "closed"}));
    // The open socket is the control: it went through the same collection, so the other one was
    // freed because it had closed.
    EXPECT_EQ(lines.at("collected"), (Lines{"open one kept true", "closed one collected true"}));
    EXPECT_EQ(run.status, 0) << run.err;
}

// Every start opens sockets and restarts a few ticks later: events of a
// cleaned-up engine's sockets must reach nothing of the next one.
// A peer floods small texts without end: frames go on (the game counts 30
// ticks while the texts arrive) and every text comes in order.
TEST_F(WebSocketHostTest, FramesGoOnDuringAFlood) {
    GameFolder game;
    // onTick is looked up on each tick because main.js defines it only later; until then a tick
    // does nothing and isn't counted.
    game.write("jsb-adapter/jsb-builtin.js", "var ticks = 0; globalThis.gameTick = function () {"
                                             " if (globalThis.onTick) globalThis.onTick(++ticks); };");
    // Texts are compared with a running count from 0, so a lost one is noticed: if 2 were missing,
    // 3 would arrive with received at 2. The 30 ticks start at the first tick that finds a text,
    // so a firstTick of 5 ends the game at tick 35. The way out for stopped frames sits in
    // onmessage, as onTick would not run then. done lets only the first finish() print.
    game.write("main.js", "var ws = new WebSocket('" + server().url("/flood/0/16?frames") + R"JS(');
var received = 0, outOfOrder = 0, firstTick = -1, sinceTick = 0, started = Date.now(), done = false;
function finish(what) {
    if (done) return;
    done = true;
    console.log(what + ', ' + (received > 0 ? 'texts' : 'no texts') + ', ' + outOfOrder + ' out of order');
    ws.close();
    close();
}
var work = 0;
ws.onmessage = function (e) {
    // A game does something with each text: a few microseconds here.
    for (var k = 0; k < 5000; k++) work = (work + k * k) % 1000003;
    if (parseInt(e.data, 10) !== received) outOfOrder++;
    received++;
    // Frames have stopped: a million texts since the last tick, or a minute.
    if (++sinceTick > 1000000 || Date.now() - started > 60000) finish('frozen');
};
globalThis.onTick = function (t) {
    sinceTick = 0;
    if (received === 0) return;
    if (firstTick < 0) firstTick = t;
    if (t - firstTick === 30) finish('30 ticks');
};
)JS");
    const HostRun run = runHost({"--frames", "6000"}, game);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(linesWithPrefix(run.out, "JS: "), Lines{"30 ticks, texts, 0 out of order"}) << run.out;
}

TEST_F(WebSocketHostTest, RestartWithOpenConnections) {
    GameFolder game;
    game.write("jsb-adapter/jsb-builtin.js", "var ticks = 0; globalThis.gameTick = function () {"
                                             " if (++ticks === 6) __restartVM(); };");
    // The id is drawn anew at each start, 0.4711 giving 4711, and each handler prints the id it
    // was made with. A line whose id differs from that of the latest start line is thus an event
    // of an earlier engine.
    game.write("main.js", "var id = String(Math.random()).slice(2);\n"
                          "console.log('X start ' + id);\n"
                          "['/echo/restart', '/hello', '/fragments'].forEach(function (p) {\n"
                          "  var ws = new WebSocket('" +
                              server().url("") +
                              "' + p);\n"
                              "  ['onopen', 'onmessage', 'onclose', 'onerror'].forEach(function "
                              "(n) {\n"
                              "    ws[n] = function () { console.log('X ' + n + ' ' + id); }; });\n"
                              "});\n");
    const HostRun run = runHost({"--frames", "120"}, game);
    StartsSeen seen = expectCleanRestarts(run, 5);
    // Makes sure that sockets did open before the restarts; a run in which nothing opened would
    // have few events that could go astray.
    EXPECT_GE(seen.events["onopen"], 3u);
}

} // namespace
