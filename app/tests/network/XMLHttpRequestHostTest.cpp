// The scripts' XMLHttpRequest, end to end: the host runs small games against
// the local test server, and the events and values they print are compared.

#include "ScriptCases.h"
#include "tests/support/HostProcess.h"
#include "tests/support/TestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// watch() has to be called before open(), or the first readystatechange is missed. The logged name
// is the handler's without its "on", and readystatechange gets the state appended, as in
// readystatechange4. Without a done argument the handlers only log, which suits cases that end in
// another way. A case may replace a single handler afterwards, as reopen does with onloadend.
const char* const kXhrWatch = R"JS(
var names = ['onloadstart', 'onload', 'onloadend', 'onreadystatechange', 'onabort', 'onerror', 'ontimeout'];
// Logs every event; done() after onloadend.
globalThis.watch = function (xhr, done, tag) {
    tag = tag || '';
    names.forEach(function (n) {
        xhr[n] = function () {
            log(tag + n.slice(2) + (n === 'onreadystatechange' ? this.readyState : ''));
            if (n === 'onloadend' && done) done();
        };
    });
};
)JS";

// Tests made of named cases go through runGame, which supplies the runner and watch(). Those that
// restart the engine write their own scripts and call runHost directly, since they need their own
// jsb-builtin.js.
class XhrHostTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server().ready()) << server().failure(); }
    testsupport::HttpTestServer& server() { return testsupport::HttpTestServer::shared(); }

    // Runs main.js (with URL, the test server's base, defined) to its close().
    HostRun runGame(const std::string& mainJs, std::vector<std::string> args = {}) {
        GameFolder game;
        game.write("jsb-adapter/jsb-builtin.js", std::string(kScriptCasesRunner) + kXhrWatch);
        // URL has to be defined before the cases, and start() has to follow the test() calls that
        // register them.
        game.write("main.js", "var URL = '" + server().url("") + "';\n" + mainJs + "\nstart();\n");
        args.insert(args.end(), {"--frames", "3000"});
        return runHost(args, game);
    }
};

using Lines = std::vector<std::string>;

