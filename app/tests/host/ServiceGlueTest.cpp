// The service layer run inside the test process: test classes registered in
// the bridge's registry stand in for the service clients, and games record
// what reaches "native.callback".

#include "app/services/ServiceGlue.h"
#include "app/HostMain.h"
#include "app/ModuleRegistration.h"
#include "app/services/ButtonMgarCore.h"
#include "app/tests/host/CallbackRecorder.h"
#include "engine/bindings/jswrapper/HandleObject.h"
#include "engine/bindings/jswrapper/ScriptEngine.h"
#include "engine/platform/loop/EventSource.h"
#include "engine/platform/media/Presenter.h"
#include "engine/platform/system/Platform.h"
#include "tests/support/HostProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <regex>
#include <stdexcept>
#include <thread>

using engine::platform::BridgeObject;
using engine::platform::ClassRegistry;
using engine::platform::ObjectRef;

namespace {

// status stays -1 until the host returns, so a run that never finished cannot pass for a clean
// exit with 0. script is cut from out and keeps its order; read out when script lines must be
// placed among lines printed by native code.
struct InProcessRun {
    int status = -1;
    std::string out;
    // Script lines ("JS: " removed).
    std::vector<std::string> script;
};

// Builds the command line in pieces. With {"--frames", "4", "--fast"} and some events the host
// sees: game-host --frames 4 --fast --events FILE --writable DIR GAME. args is taken by value, so
// the caller's list is left as it was.
InProcessRun runInProcess(const GameFolder& game, std::vector<std::string> args, const std::string& events = "") {
    if (!events.empty()) {
        game.write("events.txt", events);
        args.insert(args.end(), {"--events", game.file("events.txt")});
    }
    // The program name goes in front after the event options were appended, since argv[0] is not
    // read as an option by convention.
    args.insert(args.begin(), "game-host");
    args.insert(args.end(), {"--writable", game.writable(), game.path()});
    // argv holds bare pointers into the strings of args, so args must not grow or change from here
    // until the host returns. The closing null pointer follows the C convention for argv and is
    // not part of the count, which comes from args.size().
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    InProcessRun run;
    // Covers script lines and native printf output alike, so their relative order is kept in one
    // text. Google Test allows one stdout capture at a time: a test must not have its own open
    // when it calls this function.
    testing::internal::CaptureStdout();
    run.status = runGameHost(static_cast<int>(args.size()), argv.data());
    run.out = testing::internal::GetCapturedStdout();
    run.script = linesWithPrefix(run.out, "JS: ");
    return run;
}

using servicetest::kRecorder;

// The adapter script is written separately from main.js so that a test can extend the recorder, as
// kGmAdapter does, without touching the game's own logic.
void writeGame(const GameFolder& game, const std::string& mainJs, const std::string& adapter = kRecorder) {
    game.write("jsb-adapter/jsb-builtin.js", adapter);
    game.write("main.js", mainJs);
}

// The recorder logs a received callback as "cb " and the JSON of its arguments. With the prefix
// gone, a line such as "JS: cb [7,true]" becomes "[7,true]", which the tests compare as text.
std::vector<std::string> callbacks(const InProcessRun& run) { return linesWithPrefix(run.out, "JS: cb "); }

// Value lists a test class hands to the callback path, by name.
std::map<std::string, CallbackValues> probeValues() {
    // The first two lists belong together: the OCVJS constants must arrive as true and false,
    // while ordinary strings reading "yes" and "no" must stay strings. "controls" gives its
    // length, 6, because the text holds a zero byte, and splits the literal because "\x1fc" would
    // be read as one longer hex escape.
    return {
        {"yes-no", {OCVJSYes, OCVJSNo, BridgeObject::string("abc")}},
        {"run-time-yes", {BridgeObject::string("yes"), BridgeObject::string("no")}},
        {"numbers", {BridgeObject::number("i", 3), BridgeObject::number("d", 2.5), BridgeObject::number("d", 0.1)}},
        {"quotes", {BridgeObject::string("it's a \\ and a \"")}},
        {"lines", {BridgeObject::string("a\nb\rc\u2028d\u2029e")}},
        {"controls",
         {BridgeObject::string(std::string("a\0b\x01\x1f"
                                           "c",
                                           6))}},
        {"broken-utf8", {BridgeObject::string("x\xed\xa0\x80y\xff")}},
        {"containers", {BridgeObject::dictionary(), BridgeObject::other("(\n    1\n)"), nullptr}},
        {"error", {BridgeObject::error("The operation couldn't be completed.")}},
        {"none", {}},
    };
}

// Registers its class for as long as the object lives. Create it before the game runs and keep it
// until the run is over, because scripts look the class up by name at the moment of the call.
class ProbeClass {
public:
    ProbeClass() {
        ClassRegistry& registry = ClassRegistry::instance();
        // The second argument picks the value list by name. A name missing from the map yields an
        // empty list through operator[], which looks just like "none", so a misspelt case shows up
        // as a callback with the id alone.
        registry.addClassMethod<void(ObjectRef, ObjectRef)>(
            "CallbackProbe",
            "send:values:", [](ObjectRef id, ObjectRef name) { OCVJSInvokeCall(id, probeValues()[name->text()]); });
        registry.addClassMethod<void(ObjectRef)>("CallbackProbe", "sendFromThread:", [](ObjectRef id) {
            // The join makes the hand-over finish before the method returns to the script. The
            // text from this thread therefore has a fixed place in the queue, between the calls
            // made before and after it.
            std::thread([id] { OCVJSInvokeCall(id, {BridgeObject::string("thread")}); }).join();
        });
    }
    // The registry is shared by the whole test process, so a class left behind would still be
    // there for later tests.
    ~ProbeClass() { ClassRegistry::instance().removeClass("CallbackProbe"); }
};

// One game makes all the calls in its first tick, and the callbacks are compared as one ordered
// list. Of the 17 cases 13 deliver something; one is skipped without a word and three end in a
// failed evaluation. A broken byte becomes one U+FFFD each, so "x\xed\xa0\x80y\xff" arrives with
// three of them before the y and one after it.
TEST(CallbackPath, ValuesAndIdsReachNativeCallbackAsWritten) {
    ProbeClass probe;
    // id is pasted into the script as it stands, so its quotes matter: 2.5 is passed as a number,
    // '-12' as a string. Both come back as numbers, because the id is written unquoted into the
    // callback's text.
    struct Case {
        const char* id; // script text of the id
        const char* values;
        const char* received; // JSON of the arguments; "" when nothing is called
    } cases[] = {
        {"7", "yes-no", R"([7,true,false,"abc"])"},
        {"7", "run-time-yes", R"([7,"yes","no"])"},
        {"7", "numbers", R"([7,3,2.5,0.1])"},
        {"7", "quotes", R"([7,"it's a \\ and a \""])"},
        {"7", "lines", "[7,\"a\\nb\\rc\u2028d\u2029e\"]"},
        {"7", "controls", R"([7,"a\u0000b\u0001\u001fc"])"},
        {"7", "broken-utf8", "[7,\"x\ufffd\ufffd\ufffdy\ufffd\"]"},
        {"7", "containers", "[7,null,null,null]"},
        {"7", "error", R"([7,"The operation couldn't be completed."])"},
        {"7", "none", "[7]"},
        {"2.5", "none", "[2.5]"},
        {"'-12'", "none", "[-12]"},
        {"'named.id'", "none", R"(["resolved"])"},
        {"''", "yes-no", ""},
        {"'1);globalThis.hacked=1;('", "yes-no", ""},
        {"null", "yes-no", ""},
        {"undefined", "yes-no", ""},
    };
    // A string id is a name in the script: "named.id" reads a property.
    std::string main = "globalThis.named = {id: 'resolved'};"
                       "globalThis.onTick = function (n) { if (n !== 1) return;";
    // A case turns into a statement such as call('CallbackProbe', 'send:values:', 7, 'yes-no');
    // inside the onTick function, whose closing brace is added when the game is written.
    for (const auto& c : cases)
        main += std::string("call('CallbackProbe', 'send:values:', ") + c.id + ", '" + c.values + "');";
    // Four frames leave room after the first tick, since callbacks queued in a tick are not run
    // until the next frame.
    GameFolder game;
    writeGame(game, main + "};");
    const InProcessRun run = runInProcess(game, {"--frames", "4", "--fast"});
    ASSERT_EQ(run.status, 0) << run.out;
    std::vector<std::string> expected;
    // Cases that deliver nothing add no entry, so an unexpected callback shifts the list and fails
    // the comparison.
    for (const auto& c : cases)
        if (*c.received) expected.push_back(c.received);
    EXPECT_EQ(callbacks(run), expected) << run.out;
    // The unsafe id, nil and undefined fail; the empty id is skipped quietly.
    EXPECT_EQ(countOf(run.out, kEvaluationFailureLine), 3u) << run.out;
    EXPECT_EQ(countOf(run.out, "hacked"), 0u);
}

// "sync 0" and "tick 1 0" show that no callback has run by the end of the tick that asked for
// them. All three have run when tick 2 logs its count of 3, and the one sent from another thread
// keeps its place between its neighbours.
TEST(CallbackPath, TextRunsAtTheNextFrameInQueueOrderFromAnyThread) {
    ProbeClass probe;
    GameFolder game;
    writeGame(game, "globalThis.onTick = function (n) {"
                    " if (n === 1) { call('CallbackProbe', 'send:values:', 1, 'none');"
                    "   call('CallbackProbe', 'sendFromThread:', 2);"
                    "   call('CallbackProbe', 'send:values:', 3, 'none');"
                    "   console.log('sync ' + native.calls.length); }"
                    " console.log('tick ' + n + ' ' + native.calls.length); };");
    // The third frame proves that the queue was emptied: the count is still 3, so nothing is
    // delivered twice.
    const InProcessRun run = runInProcess(game, {"--frames", "3", "--fast"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.script, std::vector<std::string>(
                              {"sync 0", "tick 1 0", "cb [1]", "cb [2,\"thread\"]", "cb [3]", "tick 2 3", "tick 3 3"}))
        << run.out;
}

// Counts the script engine's starts; from the second on, scripts see
// globalThis.secondStart.
struct StartCounter {
    // The observer is a single process-wide slot and captures this. Use one counter at a time, do
    // not copy or move it, and let it outlive the run it watches.
    int starts = 0;
    StartCounter() {
        jsb_set_module_registration_observer([this](const char* name) {
            // The name is tested first, so starts goes up once per engine start and not once per
            // module. This module is registered before the game's scripts run, which is why
            // main.js can already read secondStart.
            if (std::string(name) == "jsb_register_global_variables" && ++starts == 2) {
                // Evaluating from native code creates V8 handles outside any script call, so a
                // handle scope has to be open around it.
                se::AutoHandleScope scope;
                se::ScriptEngine::getInstance()->evalString("globalThis.secondStart = true;");
            }
        });
    }
    // Clears the slot, since the lambda in it points at this object.
    ~StartCounter() { jsb_set_module_registration_observer(nullptr); }
};

// The first start queues id 1 and restarts within the same tick, before the next frame could run
// the text. The second start has deleted native, so id 2 fails when evaluated. Had id 1 survived
// the restart, it would have added a callback or a second failure line.
TEST(CallbackPath, QueuedTextIsDroppedAtRestartAndAMissingNativeFails) {
    ProbeClass probe;
    GameFolder game;
    StartCounter counter;
    // The first start queues a callback and restarts; the second start has no
    // "native" and asks for one callback.
    writeGame(game, "if (globalThis.secondStart) delete globalThis.native;"
                    "globalThis.onTick = function (n) { if (n !== 1) return;"
                    " if (globalThis.secondStart) { call('CallbackProbe', 'send:values:', 2, 'none'); return; }"
                    " call('CallbackProbe', 'send:values:', 1, 'none'); __restartVM(); };");
    const InProcessRun run = runInProcess(game, {"--frames", "6", "--fast"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(counter.starts, 2);
    EXPECT_TRUE(callbacks(run).empty()) << run.out;
    // Only the second start's callback was evaluated, and it failed.
    EXPECT_EQ(countOf(run.out, kEvaluationFailureLine), 1u) << run.out;
}

// Service classes for the loader: each instance logs the calls it answers.
class ServiceClasses {
public:
    // Offers one class for each way a service entry can turn out: a full service, one answering a
    // single selector, a factory giving null, a factory that throws, and a class without
    // instances. The objects must exist before the run, because the project's class names are
    // looked up in the registry while the host launches.
    ServiceClasses() {
        ClassRegistry& registry = ClassRegistry::instance();
        const char* const all[] = {"application:didFinishLaunchingWithOptions:",
                                   "applicationDidBecomeActive:",
                                   "applicationWillResignActive:",
                                   "applicationDidEnterBackground:",
                                   "applicationWillEnterForeground:",
                                   "applicationWillTerminate:"};
        addService("TestService", all, std::size(all));
        const char* const terminateOnly[] = {"applicationWillTerminate:"};
        // Answers no launch or activity call, so it shows that a service is sent just the
        // selectors it has.
        addService("TerminateOnly", terminateOnly, 1);
        registry.setInstanceFactory("NilService", [] { return nullptr; });
        registry.setInstanceFactory("ThrowingService", []() -> std::shared_ptr<engine::platform::BridgeInstance> {
            throw std::runtime_error("init raised");
        });
        // Answers a class method only: no instance can be made.
        registry.addClassMethod<void()>("ClassOnly", "ping", [] {});
    }
    ~ServiceClasses() {
        // Keep this list equal to the names registered in the constructor, or a class stays
        // visible to later tests.
        for (const char* name : {"TestService", "TerminateOnly", "NilService", "ThrowingService", "ClassOnly"})
            ClassRegistry::instance().removeClass(name);
    }

private:
    // The number tells instances of one class apart in the raw output, where a service listed
    // twice has two of them.
    struct Numbered : engine::platform::BridgeInstance {
        explicit Numbered(int n) : number(n) {}
        int number;
    };

    void addService(const std::string& name, const char* const* selectors, size_t count) {
        ClassRegistry& registry = ClassRegistry::instance();
        registry.setInstanceFactory(name, [name] {
            // There is one lambda expression here, so this counter is shared by all names given to
            // addService and goes on counting from run to run. The numbers therefore depend on
            // which tests ran before, and comparisons have to drop them.
            static int made = 0;
            return std::make_shared<Numbered>(++made);
        });
        engine::platform::MethodSignature signature;
        for (size_t i = 0; i < count; ++i) {
            const std::string selector = selectors[i];
            // These are Objective-C type codes: the receiver, the selector, then the application
            // object. Assigning the list anew in each round keeps the options argument, added for
            // the launch selector, from leaking into the selectors that follow.
            signature.argumentTypes = {"@", ":", "@"};
            if (selector == "application:didFinishLaunchingWithOptions:") signature.argumentTypes.push_back("@");
            registry.addInstanceMethod(
                name, selector, signature,
                [name, selector](engine::platform::BridgeInstance& self, engine::platform::Invocation& call) {
                    // Arguments are counted with the receiver and the selector, so the launch call
                    // has four and its options are at index 3. The test on launch comes before the
                    // read of that index, because the other selectors have no argument there.
                    const bool launch = call.signature().numberOfArguments() == 4;
                    std::printf("svc %s#%d %s%s\n", name.c_str(), static_cast<Numbered&>(self).number, selector.c_str(),
                                launch && call.objectArgument(3) ? " options" : "");
                    // Scripts cannot be reached during launch.
                    if (launch) OCVJSInvokeEval("console.log('eval at launch');");
                });
        }
    }
};

// Turns "TestService#3 applicationWillTerminate:" into "TestService applicationWillTerminate:".
// The second substr starts at the blank itself, which supplies the separator.
std::vector<std::string> serviceLines(const InProcessRun& run) {
    std::vector<std::string> lines;
    for (const auto& line : linesWithPrefix(run.out, "svc ")) {
        // Instance numbers differ from run to run: keep the class and the call.
        const size_t hash = line.find('#'), blank = line.find(' ');
        lines.push_back(line.substr(0, hash) + line.substr(blank));
    }
    return lines;
}

// Each case is a host run on a fresh folder, judged by the launch lines its services print and by
// the number of exceptions logged. In the long list ten entries give three services and seven
// exceptions; a file that is missing or has no usable list gives neither.
TEST(ServiceLoader, ProjectFilesGiveTheServiceList) {
    ServiceClasses classes;
    // services holds class names after the dotted prefix is dropped: both "a.b.TestService" and
    // "TestService" lead to TestService, and each entry makes its own instance.
    struct Case {
        const char* projectJson; // nullptr: no file
        std::vector<std::string> services;
        size_t exceptions;
    } cases[] = {
        {nullptr, {}, 0},
        {"not json", {}, 0},
        {R"(["TestService"])", {}, 0},
        {R"({"other": ["TestService"]})", {}, 0},
        {R"({"serviceClassPath": "TestService"})", {}, 0},
        {R"({"serviceClassPath": []})", {}, 0},
        // Missing classes, an empty last component, a number, the wrapper
        // itself, an init answering nil, an init raising, a class without
        // instances: all skipped; order and duplicates kept.
        {R"({"serviceClassPath": ["a.Missing", "a.b.TestService", "a.b.", 5, "SDKWrapper", "NilService",
             "TestService", "x.ThrowingService", "TerminateOnly", "ClassOnly"]})",
         {"TestService", "TestService", "TerminateOnly"},
         7},
        {nullptr, {}, 0},
    };
    // A list nested past the native stack of a recursive parser reads as none.
    const std::string deep = "{\"serviceClassPath\": " + std::string(400000, '[') + "]}";
    // Fills in the last table entry, so a new case has to go above it. The table keeps a bare
    // pointer, which is why deep lives outside the loop.
    cases[std::size(cases) - 1].projectJson = deep.c_str();
    for (const auto& c : cases) {
        GameFolder game;
        writeGame(game, "// no game logic");
        if (c.projectJson) game.write("project.json", c.projectJson);
        const InProcessRun run = runInProcess(game, {"--frames", "1", "--fast"});
        // Stops at the first failing run, whose output is then the one shown.
        ASSERT_EQ(run.status, 0) << run.out;
        std::vector<std::string> launched;
        // The trailing " options" is part of the match, so a launch call with null options would
        // not count as a launch here.
        for (const auto& line : serviceLines(run))
            if (line.find(" application:didFinishLaunchingWithOptions: options") != std::string::npos)
                launched.push_back(line.substr(0, line.find(' ')));
        // TerminateOnly is loaded but does not answer the launch selector, so it leaves no launch
        // line. It still belongs in the case's list, as one of the entries that raise no
        // exception.
        const std::vector<std::string> withoutTerminateOnly = [&] {
            std::vector<std::string> v;
            for (const auto& s : c.services)
                if (s != "TerminateOnly") v.push_back(s);
            return v;
        }();
        EXPECT_EQ(launched, withoutTerminateOnly) << (c.projectJson ? c.projectJson : "no file") << run.out;
        EXPECT_EQ(countOf(run.out, "\nNSException\n"), c.exceptions) << run.out;
        EXPECT_EQ(countOf(run.out, "eval at launch"), 0u) << run.out;
    }
}

// Checks two orders at once. On pause and resume the script's handler runs before the service is
// told, and at the end the services are called in list order: TerminateOnly, first in
// project.json, is silent until then and precedes TestService.
TEST(ServiceLoader, LifeCycleReachesServicesInListOrderAroundTheEngine) {
    ServiceClasses classes;
    GameFolder game;
    // The handlers log with the same "svc " mark as the native classes, so that both can be picked
    // out of one output and put in a single sequence.
    writeGame(game, "jsb.onPause = function () { console.log('svc script pause'); };"
                    "jsb.onResume = function () { console.log('svc script resume'); };");
    game.write("project.json", R"({"serviceClassPath": ["TerminateOnly", "com.example.TestService"]})");
    // The number in front of an event is its frame. Eight frames let the last event, at frame 5,
    // be handled before the host ends and sends the terminate calls.
    const InProcessRun run =
        runInProcess(game, {"--frames", "8", "--fast"}, "1 pause\n2 resume\n3 background\n4 foreground\n5 resume\n");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<std::string> expected = {
        "TestService application:didFinishLaunchingWithOptions: options",
        "TestService applicationDidBecomeActive:",
        // Scripts do not run yet at launch: the first resume reaches only the service.
        "script pause",
        "TestService applicationWillResignActive:",
        "script resume",
        "TestService applicationDidBecomeActive:",
        "script pause",
        "TestService applicationWillResignActive:",
        "TestService applicationDidEnterBackground:",
        "TestService applicationWillEnterForeground:",
        "script resume",
        "TestService applicationDidBecomeActive:",
        "TerminateOnly applicationWillTerminate:",
        "TestService applicationWillTerminate:",
    };
    // Two kinds of lines are merged in printing order. "JS: svc script pause" loses its first 8
    // characters; "svc TestService#2 applicationDidBecomeActive:" loses "svc " and the instance
    // number.
    std::vector<std::string> merged;
    for (const auto& line : linesWithPrefix(run.out, "")) {
        if (line.rfind("JS: svc ", 0) == 0)
            merged.push_back(line.substr(8));
        else if (line.rfind("svc ", 0) == 0) {
            // The search for the blank starts at 4 to pass over the one that ends "svc ".
            const size_t hash = line.find('#'), blank = line.find(' ', 4);
            merged.push_back(line.substr(4, hash - 4) + line.substr(blank));
        }
    }
    EXPECT_EQ(merged, expected) << run.out;
    EXPECT_EQ(countOf(run.out, "eval at launch"), 0u) << run.out;
}

// Out of process from here: the host executable on small game folders.
const char* const kInfoPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>com.example.game</string>
<key>CFBundleShortVersionString</key><string>1.2.3</string>
<key>CFBundleVersion</key><string>45</string>
<key>CustomBuildData</key><string>channel=beta</string>
</dict></plist>)";

// The recorder plus a log of the window's changes; `gm(sel, ...)` calls GM.
const std::string kGmAdapter = std::string(kRecorder) + R"JS(
globalThis.gm = function () {
    var a = ['GM'].concat(Array.prototype.slice.call(arguments));
    return call.apply(null, a);
};
jsb.onResize = function (s) { console.log('resize ' + s.width + 'x' + s.height); };
jsb.onOrientationChanged = function (o) { console.log('rotation ' + o.rotation); };
)JS";

// The counterpart of runInProcess for the separate executable. The result also has the error
// output, but native state such as the current button cannot be inspected after such a run.
HostRun runWithEvents(std::vector<std::string> args, const GameFolder& game, const std::string& events) {
    game.write("events.txt", events);
    args.insert(args.end(), {"--events", game.file("events.txt")});
    return runHost(args, game);
}

std::vector<std::string> scriptLines(const HostRun& run) { return linesWithPrefix(run.out, "JS: "); }

// The script logs name, type and value of an answer, so undefined and an empty string can be told
// apart. Eleven answers, the clipboard again after it was set, and "done" make the 13 lines that
// are addressed by index below.
TEST(GMAnswers, DeviceAndBuildFacts) {
    GameFolder game;
    writeGame(game,
              "function show(sel) { var v = gm(sel); console.log(sel + ' ' + typeof v + ' ' + v); }"
              "['getDeviceBrandtarnowenaab', 'getCustomBuildData', 'getVersion', 'getAppQuery',"
              " 'getSystemVersiontarnowenaab', 'getSystemLanguagetarnowenaab', 'clipboardTextGettarnowenaab',"
              " 'getSystemModeltarnowenaab', 'getDeviceDetailtarnowenaab', 'getPackageTimetarnowenaab',"
              " 'getNativeUUIDtarnowenaab'].forEach(show);"
              "gm('clipboardTextSettarnowenaab:', 'copied \\u00e9'); show('clipboardTextGettarnowenaab');"
              "gm('setAutoScaleWebViewEnabletarnowenaab:', true); console.log('done');",
              kGmAdapter);
    game.write("Info.plist", kInfoPlist);
    // The host process inherits this variable. Its first entry, zh_Hant_TW, is expected to be
    // answered as the bare language "zh".
    setenv("LANGUAGE", "zh_Hant_TW:en", 1);
    const HostRun first = runHost({"--frames", "1", "--fast"}, game);
    // Restored before the first assertion, because a failing ASSERT leaves the test at once and
    // the setting would reach later ones.
    unsetenv("LANGUAGE");
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    const auto lines = scriptLines(first);
    // Guards the indexing that follows: a call that raised in the script would leave fewer lines.
    ASSERT_EQ(lines.size(), 13u) << first.out << first.err;
    struct utsname name {};
    uname(&name);
    EXPECT_EQ(lines[0], "getDeviceBrandtarnowenaab string AppleLoginMgr");
    EXPECT_EQ(lines[1], "getCustomBuildData string channel=beta");
    // The short version and the build version from the Info.plist above, joined by a hyphen.
    EXPECT_EQ(lines[2], "getVersion string 1.2.3-45");
    EXPECT_EQ(lines[3], "getAppQuery undefined undefined");
    EXPECT_EQ(lines[4], "getSystemVersiontarnowenaab string 13.0");
    EXPECT_EQ(lines[5], "getSystemLanguagetarnowenaab string zh");
    // Nothing has been put on the clipboard yet, so the answer is undefined. The same question
    // after the set call gives the text, with its non-ASCII letter intact.
    EXPECT_EQ(lines[6], "clipboardTextGettarnowenaab undefined undefined");
    // The machine name comes from uname here as well, so the expectation holds on whatever
    // architecture the test runs.
    EXPECT_EQ(lines[7], std::string("getSystemModeltarnowenaab string ") + name.machine);
    EXPECT_TRUE(std::regex_match(lines[8], std::regex("getDeviceDetailtarnowenaab string .+-13\\.0"))) << lines[8];
    // The detail is also logged before it is answered.
    EXPECT_EQ(countOf(first.out, "\n" + lines[8].substr(lines[8].rfind(' ') + 1) + "\n"), 1u) << first.out;
    EXPECT_TRUE(std::regex_match(lines[9], std::regex("getPackageTimetarnowenaab string [0-9]+"))) << lines[9];
    const std::regex uuid(
        "getNativeUUIDtarnowenaab string [0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    EXPECT_TRUE(std::regex_match(lines[10], uuid)) << lines[10];
    EXPECT_EQ(lines[11], "clipboardTextGettarnowenaab string copied \u00e9");
    EXPECT_EQ(lines[12], "done");

    // The identifier stays across runs and does not show the machine id.
    const HostRun second = runHost({"--frames", "1", "--fast"}, game);
    // at() throws when the second run printed too few lines, where plain indexing would be
    // undefined behaviour.
    EXPECT_EQ(scriptLines(second).at(10), lines[10]);
    std::string machineId = testsupport::readFile("/etc/machine-id");
    // A machine id has 32 hex digits; where the file gives less than that, there is nothing to
    // compare with.
    if (machineId.size() >= 32) {
        // The answer is brought to the file's form, without hyphens and in lower case. The first
        // eight digits of the identifier are then searched for in the whole machine id, so a
        // copied part is noticed at any position.
        std::string shown = lines[10];
        shown.erase(std::remove(shown.begin(), shown.end(), '-'), shown.end());
        std::transform(shown.begin(), shown.end(), shown.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_EQ(machineId.find(shown.substr(shown.rfind(' ') + 1, 8)), std::string::npos);
    }
}

// The folder has no Info.plist. The two version fields are then printed as "(null)", the custom
// data is an empty string rather than undefined, and the package time still consists of digits.
TEST(GMAnswers, MissingInformationListKeys) {
    GameFolder game;
    writeGame(game,
              "console.log(JSON.stringify([gm('getCustomBuildData'), gm('getVersion'),"
              " gm('getPackageTimetarnowenaab')]));",
              kGmAdapter);
    const HostRun run = runHost({"--frames", "1", "--fast"}, game);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const auto lines = scriptLines(run);
    ASSERT_EQ(lines.size(), 1u) << run.out;
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"re(\["","\(null\)-\(null\)","[0-9]+"\])re"))) << lines[0];
}

