// The web view as scripts use it: games run by the host inside the test
// process, with events files for what the page does on its own, and a probe
// that looks at the pages above the GL view at every frame.

#include "app/HostMain.h"
#include "app/ModuleRegistration.h"
#include "engine/foundation/MainThread.h"
#include "engine/foundation/Scheduler.h"
#include "engine/host/Application.h"
#include "engine/platform/loop/EventSource.h"
#include "engine/platform/media/OverlayView.h"
#include "engine/widgets/WebPage.h"
#include "tests/support/HostProcess.h"
#include "tests/support/TestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using engine::WebPage;

namespace {

// Every callback of a watched view is one "wv" line: the view's name, the
// frame, the event and the URL. this and the first argument must be the
// view itself. The game ends itself with done().
const char kAdapter[] = R"JS(
jsb.registerNativeRef = function (owner, target) { (owner.__refs || (owner.__refs = [])).push(target); };
jsb.unregisterNativeRef = function () {};
var frame = 0;
globalThis.settled = 0;
globalThis.gameTick = function () { frame++; if (globalThis.onTick) globalThis.onTick(frame); };
globalThis.say = function (text) { console.log('wv ' + text); };
globalThis.done = function () { say('done'); close(); };
globalThis.watch = function (name, view, decide) {
    function same(v, self) { return v === view && self === view ? '' : ' (not the view)'; }
    view.setOnShouldStartLoading(function (v, url) {
        say(name + ' start ' + url + same(v, this));
        return decide ? decide(url) : true;
    });
    view.setOnDidFinishLoading(function (v, url) { settled++; say(name + ' finish ' + url + same(v, this)); });
    view.setOnDidFailLoading(function (v, url) { settled++; say(name + ' fail ' + url + same(v, this)); });
    view.setOnJSCallback(function (v, url) { say(name + ' js ' + url + same(v, this)); });
};
)JS";

// What the probe saw of page 0 at one frame.
struct PageState {
    bool exists = false;
    bool onGLView = false;
    bool hidden = false;
    engine::platform::OverlayRect frame;
    int frameChanges = 0;
};

// The probe restarts the scripts once at this probe frame (0: never).
size_t restartAtFrame = 0;

struct GameRun {
    int status = -1;
    std::string out;
    std::string err;
    std::vector<std::string> lines; // "wv " lines, prefix removed
    std::vector<PageState> frames;  // page 0, one entry a frame
};

GameRun runGame(const GameFolder& game, const std::string& mainJs, const std::string& events = "",
                std::vector<std::string> options = {}, const char* frames = "600") {
    game.write("jsb-adapter/jsb-builtin.js", kAdapter);
    game.write("main.js", mainJs);
    game.write("page.html", "<p>page</p>");
    game.write("two words.html", "<p>two</p>");
    game.write("sub/inner.html", "<p>inner</p>");
    std::vector<std::string> args = {"game-host", "--fast", "--frames", frames};
    args.insert(args.end(), options.begin(), options.end());
    if (!events.empty()) {
        game.write("events.txt", events);
        args.insert(args.end(), {"--events", game.file("events.txt")});
    }
    args.insert(args.end(), {"--writable", game.writable(), game.path()});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    GameRun run;
    int target = 0;
    jsb_set_module_registration_observer([&](const char* name) {
        if (std::string(name) != "register_all_webview") return;
        engine::MainThread::scheduler()->schedule(
            [&](float) {
                PageState state;
                if (auto page = WebPage::pageNumber(0)) {
                    state.exists = true;
                    auto root = engine::platform::OverlayView::glViewOverlays();
                    state.onGLView = root && page->superview() == root.get();
                    state.hidden = page->isHidden();
                    state.frame = page->frame();
                    state.frameChanges = page->frameChanges();
                }
                run.frames.push_back(state);
                if (restartAtFrame != 0 && run.frames.size() == restartAtFrame) {
                    restartAtFrame = 0;
                    engine::Application::getInstance()->restart();
                }
            },
            &target, 0.0f, false, "webview-probe");
    });
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    run.status = runGameHost(static_cast<int>(args.size()), argv.data());
    run.err = testing::internal::GetCapturedStderr();
    run.out = testing::internal::GetCapturedStdout();
    jsb_set_module_registration_observer(nullptr);
    run.lines = linesWithPrefix(run.out, "JS: wv ");
    return run;
}