TEST_F(XhrHostTest, EventOrderPerCase) {
    // The hold and release paths fix the order of events: the server keeps the first answer back
    // until another request frees it. The answer to an aborted load is thus let go while the case
    // still watches. The abort case then waits with later(20), and reopen already has its second
    // request under way, so a late event of the aborted load would add a line.
    const HostRun run = runGame(R"JS(
function simple(name, path, setup) {
    test(name, function (done) {
        var x = new XMLHttpRequest();
        watch(x, function () {
            log('state ' + x.readyState + ' status ' + x.status + " '" + x.statusText + "'");
            done();
        });
        if (setup) setup(x);
        x.open('GET', URL + path);
        x.send();
    });
}
simple('success', '/json');
simple('notfound', '/status/404');
simple('noreason', '/status/306');
simple('failure', '/drop');
simple('timeout', '/delay/800', function (x) { x.timeout = 100; });
test('abort', function (done) {
    var x = new XMLHttpRequest();
    watch(x);
    x.open('GET', URL + '/hold/abort');
    x.send();
    x.abort();
    log('state ' + x.readyState);
    var r = new XMLHttpRequest();
    r.onloadend = function () { later(20, done); };
    r.open('GET', URL + '/release/abort');
    r.send();
});
test('reopen', function (done) {
    var x = new XMLHttpRequest();
    watch(x);
    x.open('GET', URL + '/hold/reopen');
    x.send();
    x.abort();
    x.onloadend = function () { log('loadend'); log('body ' + JSON.parse(x.responseText).body); done(); };
    log('open ' + x.open('POST', URL + '/echo'));
    x.send('second');
    var r = new XMLHttpRequest();
    r.open('GET', URL + '/release/reopen');
    r.send();
});
test('unopened', function (done) {
    var x = new XMLHttpRequest();
    watch(x);
    x.send();
    log('state ' + x.readyState);
    later(30, done);
});
// ontimeout reads the state before the time-out, which is UNSENT after it
// unless the event opened the request again.
test('timeoutstate', function (done) {
    var x = new XMLHttpRequest();
    x.timeout = 100;
    x.ontimeout = function () { log('timeout ' + x.readyState); };
    x.onloadend = function () { log('loadend ' + x.readyState); done(); };
    x.open('GET', URL + '/delay/800');
    x.send();
});
test('timeoutreopen', function (done) {
    var x = new XMLHttpRequest();
    x.timeout = 100;
    x.ontimeout = function () {
        log('timeout ' + x.readyState);
        x.onreadystatechange = function () { log('readystatechange' + x.readyState); };
        log('open ' + x.open('GET', URL + '/json') + ' ' + x.readyState);
        log('again ' + x.open('GET', URL + '/json'));
        later(20, function () { log('after ' + x.readyState); done(); });
    };
    x.open('GET', URL + '/delay/800');
    x.send();
});
test('reopenrefused', function (done) {
    var x = new XMLHttpRequest();
    log('open ' + x.open('GET', URL + '/json') + ' ' + x.open('GET', URL + '/json'));
    done();
});
)JS");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // Not const, because operator[] is used below: a case that printed nothing then compares as an
    // empty list and fails by itself.
    auto lines = byCase(run);
    // A finished load reports only states 1 and 4; the states 2 and 3 raise no event here.
    const Lines loaded = {"readystatechange1", "loadstart", "readystatechange4", "load", "loadend"};
    auto with = [](Lines events, const std::string& last) {
        events.push_back(last);
        return events;
    };
    EXPECT_EQ(lines["success"], with(loaded, "state 4 status 200 'OK'"));
    // An error status is still an answer, so it ends in load and not in error.
    EXPECT_EQ(lines["notfound"], with(loaded, "state 4 status 404 'Not Found'"));
    EXPECT_EQ(lines["noreason"], with(loaded, "state 4 status 306 ''"));
    // A dropped connection raises no readystatechange4: the object stays in state 1 with status 0.
    // A time-out raises none either, but ends in state 0.
    EXPECT_EQ(lines["failure"], (Lines{"readystatechange1", "loadstart", "error", "loadend", "state 1 status 0 ''"}));
    EXPECT_EQ(lines["timeout"], (Lines{"readystatechange1", "loadstart", "timeout", "loadend", "state 0 status 0 ''"}));
    // The state line comes after the events, so abort() raises them itself before it returns, and
    // the state it leaves behind is 0.
    EXPECT_EQ(lines["abort"],
              (Lines{"readystatechange1", "loadstart", "readystatechange4", "abort", "loadend", "state 0"}));
    // open() raises readystatechange1 before it returns true, hence the order of those two lines.
    // The single load and the body "second" show that the answer to the aborted request did not
    // reach the reused object.
    EXPECT_EQ(lines["reopen"],
              (Lines{"readystatechange1", "loadstart", "readystatechange4", "abort", "loadend", "readystatechange1",
                     "open true", "loadstart", "readystatechange4", "load", "loadend", "body second"}));
    EXPECT_EQ(lines["unopened"], (Lines{"state 0"}));
    EXPECT_EQ(lines["reopenrefused"], (Lines{"open true false"}));
    EXPECT_EQ(lines["timeoutstate"], (Lines{"timeout 1", "loadend 0"}));
    // A time-out normally leaves state 0, but not if ontimeout has opened the object again: that
    // open() succeeds, a further one is refused, and the state is still 1 later on.
    EXPECT_EQ(lines["timeoutreopen"],
              (Lines{"timeout 1", "readystatechange1", "open true 1", "again false", "after 1"}));
    EXPECT_NE(run.out.find("Response failed, error buffer: "), std::string::npos);
}