// At frame 1 the second box is refused with a warning, so id 6 never gets an answer. At frame 3
// the first tap answers id 5 and the next finds no alert; at frame 6 button 1 answers id 7 with
// "cancel". The review request of frame 7 is answered without a tap, so the tap sent then finds no
// alert either, which makes two such messages.
TEST(GMAlerts, ButtonsAnswerThroughTheCallbackAndOneAlertAtATime) {
    GameFolder game;
    writeGame(game,
              "globalThis.onTick = function (n) {"
              " if (n === 1) { gm('msgBoxtarnowenaab:arg1:arg2:arg3:arg4:', 'Quit?', 'Game', 'OK', 'Cancel', 5);"
              "   gm('msgBoxtarnowenaab:arg1:arg2:arg3:arg4:', 'Second', 'Game', 'Yes', 'No', 6); }"
              " if (n === 4) gm('msgBoxtarnowenaab:arg1:arg2:arg3:arg4:', 'Again?', 'Game', 'OK', 'Cancel', 7);"
              " if (n === 7) gm('showReview:', 8); };",
              kGmAdapter);
    const HostRun run = runWithEvents({"--frames", "10", "--fast"}, game,
                                      "3 alert-tap 0\n3 alert-tap 0\n6 alert-tap 1\n7 alert-tap 2\n");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(linesWithPrefix(run.out, "JS: cb "),
              std::vector<std::string>({R"([5,"ok"])", R"([7,"cancel"])", R"([8,true,"0"])"}))
        << run.out;
    EXPECT_EQ(countOf(run.out, "Presented alert \"Game\" \"Quit?\": 0 \"OK\", 1 \"Cancel\""), 1u) << run.out;
    EXPECT_EQ(countOf(run.out, "Warning: attempt to present an alert \"Game\" while another is presented"), 1u);
    EXPECT_EQ(countOf(run.out, "alert-tap: no alert is shown"), 2u) << run.out;
    EXPECT_EQ(countOf(run.out, "Review prompt requested"), 1u);
}