std::string fileURL(const GameFolder& game, const std::string& name) {
    return engine::weburl::fileURLWithPath(game.file(name));
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
}

// The lines of one view, its name removed.
std::vector<std::string> linesOf(const GameRun& run, const std::string& name) {
    return linesWithPrefix(joined(run.lines), name + " ");
}

testsupport::HttpTestServer& server() {
    auto& s = testsupport::HttpTestServer::shared();
    EXPECT_TRUE(s.ready()) << s.failure();
    return s;
}

// ---- The navigation rule: one view a case, all in one game.
TEST(WebViewNavigationRule, DecisionsByCase) {
    GameFolder game;
    const std::string page = fileURL(game, "page.html");
    const std::string spaced = fileURL(game, "two words.html"); // "two%20words.html"
    struct Case {
        const char* name;
        const char* setup; // script run on the view `v` before its load
        std::string url;   // what is loaded
        std::vector<std::string> expected;
    } cases[] = {
        // The interface scheme: the callback alone, decoded, the navigation cancelled.
        {"scheme",
         "v.setJavascriptInterfaceScheme('game'); watch('scheme', v);",
         "game://buy?item=a%20b",
         {"js game://buy?item=a b"}},
        // Text that does not decode reaches the interface callback as it stands.
        {"rawscheme",
         "v.setJavascriptInterfaceScheme('game'); watch('rawscheme', v);",
         "game://x%FF",
         {"js game://x%FF"}},
        // A scheme given with its colon never matches: an ordinary navigation
        // to a scheme nothing loads.
        {"colon",
         "v.setJavascriptInterfaceScheme('game:'); watch('colon', v);",
         "game://x",
         {"start game://x", "fail game://x"}},
        // Schemes compare exactly.
        {"case",
         "v.setJavascriptInterfaceScheme('Game'); watch('case', v);",
         "game://x",
         {"start game://x", "fail game://x"}},
        {"unset", "watch('unset', v);", "game://x", {"start game://x", "fail game://x"}},
        // The decision gets decoded text; the finish the URL as the page holds it.
        {"decoded",
         "watch('decoded', v);",
         spaced,
         {"start file://" + game.file("two words.html"), "finish " + spaced}},
        {"allow", "watch('allow', v, function () { return true; });", page, {"start " + page, "finish " + page}},
        {"refuse", "watch('refuse', v, function () { return false; });", page, {"start " + page}},
        {"undefined", "watch('undefined', v, function () {});", page, {"start " + page}},
        {"zero", "watch('zero', v, function () { return 0.5; });", page, {"start " + page}},
        {"text", "watch('text', v, function () { return 'yes'; });", page, {"start " + page, "finish " + page}},
        {"throws", "watch('throws', v, function () { throw new Error('no'); });", page, {"start " + page}},
        // Cleared: every navigation is allowed and nothing is asked.
        {"cleared",
         "watch('cleared', v, function () { return false; }); v.setOnShouldStartLoading(null);",
         page,
         {"finish " + page}},
        {"noscheme", "watch('noscheme', v);", "just-words", {"start just-words", "fail just-words"}},
        // Undecodable text skips the decision and is allowed.
        {"undecodable", "watch('undecodable', v);", "game://x%FF", {"fail game://x%FF"}},
        // Open cases: nothing starts.
        {"empty", "watch('empty', v);", "", {}},
        {"unparsable", "watch('unparsable', v);", "has space", {}},
    };
    std::string main = "var views = [];\n";
    for (const Case& c : cases) {
        main += "(function () { var v = new jsb.WebView(); views.push(v); " + std::string(c.setup) + " v.loadURL('" +
                c.url + "'); })();\n";
    }
    main += "globalThis.onTick = function (f) { if (f === 40) done(); };\n";
    const GameRun run = runGame(game, main);
    EXPECT_EQ(run.status, 0) << run.err;
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const std::string& l : linesOf(run, c.name)) got.push_back(l);
        EXPECT_EQ(got, c.expected) << c.name << "\n" << joined(run.lines);
    }
    // The throwing decision was reported.
    EXPECT_NE(run.err.find("Error: no"), std::string::npos) << run.err;
}