// What the server received for each method spelling and body kind.
TEST_F(XhrHostTest, MethodAndBodyAgainstWhatTheServerGot) {
    // Eight spellings times six bodies give 48 cases. typed is a view into the middle of a larger
    // array, so a 9 in its output would mean that the whole buffer was sent. The started flag
    // relies on loadstart being raised inside send(): if it is still false afterwards, the body
    // was refused, no loadend will follow, and the case must call done() itself.
    const HostRun run = runGame(R"JS(
var bytes = new Uint8Array([9, 1, 2, 3, 4, 9]);
var bodies = {
    none: undefined,
    string: 'abc',
    typed: bytes.subarray(1, 5),
    buffer: new Uint8Array([5, 6]).buffer,
    number: 123,
    object: {a: 1},
};
['get', 'GET', 'Get', 'patch', 'post', 'POST', 'Post', 'put'].forEach(function (method) {
    Object.keys(bodies).forEach(function (kind) {
        test(method + '/' + kind, function (done) {
            var x = new XMLHttpRequest(), started = false;
            x.onloadstart = function () { started = true; };
            x.onloadend = function () {
                var got = JSON.parse(x.responseText), codes = [];
                for (var i = 0; i < got.body.length; i++) codes.push(got.body.charCodeAt(i));
                log(got.method + ' ' + got.length + ' [' + codes.join(',') + ']');
                done();
            };
            x.open(method, URL + '/echo');
            if (kind === 'none') x.send(); else x.send(bodies[kind]);
            if (!started) { log('not sent'); done(); }
        });
    });
});
)JS");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    auto lines = byCase(run);
    const std::map<std::string, std::string> sent = {
        {"string", "3 [97,98,99]"}, {"typed", "4 [1,2,3,4]"}, {"buffer", "2 [5,6]"}};
    for (const std::string method : {"get", "GET", "Get", "patch", "post", "POST", "Post", "put"}) {
        // Spelling counts: post, POST and put carry a body, while patch, Post and Get go out as
        // GET with the body dropped. So post/typed expects "POST 4 [1,2,3,4]", but Post/typed
        // expects "GET 0 []".
        const bool withBody = method == "post" || method == "POST" || method == "put";
        const std::string wire = method == "post" || method == "POST" ? "POST" : method == "put" ? "PUT" : "GET";
        for (const std::string kind : {"none", "string", "typed", "buffer", "number", "object"}) {
            std::string expected = wire + " 0 []";
            // Checked first because these bodies are refused for each method, even where a body
            // would be dropped anyway.
            if (kind == "number" || kind == "object") {
                expected = "not sent";
            } else if (withBody && sent.count(kind)) {
                expected = wire + " " + sent.at(kind);
            }
            EXPECT_EQ(lines[method + "/" + kind], Lines{expected}) << method << " " << kind;
        }
    }
    // One refused number and one refused object for each of the eight methods; the general failure
    // line comes with both, which makes 16.
    EXPECT_EQ(countOf(run.err, "): args[0] type: number isn't supported!\n"), 8u) << run.err;
    EXPECT_EQ(countOf(run.err, "): args[0] isn't a typed array or an array buffer\n"), 8u) << run.err;
    EXPECT_EQ(countOf(run.err, "[ERROR] Failed to invoke XMLHttpRequest_send, location: "), 16u) << run.err;
}