// The window starts in landscape, 1334x750 pixels. A mask that excludes the present orientation
// turns it at once; one that includes it prints nothing. Afterwards the mask decides whether the
// device may turn the window, as the "Landscape" case shows by ignoring the portrait event.
TEST(GMOrientation, MasksTurnTheWindowAndTellTheScripts) {
    // The application object and the main loop each send a resize, in pixels.
    const std::vector<std::string> kPortrait = {"rotation 0", "resize 750x1334", "resize 750x1334"};
    struct Case {
        const char* calls; // setSupportedOrientation texts, in order
        const char* events;
        std::vector<std::string> seen;
    } cases[] = {
        {"'portrait'", "", kPortrait},
        {"'Landscape'", "5 orientation portrait\n", {}},
        {"'portrait', 'landscape'",
         "",
         {kPortrait[0], kPortrait[1], kPortrait[2], "rotation 1", "resize 1334x750", "resize 1334x750"}},
        // "all" turns nothing by itself; the device then may.
        {"'all'", "5 orientation portrait\n", kPortrait},
        {"'all', 'bogus'", "", {}},
    };
    for (const auto& c : cases) {
        GameFolder game;
        // The texts become a script array whose entries are applied in order within tick 2, well
        // before the device event of frame 5. With "'portrait', 'landscape'" the window therefore
        // turns twice, and both turns are reported.
        writeGame(game,
                  std::string("globalThis.onTick = function (n) { if (n === 2) [") + c.calls +
                      "].forEach(function (o) { gm('setSupportedOrientationtarnowenaab:', o); }); };",
                  kGmAdapter);
        const HostRun run = runWithEvents({"--frames", "8", "--fast"}, game, c.events);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(scriptLines(run), c.seen) << c.calls << "\n" << run.out;
    }
}