// ---- Loads: finish against fail by kind.
TEST(WebViewLoads, FinishOrFailByKind) {
    auto& http = server();
    GameFolder game;
    const std::string status404 = http.url("/status/404");
    const std::string json = http.url("/json");
    const std::string drop = http.url("/drop");
    struct Case {
        const char* name;
        std::string call;
        std::vector<std::string> expected;
    } cases[] = {
        {"file",
         "loadFile('page.html')",
         {"start " + fileURL(game, "page.html"), "finish " + fileURL(game, "page.html")}},
        {"missingfile", "loadFile('nothing.html')", {}},
        {"missingurl",
         "loadURL('" + fileURL(game, "nothing.html") + "')",
         {"start " + fileURL(game, "nothing.html"), "fail " + fileURL(game, "nothing.html")}},
        {"http", "loadURL('" + json + "')", {"start " + json, "finish " + json}},
        {"status", "loadURL('" + status404 + "')", {"start " + status404, "finish " + status404}},
        {"transport", "loadURL('" + drop + "')", {"start " + drop, "fail " + drop}},
        {"html",
         "loadHTMLString('<p>x</p>')",
         {"start " + engine::weburl::fileURLWithPath(game.path() + "/"),
          "finish " + engine::weburl::fileURLWithPath(game.path() + "/")}},
        {"htmlbase",
         "loadHTMLString('<p>x</p>', 'sub')",
         {"start " + fileURL(game, "sub"), "finish " + fileURL(game, "sub")}},
        {"data",
         "loadHTMLString(''); v.loadData(new Uint8Array([104, 105]), 'text/plain', 'UTF-8', 'sub')",
         {"start " + fileURL(game, "sub"), "finish " + fileURL(game, "sub")}},
    };
    std::string main = "var pending = 0; var views = [];\n";
    for (const auto& c : cases) {
        main += "(function () { var v = new jsb.WebView(); views.push(v); watch('" + std::string(c.name) + "', v); v." +
                c.call + "; })();\n";
    }
    // Network answers take their time: wait for every finish or failure.
    main += "var until = Date.now() + 30000;\n"
            "globalThis.onTick = function () { if (settled === 8 || Date.now() > until) done(); };\n";
    const GameRun run = runGame(game, main, "", {}, "10000000");
    EXPECT_EQ(run.status, 0) << run.err;
    for (const auto& c : cases) {
        EXPECT_EQ(linesOf(run, c.name), c.expected) << c.name << "\n" << joined(run.lines);
    }
}

// ---- History, getters and lazy creation on one view.
TEST(WebViewHistory, BackForwardAndGetters) {
    GameFolder game;
    const std::string page = fileURL(game, "page.html");
    const std::string inner = fileURL(game, "sub/inner.html");
    const GameRun run = runGame(game, R"JS(
var v = new jsb.WebView();
function state(what) { say(what + ' back=' + v.canGoBack() + ' forward=' + v.canGoForward()); }
// Before any page: nothing to do, no page made.
state('fresh');
v.setVisible(false); v.setBounces(false); v.reload(); v.goBack(); v.stopLoading(); v.setScalesPageToFit(true);
v.loadData(new Uint8Array([1]), 'text/plain', 'UTF-8', '');
say('getters ' + [v.getOnShouldStartLoading(), v.getOnDidFinishLoading(), v.getOnDidFailLoading(),
                  v.getOnJSCallback()].join(',') + ' ' + typeof v.getOnJSCallback());
var steps = [
    function () { v.loadFile('page.html'); },
    function () { state('one'); v.loadFile('sub/inner.html'); },
    function () { state('two'); v.goBack(); },
    function () { state('back'); v.goForward(); },
    function () { state('forward'); v.reload(); },
    function () { state('reloaded'); done(); },
];
watch('v', v);
v.setOnDidFinishLoading(function (view, url) { say('finish ' + url); steps.shift()(); });
globalThis.onTick = function (f) { if (f === 5) steps.shift()(); };
)JS");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> expected = {
        "fresh back=false forward=false",
        "getters ,,, undefined",
        "v start " + page,
        "finish " + page,
        "one back=false forward=false",
        "v start " + inner,
        "finish " + inner,
        "two back=true forward=false",
        "v start " + page,
        "finish " + page,
        "back back=false forward=true",
        "v start " + inner,
        "finish " + inner,
        "forward back=true forward=false",
        "v start " + inner,
        "finish " + inner,
        "reloaded back=true forward=false",
        "done",
    };
    EXPECT_EQ(run.lines, expected) << run.out;
    // No page before the first load (frame 5); the page made then is shown,
    // on the GL view, though setVisible(false) came before it.
    ASSERT_GT(run.frames.size(), 8u);
    EXPECT_FALSE(run.frames[2].exists);
    EXPECT_TRUE(run.frames[7].exists);
    EXPECT_TRUE(run.frames[7].onGLView);
    EXPECT_FALSE(run.frames[7].hidden);
}