TEST_F(XhrHostTest, HeadersBothWays) {
    const HostRun run = runGame(R"JS(
test('request', function (done) {
    var x = new XMLHttpRequest();
    x.onloadend = function () {
        JSON.parse(x.responseText).headers.forEach(function (h) {
            if (h[0].indexOf('X-') === 0) log(h[0] + '=' + h[1]);
        });
        done();
    };
    x.open('GET', URL + '/echo');
    x.setRequestHeader('X-Twice', 'one');
    x.setRequestHeader('X-Twice', 'two');
    x.setRequestHeader('X-Number', 5);
    x.send();
});
test('response', function (done) {
    var x = new XMLHttpRequest();
    x.onloadend = function () {
        log(x.getResponseHeader('X-MIXED') + '|' + x.getResponseHeader('x-repeat') + '|' +
            x.getResponseHeader('absent') + '|' + x.__mimeType);
        log(x.getAllResponseHeaders().split('\n').filter(function (l) { return l.indexOf('x-') === 0; }).sort().join(';'));
        x.overrideMimeType('text/x-mine');
        x.overrideMimeType(7);
        log(x.__mimeType);
        done();
    };
    x.open('GET', URL + '/redirect?to=/headers');
    x.send();
});
test('counts', function (done) {
    var x = new XMLHttpRequest();
    x.setRequestHeader('X-Only');
    x.getResponseHeader();
    done();
});
)JS");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    auto lines = byCase(run);
    Lines request = lines["request"];
    std::sort(request.begin(), request.end());
    EXPECT_EQ(request, (Lines{"X-Number=5", "X-Twice=one,two"}));
    // Names are looked up without regard to case, and an absent header reads as an empty string,
    // which leaves two bars side by side. getAllResponseHeaders gives the names in lower case.
    // overrideMimeType(7) has no effect, so the type set before it stays.
    EXPECT_EQ(lines["response"],
              (Lines{"one, two|a, b||text/plain", "x-mixed: one, two;x-repeat: a, b", "text/x-mine"}));
    EXPECT_NE(run.err.find("): wrong number of arguments: 1, was expecting >=2\n[ERROR] Failed to invoke "
                           "XMLHttpRequest_setRequestHeader"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("): wrong number of arguments: 0, was expecting > 0\n[ERROR] Failed to invoke "
                           "XMLHttpRequest_getResonpseHeader"),
              std::string::npos)
        << run.err;
}

TEST_F(XhrHostTest, ResponseTypesAndAccessors) {
    // In the timeout case the getter gives back 2000 more than was set: 5000 reads as 7000 and 10
    // as 2010. 'soon' is refused and leaves the value alone.
    const HostRun run = runGame(R"JS(
test('arraybuffer', function (done) {
    var x = new XMLHttpRequest();
    x.responseType = 'arraybuffer';
    x.onloadstart = function () { log('before ' + x.response); };
    x.onloadend = function () {
        log(x.responseType + ' ' + (x.response instanceof ArrayBuffer) + ' ' +
            Array.prototype.join.call(new Uint8Array(x.response)) + " '" + x.responseText + "'");
        done();
    };
    x.open('GET', URL + '/bytes/5');
    x.send();
});
test('json', function (done) {
    var x = new XMLHttpRequest();
    x.responseType = 'json';
    x.onloadend = function () { log(JSON.stringify(x.response)); done(); };
    x.open('GET', URL + '/json');
    x.send();
});
test('badjson', function (done) {
    var x = new XMLHttpRequest();
    x.responseType = 'json';
    x.onloadend = function () { log(x.response + ' ' + x.responseText); done(); };
    x.open('GET', URL + '/status/404');
    x.send();
});
test('text', function (done) {
    var x = new XMLHttpRequest();
    log("'" + x.response + "' " + x.responseXML + ' ' + x.responseType);
    x.responseType = 'blob';
    log(x.responseType);
    x.responseType = 'document';
    log(x.responseType);
    x.onloadend = function () { log(x.response); done(); };
    x.open('GET', URL + '/json');
    x.send();
});
test('timeout', function (done) {
    var x = new XMLHttpRequest();
    log(x.timeout);
    x.timeout = 5000;
    log(x.timeout);
    x.timeout = 'soon';
    log(x.timeout);
    x.timeout = 10;
    log(x.timeout);
    log(x.withCredentials);
    done();
});
test('native', function (done) {
    log(XMLHttpRequest.prototype.open.call({}, 'GET', URL));
    log(typeof XMLHttpRequest.DONE + ' ' + typeof XMLHttpRequest.prototype.UNSENT);
    done();
});
)JS");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    auto lines = byCase(run);
    // response is null until the load is done. With arraybuffer as the type, responseText stays
    // empty.
    EXPECT_EQ(lines["arraybuffer"], (Lines{"before null", "arraybuffer true 0,1,2,3,4 ''"}));
    EXPECT_EQ(lines["json"], (Lines{"{\"a\":1,\"b\":[true,\"x\"]}"}));
    // A body that isn't JSON makes response null, and the raw text can still be read.
    EXPECT_EQ(lines["badjson"], (Lines{"null status body"}));
    // blob is refused and leaves the type at text. document replaces it, but then both the type
    // and the response read as undefined.
    EXPECT_EQ(lines["text"], (Lines{"'' null text", "text", "undefined", "undefined"}));
    // The last line follows the getter's message, which has no line feed.
    EXPECT_EQ(lines["timeout"], (Lines{"10000", "7000", "7000", "2010"}));
    // Called on a plain object, open() reports an error and returns undefined. DONE is absent from
    // the constructor and UNSENT from the prototype, so scripts have to compare readyState with
    // numbers.
    EXPECT_EQ(lines["native"], (Lines{"undefined", "undefined undefined"}));
    EXPECT_NE(run.out.find("XMLHttpRequest.withCredentials isn't implemented on JSB!JS: X timeout undefined"),
              std::string::npos)
        << run.out;
    // Neighbouring literals are joined by the compiler, so only the commas separate the reports;
    // leaving one out would merge two of them into a text that isn't printed.
    for (const char* report : {
             "Function: XMLHttpRequest_setResponseType\nThe response type isn't supported![ERROR] Failed to invoke "
             "XMLHttpRequest_setResponseType",
             "Function: XMLHttpRequest_getResponse\nInvalid response type[ERROR] Failed to invoke "
             "XMLHttpRequest_getResponse",
             "Function: XMLHttpRequest_setTimeout\nargs[0] isn't a number[ERROR] Failed to invoke "
             "XMLHttpRequest_setTimeout",
             "The timeout value (10 ms) is too small, please note that timeout unit is milliseconds!",
             "Function: XMLHttpRequest_open\nXMLHttpRequest_open : Invalid Native Object[ERROR] Failed to invoke "
             "XMLHttpRequest_open",
         })
        EXPECT_NE(run.err.find(report), std::string::npos) << report << "\n" << run.err;
}

// The object stays alive while its load runs, even with no script reference.
TEST_F(XhrHostTest, LoadKeepsAnUnreferencedObjectAlive) {
    // In resent, sends is 1 at the first loadend, so the object is sent again without a new
    // open(), and a collection follows while that load runs; at the second loadend it is 2 and the
    // case ends. In subclass, _ctor on the prototype acts as a constructor hook: only y, made
    // while it is a function, triggers it. The value 5 is ignored, as is the string set as onload.
    const HostRun run = runGame(R"JS(
test('dropped', function (done) {
    (function () {
        var x = new XMLHttpRequest();
        x.onload = function () { log('load ' + this.status); };
        x.onloadend = function () { log('loadend'); later(2, function () { __jsb_gc__(); later(2, done); }); };
        x.open('GET', URL + '/delay/300');
        x.send();
    })();
    __jsb_gc__();
    log('collected before');
});
// Sent again from its own onloadend: the second load keeps it too.
test('resent', function (done) {
    (function () {
        var x = new XMLHttpRequest();
        var sends = 1;
        x.onload = function () { log('load ' + this.status); };
        x.onloadend = function () {
            log('loadend ' + sends);
            if (sends++ > 1) return later(2, done);
            x.send();
            later(1, __jsb_gc__);
        };
        x.open('GET', URL + '/delay/300');
        x.send();
    })();
});
test('subclass', function (done) {
    function Sub() { XMLHttpRequest.apply(this, arguments); }
    var x = new XMLHttpRequest('a', 2);
    XMLHttpRequest.prototype._ctor = function (a, b) { log('ctor ' + a + ' ' + b); };
    var y = new XMLHttpRequest('b', 3);
    delete XMLHttpRequest.prototype._ctor;
    XMLHttpRequest.prototype._ctor = 5;
    var z = new XMLHttpRequest();
    delete XMLHttpRequest.prototype._ctor;
    x.onload = 'not a function';
    x.onloadend = function () { log('loadend ' + x.status); done(); };
    x.open('GET', URL + '/json');
    x.send();
});
)JS");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    auto lines = byCase(run);
    EXPECT_EQ(lines["dropped"], (Lines{"collected before", "load 200", "loadend"}));
    EXPECT_EQ(lines["resent"], (Lines{"load 200", "loadend 1", "load 200", "loadend 2"}));
    EXPECT_EQ(lines["subclass"], (Lines{"ctor b 3", "loadend 200"}));
    // Collected after its loadend, in the dropped case.
    const size_t loadend = run.out.find("JS: X dropped loadend");
    // Has to hold before the searches below: starting at npos, find() would find nothing and
    // rfind() would search the whole output.
    ASSERT_NE(loadend, std::string::npos);
    EXPECT_NE(run.out.find("XMLHttpRequest_finalize, ", loadend), std::string::npos) << run.out;
    // rfind looks backwards from the loadend line, so no object may have been finalized up to
    // there. This depends on dropped being the first case: objects of a case before it could be
    // collected earlier.
    EXPECT_EQ(run.out.rfind("XMLHttpRequest_finalize, ", loadend), std::string::npos) << run.out;
}

TEST_F(XhrHostTest, CloseWithATransferHeldExitsCleanly) {
    // later() gets the global close function, so the game ends while the server still holds the
    // answer, and done() is not called.
    const HostRun run = runGame(R"JS(
test('close', function (done) {
    var x = new XMLHttpRequest();
    watch(x);
    x.open('GET', URL + '/hold/close');
    x.send();
    later(5, close);
});
)JS");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(byCase(run)["close"], (Lines{"readystatechange1", "loadstart"}));
    // Sent after the host has ended, so that the server, which other tests share, doesn't go on
    // holding the request.
    testsupport::httpGet(server().url("/release/close"));
}

// Every start sends and restarts two ticks later: answers of a cleaned-up
// engine's requests must reach nothing of the next one. Each start has its
// own id; an event may carry only the id of the start it happens in.
TEST_F(XhrHostTest, RestartWithRequestsInFlight) {
    GameFolder game;
    game.write("jsb-adapter/jsb-builtin.js", "var ticks = 0; globalThis.gameTick = function () {"
                                             " if (++ticks === 2) __restartVM(); };");
    // The time-out of 60 ms and the answer after 150 ms are meant to fall due after the restart,
    // so requests of earlier starts still have events coming while later starts run.
    game.write("main.js", "var id = String(Math.random()).slice(2);\n"
                          "console.log('X start ' + id);\n"
                          "var x = new XMLHttpRequest();\n"
                          "['onloadstart', 'onload', 'onloadend', 'onerror', 'ontimeout'].forEach(function (n) {\n"
                          "  x[n] = function () { console.log('X ' + n + ' ' + id); }; });\n"
                          "x.timeout = 60;\n"
                          "x.open('GET', '" +
                              server().url("/delay/150") + "');\nx.send();\n");
    const HostRun run = runHost({"--frames", "90"}, game);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    StartsSeen seen = eventsByStart(run);
    EXPECT_EQ(seen.strays, std::vector<std::string>{}) << run.out;
    EXPECT_GE(seen.starts, 10u);
    // send() raises loadstart at once, so even a start that is soon cut short has exactly one.
    EXPECT_EQ(seen.events["onloadstart"], seen.starts);
}

// The first start leaves a request and a web-view load streaming endless
// bodies and restarts; the second start sees the server lose both clients.
TEST_F(XhrHostTest, ARestartStopsTheTransfersOfTheStartBefore) {
    GameFolder game;
    game.write("jsb-adapter/jsb-builtin.js", "");
    // The script can't remember across a restart which start it is in, so it asks the server:
    // "none" means the stream hasn't been requested yet, and this start opens both. The names
    // restart-xhr and restart-web must therefore be unused on the server before. waitFor() asks
    // for both states until they agree. The first start waits for "running", so that the restart
    // meets live transfers.
    game.write("main.js", "var URL = '" + server().url("") + R"JS(';
function get(path, then) {
    var x = new XMLHttpRequest();
    x.onload = function () { then(x.responseText); };
    x.open('GET', URL + path);
    x.send();
}
// Asks until the state of both streams is `state`, then calls then().
function waitFor(state, then) {
    get('/stream/restart-xhr', function (a) {
        get('/stream/restart-web', function (b) {
            if (a === state && b === state) then(); else waitFor(state, then);
        });
    });
}
get('/stream/restart-xhr', function (state) {
    if (state === 'none') {
        var x = new XMLHttpRequest();
        x.open('GET', URL + '/endless/restart-xhr');
        x.send();
        new jsb.WebView().loadURL(URL + '/endless/restart-web');
        waitFor('running', function () { console.log('X restart'); __restartVM(); });
    } else {
        console.log('X next start');
        waitFor('hung up', function () { console.log('X hung up'); close(); });
    }
});
)JS");
    const HostRun run = runHost({"--frames", "6000"}, game);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(linesWithPrefix(run.out, "JS: X "), (Lines{"restart", "next start", "hung up"})) << run.out;
}

TEST_F(XhrHostTest, CaBundleOptionDecidesHttpsTrust) {
    const std::string main = R"JS(
test('secure', function (done) {
    var x = new XMLHttpRequest();
    x.onload = function () { log('load ' + x.status); };
    x.onerror = function () { log('error'); };
    x.onloadend = done;
    x.open('GET', SECURE + '/json');
    x.send();
});
)JS";
    const std::string secure = "var SECURE = '" + server().secureUrl("") + "';\n";
    const HostRun trusted = runGame(secure + main, {"--ca-bundle", server().certificate("ca.pem")});
    EXPECT_EQ(byCase(trusted)["secure"], Lines{"load 200"}) << trusted.out << trusted.err;
    // The same script without the option: the test certificate is no longer vouched for, so
    // onerror runs. This shows that the first run succeeded because of the bundle and not because
    // certificates go unchecked.
    const HostRun system = runGame(secure + main);
    EXPECT_EQ(byCase(system)["secure"], Lines{"error"}) << system.out;
    EXPECT_NE(system.out.find("Response failed, error buffer: SSL certificate problem"), std::string::npos)
        << system.out;

    GameFolder game;
    // An empty path and a path to no file both end the host with status 2 and a message that names
    // the option. The folder holds no scripts, as none is needed for that.
    for (const auto& bad :
         std::vector<std::vector<std::string>>{{"--ca-bundle", ""}, {"--ca-bundle", "/nonexistent.pem"}}) {
        const HostRun run = runHost(bad, game);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find("game-host: --ca-bundle"), std::string::npos) << run.err;
    }
}

} // namespace
