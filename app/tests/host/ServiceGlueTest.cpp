// The service layer run inside the test process: test classes registered in
// the bridge's registry stand in for the service clients, and games record
// what reaches "native.callback".

#include "HostTestSupport.h"
#include "app/HostMain.h"
#include "app/ModuleRegistration.h"
#include "app/ServiceGlue.h"
#include "engine/bindings/jswrapper/HandleObject.h"
#include "engine/bindings/jswrapper/ScriptEngine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <stdexcept>
#include <thread>

using engine::platform::BridgeObject;
using engine::platform::ClassRegistry;
using engine::platform::ObjectRef;

namespace {

struct InProcessRun {
    int status = -1;
    std::string out;
    // Script lines ("JS: " removed).
    std::vector<std::string> script;
};

InProcessRun runInProcess(const GameFolder& game, std::vector<std::string> args, const std::string& events = "") {
    if (!events.empty()) {
        game.write("events.txt", events);
        args.insert(args.end(), {"--events", game.file("events.txt")});
    }
    args.insert(args.begin(), "game-host");
    args.insert(args.end(), {"--writable", game.writable(), game.path()});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    InProcessRun run;
    testing::internal::CaptureStdout();
    run.status = runGameHost(static_cast<int>(args.size()), argv.data());
    run.out = testing::internal::GetCapturedStdout();
    run.script = linesWithPrefix(run.out, "JS: ");
    return run;
}

// Records every callback as one "cb" line; `call(cls, sel, ...)` reaches the bridge.
const char* const kRecorder = R"JS(
globalThis.native = { calls: [], callback: function () {
    var a = Array.prototype.slice.call(arguments);
    native.calls.push(a);
    console.log('cb ' + JSON.stringify(a));
} };
var bridge = new JavaScriptObjCBridge();
globalThis.call = function () { return bridge.callStaticMethod.apply(bridge, arguments); };
var ticks = 0;
globalThis.gameTick = function () { ticks++; if (globalThis.onTick) globalThis.onTick(ticks); };
)JS";

void writeGame(const GameFolder& game, const std::string& mainJs, const std::string& adapter = kRecorder) {
    game.write("jsb-adapter/jsb-builtin.js", adapter);
    game.write("main.js", mainJs);
}

std::vector<std::string> callbacks(const InProcessRun& run) { return linesWithPrefix(run.out, "JS: cb "); }

// Value lists a test class hands to the callback path, by name.
std::map<std::string, CallbackValues> probeValues() {
    return {
        {"yes-no", {OCVJSYes, OCVJSNo, BridgeObject::string("abc")}},
        {"run-time-yes", {BridgeObject::string("yes"), BridgeObject::string("no")}},
        {"numbers", {BridgeObject::number("i", 3), BridgeObject::number("d", 2.5), BridgeObject::number("d", 0.1)}},
        {"quotes", {BridgeObject::string("it's a \\ and a \"")}},
        {"lines", {BridgeObject::string("a\nb\rc\u2028d\u2029e")}},
        {"controls", {BridgeObject::string(std::string("a\0b\x01\x1f" "c", 6))}},
        {"broken-utf8", {BridgeObject::string("x\xed\xa0\x80y\xff")}},
        {"containers", {BridgeObject::dictionary(), BridgeObject::other("(\n    1\n)"), nullptr}},
        {"error", {BridgeObject::error("The operation couldn't be completed.")}},
        {"none", {}},
    };
}

class ProbeClass {
public:
    ProbeClass() {
        ClassRegistry& registry = ClassRegistry::instance();
        registry.addClassMethod<void(ObjectRef, ObjectRef)>("CallbackProbe", "send:values:",
                                                            [](ObjectRef id, ObjectRef name) {
                                                                OCVJSInvokeCall(id, probeValues()[name->text()]);
                                                            });
        registry.addClassMethod<void(ObjectRef)>("CallbackProbe", "sendFromThread:", [](ObjectRef id) {
            std::thread([id] { OCVJSInvokeCall(id, {BridgeObject::string("thread")}); }).join();
        });
    }
    ~ProbeClass() { ClassRegistry::instance().removeClass("CallbackProbe"); }
};