// ---- Frames in pixels become points; an unchanged frame is not set again.
TEST(WebViewFrame, PixelsToPointsAtScaleThree) {
    GameFolder game;
    const GameRun run = runGame(game, R"JS(
var v = new jsb.WebView();
jsb.onTouchStart = function (touches) { say('touch ' + touches.length + ' at ' + frame); };
globalThis.onTick = function (f) {
    if (f === 2) v.setFrame(30, 60, 300, 600);
    if (f === 4) v.setFrame(30, 60, 300, 600);
    if (f === 6) v.setVisible(false);
    if (f === 8) v.setBackgroundTransparent(true);
    if (f === 14) done();
};
)JS",
                                // Points: a finger on the page, then one beside it, then one on
                                // the hidden page.
                                "4 touch-begin 1 50 50\n4 touch-end 1 50 50\n"
                                "5 touch-begin 2 200 50\n5 touch-end 2 200 50\n"
                                "12 touch-begin 3 50 50\n12 touch-end 3 50 50\n",
                                {"--scale", "3"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The page takes the touches that begin on it while it is shown.
    EXPECT_EQ(run.lines, (std::vector<std::string>{"touch 1 at 5", "touch 1 at 12", "done"})) << run.out;
    ASSERT_GE(run.frames.size(), 12u);
    EXPECT_FALSE(run.frames[0].exists);
    const PageState& shown = run.frames[4];
    EXPECT_TRUE(shown.exists);
    EXPECT_TRUE(shown.onGLView);
    EXPECT_FLOAT_EQ(shown.frame.x, 10);
    EXPECT_FLOAT_EQ(shown.frame.y, 20);
    EXPECT_FLOAT_EQ(shown.frame.width, 100);
    EXPECT_FLOAT_EQ(shown.frame.height, 200);
    EXPECT_FALSE(shown.hidden);
    EXPECT_EQ(run.frames[7].frameChanges, 1);
    EXPECT_TRUE(run.frames[10].hidden);
    auto page = WebPage::pageNumber(0);
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->isOpaque());
    EXPECT_TRUE(page->hasClearBackground());
}