// Both script calls must come back as booleans, not as objects or strings. The event then goes
// through the native path: the line client's record shows that it was asked and did not handle the
// URL. The recorded URL ends before the "?", so its code parameter is not in the file.
TEST(ServiceHooks, AnswerYesThroughTheBridgeAndURLsStillReachTheLaterClients) {
    GameFolder game;
    writeGame(game,
              "console.log('hooks ' + call('wxjoj', 'application:didFinishLaunchingWithOptions:', null, null) + ' ' +"
              " call('qqjoj', 'application:openURL:options:', null, 'game://x', null));");
    const HostRun run =
        runWithEvents({"--frames", "4", "--fast"}, game, "1 open-url line3rdp.game://authorize?code=1 jp.naver.line\n");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(scriptLines(run), std::vector<std::string>({"hooks true true"}));
    EXPECT_EQ(countOf(testsupport::readFile(game.writable() + "/services.jsonl"),
                      R"({"provider":"line","call":"open-url","url":"line3rdp.game://authorize","handled":false})"),
              1u)
        << run.out;
}

// Calls the event parser directly, without a host. A bad line must give false and exactly the
// message listed; a good one must leave the message empty.
TEST(ServiceEvents, AlertTapAndOpenURLLines) {
    struct Case {
        const char* line;
        const char* error; // "" when the line is good
        int index;
        const char* url;
        const char* source;
    } cases[] = {
        {"3 alert-tap 0", "", 0, "", ""},
        {"3 alert-tap 2", "", 2, "", ""},
        {"3 alert-tap", "alert-tap needs a button index (0 is the first button)", 0, "", ""},
        {"3 alert-tap -1", "alert-tap needs a button index (0 is the first button)", 0, "", ""},
        {"3 alert-tap 1.5", "alert-tap needs a button index (0 is the first button)", 0, "", ""},
        {"3 alert-tap 1 2", "alert-tap needs a button index (0 is the first button)", 0, "", ""},
        {"4 open-url game://a?b=1", "", 0, "game://a?b=1", ""},
        {"4 open-url fb123://authorize com.facebook.Facebook", "", 0, "fb123://authorize", "com.facebook.Facebook"},
        {"4 open-url", "open-url needs URL [SOURCE-APP]", 0, "", ""},
        {"4 open-url a b c", "open-url needs URL [SOURCE-APP]", 0, "", ""},
    };
    for (const auto& c : cases) {
        // A new event for each line, so a field the line does not set shows its default: an
        // alert-tap has an empty url, and an open-url has index 0.
        engine::platform::HostEvent e;
        bool isEvent = false;
        std::string error;
        const bool good = engine::platform::parseEventLine(c.line, &e, &isEvent, &error);
        EXPECT_EQ(good, *c.error == 0) << c.line;
        EXPECT_EQ(error, c.error) << c.line;
        // After a refused line the event's fields carry no promise, so they are not compared.
        if (!good) continue;
        EXPECT_EQ(e.index, c.index) << c.line;
        EXPECT_EQ(e.url, c.url) << c.line;
        EXPECT_EQ(e.sourceApplication, c.source) << c.line;
    }
}

// The floating button: a recorder game that creates one at the first tick.
std::string buttonGame(const std::string& create, const std::string& more = "") {
    // create is the script text of the five arguments: image path, x, y, width and height. It runs
    // in tick 1 alone, while more is placed after that statement and so runs in each tick. "tap"
    // marks a press the button took, and "view" a touch that went through to the game.
    return "globalThis.ts = {floatButton: {callback: function () { console.log('tap'); }}};"
           "jsb.onTouchStart = function (l) { console.log('view ' + l[0].clientX + ',' + l[0].clientY); };"
           "globalThis.onTick = function (n) { if (n === 1) call('ButtonMgarCore', "
           "'createtarnowenaab:arg1:arg2:arg3:arg4:', " +
           create + ");" + more + " };";
}

// The button follows the finger by the distance moved: a finger going from 110 to 150 takes x from
// 100 to 140. The top and bottom edges limit y during the drag, and the right edge limits x. The
// release slides the button to a side edge, after a tap too; a move of 2 points each way still
// counts as a tap, while 2.5 in one direction does not.
TEST(FloatingButton, TouchesMoveTapAndSlideTheButton) {
    // The screen is 667x375 points; the button starts at (100, 100), 50x50.
    struct Case {
        // The cases without a touch-end read the frame in the middle of a drag. That is how "past
        // bottom" shows x at 140, while its released twin shows 0.
        const char* name;
        const char* events;
        float x, y; // the frame's origin at the end
        bool tap;
    } cases[] = {
        {"still", "2 touch-begin 1 110 110\n3 touch-end 1 110 110\n", 0, 100, true},
        {"2 and 2", "2 touch-begin 1 110 110\n3 touch-move 1 112 112\n4 touch-end 1 112 112\n", 0, 102, true},
        {"2.5 right", "2 touch-begin 1 110 110\n3 touch-move 1 112.5 110\n4 touch-end 1 112.5 110\n", 0, 100, false},
        {"2.5 down", "2 touch-begin 1 110 110\n3 touch-move 1 110 112.5\n4 touch-end 1 110 112.5\n", 0, 102.5f, false},
        // Centre exactly at half the width (333.5): the right edge.
        {"centre", "2 touch-begin 1 110 110\n3 touch-move 1 343.5 110\n4 touch-end 1 343.5 110\n", 617, 100, false},
        {"past right", "2 touch-begin 1 110 110\n3 touch-move 1 700 110\n", 617, 100, false},
        // Past the bottom: x under the finger, the bottom edge on the screen's.
        {"past bottom", "2 touch-begin 1 110 110\n3 touch-move 1 150 400\n", 140, 325, false},
        {"past bottom, released", "2 touch-begin 1 110 110\n3 touch-move 1 150 400\n4 touch-end 1 150 400\n", 0, 325,
         false},
        // Past top and left: the top edge, with the dragged x; the release slides left.
        {"top-left", "2 touch-begin 1 110 110\n3 touch-move 1 0 -5\n", -10, 0, false},
        {"top-left, released", "2 touch-begin 1 110 110\n3 touch-move 1 0 -5\n4 touch-end 1 0 -5\n", 0, 0, false},
        // A cancelled touch neither taps nor slides.
        {"cancelled", "2 touch-begin 1 110 110\n3 touch-cancel 1 110 110\n", 100, 100, false},
    };
    for (const auto& c : cases) {
        GameFolder game;
        // The image path names a file that does not exist: the button must work without a picture,
        // and hasImage() must say so.
        writeGame(game, buttonGame("'" + game.file("none.png") + "', 100, 100, 50, 50"));
        const InProcessRun run = runInProcess(game, {"--frames", "6", "--fast"}, c.events);
        ASSERT_EQ(run.status, 0) << run.out;
        // The button outlives the host run, so its last position can be read here. The next case
        // replaces it when its own game creates one.
        const auto button = ButtonMgarCore::current();
        ASSERT_TRUE(button) << c.name;
        EXPECT_FALSE(button->hasImage());
        EXPECT_FLOAT_EQ(button->frame().x, c.x) << c.name;
        EXPECT_FLOAT_EQ(button->frame().y, c.y) << c.name;
        EXPECT_FLOAT_EQ(button->frame().width, 50) << c.name;
        EXPECT_EQ(countOf(run.out, "JS: tap\n"), c.tap ? 1u : 0u) << c.name << run.out;
        // Every touch went to the button, none to the game's view.
        EXPECT_EQ(countOf(run.out, "JS: view"), 0u) << c.name << run.out;
    }
}

// Runs without --fast, because the slide takes real time and has to be over before the drawn
// position is read. The finger moves sideways only, from 110 to 140, so y must still be 100 at the
// end.
TEST(FloatingButton, TheSlideIsDrawnOverHalfASecond) {
    GameFolder game;
    writeGame(game, buttonGame("'', 100, 100, 50, 50"));
    // At the frame rate, 40 frames after the release are more than 0.5 s.
    const InProcessRun run = runInProcess(game, {"--frames", "44"},
                                          "2 touch-begin 1 110 110\n3 touch-move 1 140 110\n3 touch-end 1 140 110\n");
    ASSERT_EQ(run.status, 0) << run.out;
    const auto button = ButtonMgarCore::current();
    ASSERT_TRUE(button);
    // The frame is the slide's end at once; what is drawn catches up.
    EXPECT_FLOAT_EQ(button->frame().x, 0);
    // presentationFrame() is the position being drawn and differs from frame() while a slide is
    // under way. The two agree again once it has ended.
    EXPECT_FLOAT_EQ(button->presentationFrame().x, 0);
    EXPECT_FLOAT_EQ(button->presentationFrame().y, 100);
}

// The touch at frame 2 lands where the replaced button was, so the game's view gets it. The one at
// frame 3 hits the new button, which slides to x 0. After the restart the same button takes the
// touch at frame 7 and calls the new script's callback; once it is removed, the touch at frame 12
// reaches the view again.
TEST(FloatingButton, ReplacedRemovedAndKeptAcrossRestart) {
    GameFolder game;
    StartCounter counter;
    // First start: a button at (0, 0), replaced by one at (300, 0), which a
    // tap slides to the left edge; then a restart. Second start: a tap on the
    // kept button, then it is removed.
    writeGame(game,
              "globalThis.ts = {floatButton: {callback: function () { console.log('tap ' +"
              " (globalThis.secondStart ? 'second' : 'first')); }}};"
              "jsb.onTouchStart = function (l) { console.log('view ' + l[0].clientX); };"
              "globalThis.onTick = function (n) {"
              " if (!globalThis.secondStart) {"
              "  if (n === 1) { call('ButtonMgarCore', 'createtarnowenaab:arg1:arg2:arg3:arg4:', '', 0, 0, 40, 40);"
              "   call('ButtonMgarCore', 'createtarnowenaab:arg1:arg2:arg3:arg4:', '', 300, 0, 40, 40); }"
              "  if (n === 4) __restartVM();"
              "  return; }"
              " if (n === 6) call('ButtonMgarCore', 'removetarnowenaab');"
              " console.log('shared ' + call('ButtonMgarCore', 'sharedBtn')); };");
    // The frames of the events run on across the restart, while n in the script starts at 1 again.
    // Tick 6 of the second start therefore lies after the tap at frame 7 and before the touch at
    // frame 12; moving the restart moves that window.
    const InProcessRun run = runInProcess(game, {"--frames", "14", "--fast"},
                                          "2 touch-begin 1 10 10\n2 touch-end 1 10 10\n"
                                          "3 touch-begin 2 310 10\n3 touch-end 2 310 10\n"
                                          "7 touch-begin 3 10 10\n7 touch-end 3 10 10\n"
                                          "12 touch-begin 4 10 10\n12 touch-end 4 10 10\n");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(counter.starts, 2);
    std::vector<std::string> seen, shared;
    // Splits the script lines into two lists, since how many "shared" lines appear depends on how
    // many ticks the second start gets, while the touches have a fixed sequence.
    for (const auto& line : run.script) (line.rfind("shared ", 0) == 0 ? shared : seen).push_back(line);
    EXPECT_EQ(seen, std::vector<std::string>({"view 10", "tap first", "tap second", "view 10"})) << run.out;
    ASSERT_FALSE(shared.empty());
    // The expected list is made as long as the real one, so the comparison says that all answers
    // were undefined, whether a button existed at the time or not.
    EXPECT_EQ(shared, std::vector<std::string>(shared.size(), "shared undefined"));
    EXPECT_FALSE(ButtonMgarCore::current());
}

// Frames are relative to the parent. inner sits at (10, 10) in upper, which starts at (25, 25), so
// it covers 35 to 40 in the root's coordinates and is hit at (36, 36). Among siblings the one
// added last wins, and a child wins over its parent.
TEST(FloatingButton, OverlaysHitTopmostVisibleFirst) {
    using engine::platform::OverlayView;
    auto root = std::make_shared<OverlayView>();
    root->setFrame({0, 0, 100, 100});
    auto lower = std::make_shared<OverlayView>(), upper = std::make_shared<OverlayView>();
    auto inner = std::make_shared<OverlayView>();
    lower->setFrame({0, 0, 50, 50});
    upper->setFrame({25, 25, 50, 50});
    inner->setFrame({10, 10, 5, 5});
    root->addSubview(lower);
    root->addSubview(upper);
    upper->addSubview(inner);
    EXPECT_EQ(root->hitTest(30, 30), upper);
    EXPECT_EQ(root->hitTest(10, 10), lower);
    EXPECT_EQ(root->hitTest(36, 36), inner);
    // Inside the root but on none of its children: the root does not return itself, which lets the
    // touch go on to whatever lies beneath.
    EXPECT_EQ(root->hitTest(90, 10), nullptr);
    // Hiding a view takes its children out of the test too, so (36, 36) falls through inner to
    // lower.
    upper->setHidden(true);
    EXPECT_EQ(root->hitTest(30, 30), lower);
    EXPECT_EQ(root->hitTest(36, 36), lower);
    // Adding a view that is already a child moves it to the end of the order and does not insert
    // it twice: the single removal further down is enough to uncover upper.
    root->addSubview(lower); // to the top
    upper->setHidden(false);
    EXPECT_EQ(root->hitTest(30, 30), lower);
    lower->removeFromSuperview();
    EXPECT_EQ(lower->superview(), nullptr);
    EXPECT_EQ(root->hitTest(30, 30), upper);
    // A child's link to its parent does not keep the parent alive. upper is still held here, and
    // its superview reads null once the root is gone.
    root.reset();
    EXPECT_EQ(upper->superview(), nullptr);
}

// The factory asks for the shared wrapper while that wrapper is still loading its services. It
// must get the very object under construction; building another at this point would load the list
// again and call this factory anew.
TEST(ServiceLoader, AServiceMadeWhileLoadingGetsTheLoadingWrapper) {
    GameFolder game;
    writeGame(game, "// no game logic");
    game.write("project.json", R"({"serviceClassPath": ["Reentrant"]})");
    // The factory writes to this local by reference, so the class is taken out of the registry
    // before the function can return, failing assertion included.
    SDKWrapper* seen = nullptr;
    ClassRegistry::instance().setInstanceFactory("Reentrant", [&seen] {
        seen = SDKWrapper::getInstance();
        return std::make_shared<engine::platform::BridgeInstance>();
    });
    const InProcessRun run = runInProcess(game, {"--frames", "1", "--fast"});
    ClassRegistry::instance().removeClass("Reentrant");
    ASSERT_EQ(run.status, 0) << run.out;
    // The wrapper is still there after the run, which makes it possible to compare the pointer and
    // count its services afterwards.
    EXPECT_EQ(seen, SDKWrapper::getInstance());
    EXPECT_EQ(SDKWrapper::getInstance()->sdkClasses().size(), 1u);
}

// The first half runs a game and checks that a review request ends editing once and is answered
// with id 3. The second half calls the sheets directly from native code, with no game running, and
// works on the state the presenter keeps between calls.
TEST(GMAlerts, ReviewEndsEditingFirstAndSheetsAnswerWithTheirIndex) {
    GameFolder game;
    writeGame(game, "gm('showReview:', 3);", kGmAdapter);
    std::vector<std::string> order;
    jsb_set_module_registration_observer([&](const char* name) {
        if (std::string(name) != "jsb_register_global_variables") return;
        // The address of order serves as the observer's key, and the callback writes to that
        // vector, so order must live until the run is over.
        engine::platform::Platform::addObserver(engine::platform::KeyWindowEndEditingNotification, &order,
                                                [&] { order.push_back("end editing"); });
    });
    const InProcessRun run = runInProcess(game, {"--frames", "2", "--fast"});
    // The hook captures locals of this test and has to be gone before they are.
    jsb_set_module_registration_observer(nullptr);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(order, std::vector<std::string>({"end editing"}));
    EXPECT_EQ(callbacks(run), std::vector<std::string>({R"([3,true,"0"])"}));

    // Sheets, native only: the index of the button, -1 for the added cancel.
    using engine::platform::Presenter;
    // Starts the native part with no alert shown, whatever the run above left behind.
    Presenter::reset();
    std::vector<int> picked;
    std::string error;
    // runInProcess has closed its own capture by now, so a new one can be opened for the sheets'
    // output.
    testing::internal::CaptureStdout();
    // The cancel button is put after the given ones, so with A and B it is button 2. Tapping it
    // reports -1 and not its position.
    GM::makeChoiceWithCancel("Pick", {"A", "B"}, [&](int i) { picked.push_back(i); });
    // Refused because the first sheet is still shown. Its handler would add 100 or more to picked,
    // so a wrongly accepted sheet would stand out in the result.
    GM::makeChoice("Refused", {"C"}, [&](int i) { picked.push_back(100 + i); });
    EXPECT_TRUE(Presenter::tap(2, &error)) << error;
    GM::makeChoice("Pick again", {"C", "D"}, [&](int i) { picked.push_back(i); });
    // This sheet has buttons 0 and 1 and no added cancel. The failed tap must leave it on show,
    // since the next tap still answers it; the tap after that finds nothing.
    EXPECT_FALSE(Presenter::tap(2, &error));
    EXPECT_EQ(error, "the alert has no button 2");
    EXPECT_TRUE(Presenter::tap(1, &error)) << error;
    EXPECT_FALSE(Presenter::tap(0, &error));
    EXPECT_EQ(error, "no alert is shown");
    const std::string out = testing::internal::GetCapturedStdout();
    // -1 is the cancel of the first sheet and 1 is "D" of the last. The refused sheet and the two
    // failed taps have left no entry.
    EXPECT_EQ(picked, std::vector<int>({-1, 1}));
    EXPECT_EQ(countOf(out, "Presented action sheet \"Pick\" \"\": 0 \"A\", 1 \"B\", 2 \"\u53d6\u6d88\""), 1u) << out;
}

} // namespace