TEST(CallbackPath, ValuesAndIdsReachNativeCallbackAsWritten) {
    ProbeClass probe;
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
    for (const auto& c : cases)
        main += std::string("call('CallbackProbe', 'send:values:', ") + c.id + ", '" + c.values + "');";
    GameFolder game;
    writeGame(game, main + "};");
    const InProcessRun run = runInProcess(game, {"--frames", "4", "--fast"});
    ASSERT_EQ(run.status, 0) << run.out;
    std::vector<std::string> expected;
    for (const auto& c : cases)
        if (*c.received) expected.push_back(c.received);
    EXPECT_EQ(callbacks(run), expected) << run.out;
    // The unsafe id, nil and undefined fail; the empty id is skipped quietly.
    EXPECT_EQ(countOf(run.out, kEvaluationFailureLine), 3u) << run.out;
    EXPECT_EQ(countOf(run.out, "hacked"), 0u);
}

TEST(CallbackPath, TextRunsAtTheNextFrameInQueueOrderFromAnyThread) {
    ProbeClass probe;
    GameFolder game;
    writeGame(game, "globalThis.onTick = function (n) {"
                    " if (n === 1) { call('CallbackProbe', 'send:values:', 1, 'none');"
                    "   call('CallbackProbe', 'sendFromThread:', 2);"
                    "   call('CallbackProbe', 'send:values:', 3, 'none');"
                    "   console.log('sync ' + native.calls.length); }"
                    " console.log('tick ' + n + ' ' + native.calls.length); };");
    const InProcessRun run = runInProcess(game, {"--frames", "3", "--fast"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.script, std::vector<std::string>({"sync 0", "tick 1 0", "cb [1]", "cb [2,\"thread\"]", "cb [3]",
                                                    "tick 2 3", "tick 3 3"}))
        << run.out;
}

TEST(CallbackPath, QueuedTextIsDroppedAtRestartAndAMissingNativeFails) {
    ProbeClass probe;
    GameFolder game;
    int starts = 0;
    jsb_set_module_registration_observer([&](const char* name) {
        if (std::string(name) == "jsb_register_global_variables" && ++starts == 2) {
            se::AutoHandleScope scope;
            se::ScriptEngine::getInstance()->evalString("globalThis.secondStart = true;");
        }
    });
    // The first start queues a callback and restarts; the second start has no
    // "native" and asks for one callback.
    writeGame(game, "if (globalThis.secondStart) delete globalThis.native;"
                    "globalThis.onTick = function (n) { if (n !== 1) return;"
                    " if (globalThis.secondStart) { call('CallbackProbe', 'send:values:', 2, 'none'); return; }"
                    " call('CallbackProbe', 'send:values:', 1, 'none'); __restartVM(); };");
    const InProcessRun run = runInProcess(game, {"--frames", "6", "--fast"});
    jsb_set_module_registration_observer(nullptr);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(starts, 2);
    EXPECT_TRUE(callbacks(run).empty()) << run.out;
    // Only the second start's callback was evaluated, and it failed.
    EXPECT_EQ(countOf(run.out, kEvaluationFailureLine), 1u) << run.out;
}

// Service classes for the loader: each instance logs the calls it answers.
class ServiceClasses {
public:
    ServiceClasses() {
        ClassRegistry& registry = ClassRegistry::instance();
        const char* const all[] = {"application:didFinishLaunchingWithOptions:", "applicationDidBecomeActive:",
                                   "applicationWillResignActive:", "applicationDidEnterBackground:",
                                   "applicationWillEnterForeground:", "applicationWillTerminate:"};
        addService("TestService", all, std::size(all));
        const char* const terminateOnly[] = {"applicationWillTerminate:"};
        addService("TerminateOnly", terminateOnly, 1);
        registry.setInstanceFactory("NilService", [] { return nullptr; });
        registry.setInstanceFactory("ThrowingService", []() -> std::shared_ptr<engine::platform::BridgeInstance> {
            throw std::runtime_error("init raised");
        });
        // Answers a class method only: no instance can be made.
        registry.addClassMethod<void()>("ClassOnly", "ping", [] {});
    }
    ~ServiceClasses() {
        for (const char* name : {"TestService", "TerminateOnly", "NilService", "ThrowingService", "ClassOnly"})
            ClassRegistry::instance().removeClass(name);
    }

private:
    struct Numbered : engine::platform::BridgeInstance {
        explicit Numbered(int n) : number(n) {}
        int number;
    };

    void addService(const std::string& name, const char* const* selectors, size_t count) {
        ClassRegistry& registry = ClassRegistry::instance();
        registry.setInstanceFactory(name, [name] {
            static int made = 0;
            return std::make_shared<Numbered>(++made);
        });
        engine::platform::MethodSignature signature;
        for (size_t i = 0; i < count; ++i) {
            const std::string selector = selectors[i];
            signature.argumentTypes = {"@", ":", "@"};
            if (selector == "application:didFinishLaunchingWithOptions:") signature.argumentTypes.push_back("@");
            registry.addInstanceMethod(name, selector, signature,
                                       [name, selector](engine::platform::BridgeInstance& self,
                                                        engine::platform::Invocation& call) {
                                           const bool launch = call.signature().numberOfArguments() == 4;
                                           std::printf("svc %s#%d %s%s\n", name.c_str(),
                                                       static_cast<Numbered&>(self).number, selector.c_str(),
                                                       launch && call.objectArgument(3) ? " options" : "");
                                           // Scripts cannot be reached during launch.
                                           if (launch) OCVJSInvokeEval("console.log('eval at launch');");
                                       });
        }
    }
};

std::vector<std::string> serviceLines(const InProcessRun& run) {
    std::vector<std::string> lines;
    for (const auto& line : linesWithPrefix(run.out, "svc ")) {
        // Instance numbers differ from run to run: keep the class and the call.
        const size_t hash = line.find('#'), blank = line.find(' ');
        lines.push_back(line.substr(0, hash) + line.substr(blank));
    }
    return lines;
}

TEST(ServiceLoader, ProjectFilesGiveTheServiceList) {
    ServiceClasses classes;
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
    };
    for (const auto& c : cases) {
        GameFolder game;
        writeGame(game, "");
        if (c.projectJson) game.write("project.json", c.projectJson);
        const InProcessRun run = runInProcess(game, {"--frames", "1", "--fast"});
        ASSERT_EQ(run.status, 0) << run.out;
        std::vector<std::string> launched;
        for (const auto& line : serviceLines(run))
            if (line.find(" application:didFinishLaunchingWithOptions: options") != std::string::npos)
                launched.push_back(line.substr(0, line.find(' ')));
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

TEST(ServiceLoader, LifeCycleReachesServicesInListOrderAroundTheEngine) {
    ServiceClasses classes;
    GameFolder game;
    writeGame(game, "jsb.onPause = function () { console.log('svc script pause'); };"
                    "jsb.onResume = function () { console.log('svc script resume'); };");
    game.write("project.json", R"({"serviceClassPath": ["TerminateOnly", "com.example.TestService"]})");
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
    std::vector<std::string> merged;
    for (const auto& line : linesWithPrefix(run.out, "")) {
        if (line.rfind("JS: svc ", 0) == 0) merged.push_back(line.substr(8));
        else if (line.rfind("svc ", 0) == 0) {
            const size_t hash = line.find('#'), blank = line.find(' ', 4);
            merged.push_back(line.substr(4, hash - 4) + line.substr(blank));
        }
    }
    EXPECT_EQ(merged, expected) << run.out;
    EXPECT_EQ(countOf(run.out, "eval at launch"), 0u) << run.out;
}

} // namespace