// ---- The page's alert holds its later actions until it is answered.
TEST(WebViewAlert, PageWaitsForOk) {
    GameFolder game;
    const std::string page = fileURL(game, "page.html");
    const std::string inner = fileURL(game, "sub/inner.html");
    const GameRun run = runGame(game, R"JS(
var a = new jsb.WebView(), b = new jsb.WebView();
function log(name) {
    return function (view, url) { say(name + ' ' + frame + ' ' + url); return true; };
}
a.setOnShouldStartLoading(log('a'));
b.setOnShouldStartLoading(log('b'));
a.setJavascriptInterfaceScheme('game');
a.setOnJSCallback(function (view, url) { say('js ' + frame + ' ' + url); });
a.loadURL('about:blank');
b.loadURL('about:blank');
globalThis.onTick = function (f) { if (f === 60) done(); };
)JS",
                                "5 web-alert 0 Hello  there\n"
                                "6 web-navigate 0 " +
                                    page +
                                    "\n"
                                    // The second page's alert is refused while the first shows: it
                                    // goes on at once.
                                    "7 web-alert 1 second\n"
                                    "8 web-navigate 1 " +
                                    inner +
                                    "\n"
                                    "30 alert-tap 0\n"
                                    "40 web-navigate 7 " +
                                    page +
                                    "\n"
                                    "45 web-navigate 0 game://pay?sum=1%202\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Presented alert \"Hello  there\" \"\": 0 \"Ok\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("web-navigate: no web view 7"), std::string::npos) << run.out;
    std::vector<std::string> got;
    for (const auto& l : run.lines) got.push_back(l);
    ASSERT_EQ(got.size(), 6u) << run.out;
    EXPECT_EQ(got[0].substr(0, 4), "a 1 ");
    EXPECT_EQ(got[1].substr(0, 4), "b 1 ");
    // b's link went at once (frame 8 or the next), a's after the tap at 30.
    const int bFrame = std::stoi(got[2].substr(2));
    EXPECT_EQ(got[2].substr(0, 2), "b ");
    EXPECT_LT(bFrame, 12) << got[2];
    EXPECT_EQ(got[3].substr(0, 2), "a ");
    EXPECT_GE(std::stoi(got[3].substr(2)), 30) << got[3];
    EXPECT_NE(got[3].find(page), std::string::npos);
    // The page's call through the interface scheme: decoded, nothing else.
    EXPECT_EQ(got[4].substr(0, 3), "js ");
    EXPECT_EQ(got[4].substr(got[4].find(' ', 3) + 1), "game://pay?sum=1 2");
    EXPECT_EQ(got[5], "done");
}

// ---- Binding errors and destroy.
TEST(WebViewBinding, ErrorsAndDestroy) {
    GameFolder game;
    const GameRun run = runGame(game, R"JS(
var v = new jsb.WebView();
v.loadData('not bytes', 'text/plain', 'UTF-8', '');
v.loadData(new Uint8Array(1), 'text/plain', 'UTF-8');
v.loadHTMLString('a', 'b', 'c');
v.setFrame(1, 2, NaN, 4);
v.setFrame(1, 2, '3', 4);
v.setOnDidFinishLoading();
v.loadURL('about:blank');
say('created ' + (jsb.WebView.create() instanceof jsb.WebView));
// Gone with a load in flight: nothing is called afterwards.
var w = new jsb.WebView();
watch('w', w);
w.loadURL('about:blank');
w.destroy();
// Destroyed from inside its own callbacks.
var x = new jsb.WebView();
x.setOnShouldStartLoading(function (view) { say('x start'); view.destroy(); return true; });
x.setOnDidFinishLoading(function () { say('x finish'); });
x.loadURL('about:blank');
var y = new jsb.WebView();
y.setOnDidFinishLoading(function (view) { say('y finish'); view.destroy(); view.destroy(); });
y.loadURL('about:blank');
globalThis.onTick = function (f) {
    if (f === 5) {
        v.destroy();
        v.destroy();
        v.loadURL('about:blank');
        say('after ' + v.canGoBack());
    }
    if (f === 10) done();
};
)JS");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Convert parameter to Data failed!"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("js_webview_WebView_loadData : Error processing arguments"), std::string::npos);
    EXPECT_NE(run.err.find("wrong number of arguments: 3, was expecting 4"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("wrong number of arguments: 3, was expecting 2"), std::string::npos) << run.err;
    EXPECT_EQ(countOf(run.err, "js_webview_WebView_setFrame : Error processing arguments"), 2u) << run.err;
    EXPECT_NE(run.err.find("wrong number of arguments: 0, was expecting 1"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("js_webview_WebView_loadURL : Invalid Native Object"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("js_webview_WebView_canGoBack : Invalid Native Object"), std::string::npos) << run.err;
    EXPECT_EQ(run.lines, (std::vector<std::string>{"created true", "x start", "y finish", "after undefined", "done"}))
        << run.out;
    // The page was on the GL view and went with the web view.
    ASSERT_GT(run.frames.size(), 8u);
    EXPECT_TRUE(run.frames[3].onGLView);
    EXPECT_FALSE(run.frames[8].exists);
}

// ---- A web view whose script object goes without destroy keeps its page
// and, navigated, calls nothing; the same after a restart of the scripts.
TEST(WebViewLifetime, CollectedOrRestartedViewCallsNothing) {
    const std::vector<std::string> loaded = {"v start about:blank", "v finish about:blank"};
    struct Case {
        const char* name;
        const char* drop; // script run at frame 10
        bool restart;     // the scripts restart at frame 10
        int loads;        // views made (one each start)
    } cases[] = {
        {"collected", "views = null; __jsb_gc__(); __jsb_gc__();", false, 1},
        {"restarted", "", true, 2},
    };
    for (const Case& c : cases) {
        GameFolder game;
        const std::string page = fileURL(game, "page.html");
        restartAtFrame = c.restart ? 10 : 0;
        const GameRun run = runGame(game, std::string(R"JS(
var views = null;
(function () {
    var v = new jsb.WebView();
    watch('v', v);
    v.loadURL('about:blank');
    views = [v];
})();
globalThis.onTick = function (f) {
    if (f === 10) { )JS") + c.drop + R"JS( }
    if (f === 40) done();
};
)JS",
                                    "20 web-navigate 0 " + page + "\n30 web-alert 0 still\n35 alert-tap 0\n");
        restartAtFrame = 0;
        std::vector<std::string> expected;
        for (int i = 0; i < c.loads; ++i) expected.insert(expected.end(), loaded.begin(), loaded.end());
        expected.push_back("done");
        EXPECT_EQ(run.status, 0) << c.name << run.err;
        EXPECT_EQ(run.lines, expected) << c.name << run.out;
        // The page stayed and took the navigation.
        auto kept = WebPage::pageNumber(0);
        ASSERT_TRUE(kept) << c.name;
        EXPECT_EQ(kept->url(), page) << c.name;
        EXPECT_TRUE(run.frames.back().onGLView) << c.name;
    }
}

// ---- Page script text is recorded and dropped; the constructor takes any
// arguments and hands them to "_ctor".
TEST(WebViewScript, EvaluateIsRecordedAndCreatesThePage) {
    GameFolder game;
    const GameRun run = runGame(game, R"JS(
jsb.WebView.prototype._ctor = function (a, b) { say('ctor ' + a + ' ' + b + ' ' + (this instanceof jsb.WebView)); };
var v = new jsb.WebView(1, 'two');
v.evaluateJS('document.title = "x"');
v.evaluateJS(42);
globalThis.onTick = function (f) { if (f === 3) done(); };
)JS");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.lines, (std::vector<std::string>{"ctor 1 two true", "done"})) << run.out;
    auto page = WebPage::pageNumber(0);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->evaluatedScripts(), (std::vector<std::string>{"document.title = \"x\"", "42"}));
    EXPECT_TRUE(page->url().empty());
}

// ---- The events file's page kinds.
TEST(WebViewEvents, PageKindsParse) {
    struct Case {
        const char* line;
        const char* error; // "" when the line parses
        int view;
        const char* text;
    } cases[] = {
        {"3 web-navigate 1 http://a/b?c=d", "", 1, "http://a/b?c=d"},
        {"3 web-alert 0   two  words  ", "", 0, "two  words"},
        {"3 web-alert 2", "", 2, ""},
        {"3 web-navigate 1", "web-navigate needs a web view number and a URL", 0, ""},
        {"3 web-navigate 1 a b", "web-navigate needs a web view number and a URL", 0, ""},
        {"3 web-navigate x http://a", "web-navigate needs a web view number and a URL", 0, ""},
        {"3 web-alert -1 hi", "web-alert needs a web view number", 0, ""},
        {"3 web-alert", "web-alert needs a web view number", 0, ""},
    };
    for (const Case& c : cases) {
        engine::platform::HostEvent event;
        bool isEvent = false;
        std::string error;
        const bool ok = engine::platform::parseEventLine(c.line, &event, &isEvent, &error);
        EXPECT_EQ(ok, std::string(c.error).empty()) << c.line;
        EXPECT_EQ(error, c.error) << c.line;
        if (ok) {
            EXPECT_EQ(event.webView, c.view) << c.line;
            EXPECT_EQ(event.pageText, c.text) << c.line;
        }
    }
}

} // namespace
