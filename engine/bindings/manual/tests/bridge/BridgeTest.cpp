// Scripts calling class methods of registered classes through
// "JavaScriptObjCBridge".
#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/bindings/manual/JavaScriptObjCBridge.h"
#include "engine/platform/system/ClassRegistry.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/ScriptEngineTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using engine::platform::BridgeObject;
using engine::platform::ClassRegistry;
using engine::platform::Invocation;
using engine::platform::MethodSignature;
using engine::platform::ObjectRef;

namespace {

// These tests drive the bridge from script text and check both sides of each call. The fixture
// fills the process-wide class registry with a native "TestBridge" class, starts an engine with
// the bridge registered and creates one script global, `bridge`. A test passes an argument list to
// call(), which runs it and gives back the completion value, the standard output and the standard
// error. The native methods add to the list in calls(), so a test can also tell whether, and with
// what, a method ran. That list is cleared in SetUp, and by tests that count entries over several
// cases.
const char kSource[] = "engine/bindings/manual/JavaScriptObjCBridge";

// What the test class's methods were called with, one entry per call.
std::vector<std::string>& calls() {
    // Function-local static: the registered lambdas and the test bodies reach the same list, and
    // it outlives each fixture object.
    static std::vector<std::string> c;
    return c;
}

// Prints with 17 significant digits, enough to tell any two doubles apart, so a float's rounding
// shows: 0.1 as a float gives 0.10000000149011612, as a double 0.10000000000000001.
template <class T>
std::string text(T v) {
    std::ostringstream s;
    s.precision(17);
    // One-byte types go through int, since a stream would write int8_t and uint8_t as characters;
    // bool prints as 1 or 0 either way.
    if constexpr (sizeof(T) == 1) {
        s << static_cast<int>(v);
    } else {
        s << v;
    }
    return s.str();
}

// Number objects show their type code too, so a test sees how the bridge boxed a script number:
// 2.5 arrives as "number(d):2.5".
std::string describe(const ObjectRef& o) {
    if (!o) return "nil";
    switch (o->kind()) {
        case BridgeObject::Kind::Number: return "number(" + o->objCType() + "):" + text(o->doubleValue());
        case BridgeObject::Kind::String: return "string:" + o->text();
        default: return "object:" + o->text();
    }
}

// "echo_X:" for every scalar type code X: records and returns its argument.
template <class T>
void addEcho(ClassRegistry& r, const std::string& code) {
    // The lambda captures the code by value because it stays in the registry after addEcho has
    // returned. The argument comes back unchanged, so a case checks the conversion in both
    // directions.
    r.addClassMethod<T(T)>("TestBridge", "echo_" + code + ":", [code](T v) {
        calls().push_back(code + ":" + text(v));
        return v;
    });
}

void registerTestClass() {
    ClassRegistry& r = ClassRegistry::instance();
    // The registry is a singleton that outlives each test, so the class is dropped first and every
    // SetUp registers its methods from a clean start.
    r.removeClass("TestBridge");
    addEcho<int32_t>(r, "i");
    addEcho<int64_t>(r, "q");
    addEcho<int16_t>(r, "s");
    addEcho<uint32_t>(r, "I");
    addEcho<uint64_t>(r, "Q");
    addEcho<uint16_t>(r, "S");
    addEcho<float>(r, "f");
    addEcho<double>(r, "d");
    addEcho<int8_t>(r, "c");
    addEcho<uint8_t>(r, "C");
    addEcho<bool>(r, "B");
    r.addClassMethod<ObjectRef(ObjectRef)>("TestBridge", "describe:", [](ObjectRef o) {
        calls().push_back(describe(o));
        return BridgeObject::string(describe(o));
    });
    r.addClassMethod<int32_t(int32_t, int32_t)>("TestBridge", "add:to:", [](int32_t a, int32_t b) {
        calls().push_back("add");
        return a + b;
    });
    r.addClassMethod<void()>("TestBridge", "ping", [] { calls().push_back("ping"); });
    r.addClassMethod<ObjectRef()>("TestBridge", "nothing", [] { return ObjectRef(); });
    r.addClassMethod<ObjectRef()>("TestBridge", "dictionary", [] { return BridgeObject::dictionary(); });
    r.addClassMethod<ObjectRef()>("TestBridge", "array", [] { return BridgeObject::other("(\n    1,\n    2\n)"); });
    // The boxed results differ in their type code: "B" reaches the script as a boolean, "c" and
    // "q" as numbers, and the pointer code "^v" as undefined, though the object holds 7.
    r.addClassMethod<ObjectRef()>("TestBridge", "boxedBool", [] { return BridgeObject::number("B", 1); });
    r.addClassMethod<ObjectRef()>("TestBridge", "boxedChar", [] { return BridgeObject::number("c", 1); });
    r.addClassMethod<ObjectRef()>("TestBridge", "boxedInt", [] { return BridgeObject::number("q", -42); });
    r.addClassMethod<ObjectRef()>("TestBridge", "boxedOdd", [] { return BridgeObject::number("^v", 7); });
    // The byte 0xff can't occur in UTF-8, so this text has no valid decoding; the script receives
    // null for it.
    r.addClassMethod<ObjectRef()>("TestBridge", "brokenText", [] { return BridgeObject::string("a\xff"); });

    // The signature is written by hand because the return type is a struct, here two doubles and
    // so 16 bytes. The first two argument types stand for the receiver and the selector, which
    // each method has before its own arguments.
    MethodSignature point;
    point.argumentTypes = {"@", ":"};
    point.returnType = "{CGPoint=dd}";
    point.returnLength = 16;
    r.addClassMethod("TestBridge", "origin", point, [](Invocation&) { calls().push_back("origin"); });

    MethodSignature raising;
    raising.argumentTypes = {"@", ":", "i"};
    raising.returnType = "i";
    raising.returnLength = 4;
    r.addClassMethod("TestBridge", "fail:", raising, [](Invocation& inv) {
        calls().push_back("fail");
        // Index 2 is the first script argument, after the receiver at 0 and the selector at 1. The
        // index is put in the message, so the test can see that the argument arrived.
        inv.raise("*** -[TestBridge fail:]: index " + std::to_string(inv.argument<int32_t>(2)) + " beyond bounds");
    });
}

// What one script run gave; the two output texts cover that run alone, since run() makes a new
// capture each time.
struct Result {
    std::string value; // the completion value as text, or "<failed>"
    std::string out;
    std::string err;
};

class BridgeTest : public testsupport::ScriptEngineTest {
protected:
    // The class is registered before the engine starts, and the list is cleared so that entries
    // from an earlier test can't be counted.
    void SetUp() override {
        registerTestClass();
        calls().clear();
        ASSERT_TRUE(startEngine({jsb_register_objc_bridge}));
        // Keeps whatever creating the bridge prints out of the test output.
        testsupport::OutputCapture quiet;
        evalOk("var bridge = new JavaScriptObjCBridge();", "test.js");
    }

    void TearDown() override { stopEngine(); }

    // Runs script text; its completion value is shown with typeof, so
    // "number:3" and "string:3" differ.
    Result run(const std::string& script) {
        Result r;
        testsupport::OutputCapture capture;
        // The script stands in parentheses, so it must be a single expression; statements need a
        // function of their own around them. Null shows as "object:null" and a missing value as
        // "undefined:undefined".
        const std::string wrapped = "(function(){ var r = (" + script + "); return typeof r + ':' + String(r); })()";
        r.value = ScriptEngineTest::run(wrapped, "test.js");
        r.out = capture.out();
        r.err = capture.err();
        return r;
    }

    Result call(const std::string& args) { return run("bridge.callStaticMethod(" + args + ")"); }

    // The bridge's own report line, without its newline and with "@" for the line number, so it
    // only matches text that went through withoutLines().
    static std::string failure(const std::string& cls, const std::string& method, int code) {
        return std::string("[ERROR] (") + kSource + ", " + "@): call (" + cls + "." + method +
               ") failed, result code: " + std::to_string(code);
    }

    // Replaces line numbers in report lines by "@".
    static std::string withoutLines(const std::string& s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            // A line number follows ", " or ":" directly and ends at ")" or a newline. So ", 57)"
            // becomes ", @)" and ":57\n" becomes ":@\n", while "result code: -5" stays, because a
            // space comes after its colon.
            if ((s.compare(i, 2, ", ") == 0 || s[i] == ':') && i + 2 < s.size()) {
                size_t start = i + (s[i] == ':' ? 1 : 2);
                size_t j = start;
                while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
                if (j > start && j < s.size() && (s[j] == ')' || s[j] == '\n')) {
                    out += s.substr(i, start - i) + "@";
                    // Goes back one, since the loop's ++i then lands on the terminator, which is
                    // copied as usual.
                    i = j - 1;
                    continue;
                }
            }
            out += s[i];
        }
        return out;
    }
};

TEST_F(BridgeTest, EachArgumentTypeCodeConvertsTheScriptValue) {
    struct Case {
        const char* code;
        const char* arg;
        const char* received; // what the method saw
        const char* result;   // what the script got back
    };
    // Fractions are cut toward zero, so 3.9 gives 3 and -7.5 gives -7. Integers too large for a
    // narrow type wrap: 40000 - 65536 = -25536 for "s", and 300 - 256 = 44 for "C". For "d" both
    // texts are the same double, since scripts print the shortest form.
    const Case cases[] = {
        {"i", "3.9", "i:3", "number:3"},
        {"i", "-7.5", "i:-7", "number:-7"},
        {"q", "-9007199254740991", "q:-9007199254740991", "number:-9007199254740991"},
        {"s", "40000", "s:-25536", "number:-25536"},
        {"I", "4294967295", "I:4294967295", "number:4294967295"},
        {"Q", "9007199254740992", "Q:9007199254740992", "number:9007199254740992"},
        {"S", "65535", "S:65535", "number:65535"},
        {"f", "0.1", "f:0.10000000149011612", "number:0.10000000149011612"},
        {"d", "0.1", "d:0.10000000000000001", "number:0.1"},
        {"c", "-1", "c:-1", "number:-1"},
        {"C", "300", "C:44", "number:44"},
        {"B", "true", "B:1", "boolean:true"},
        {"B", "false", "B:0", "boolean:false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.arg);
        calls().clear();
        Result r = call(std::string("'TestBridge', 'echo_") + c.code + ":', " + c.arg);
        EXPECT_EQ(r.value, c.result);
        // An ASSERT, because the next line reads the first entry and must not run on an empty
        // list.
        ASSERT_EQ(calls().size(), 1u);
        EXPECT_EQ(calls()[0], c.received);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(BridgeTest, ObjectParameterTakesNumbersAndStringsAsObjects) {
    // The first "string:" is the typeof of the method's result, the rest is the description it
    // returned. Hence a string argument shows "string:" twice.
    EXPECT_EQ(call("'TestBridge', 'describe:', 2.5").value, "string:number(d):2.5");
    EXPECT_EQ(call("'TestBridge', 'describe:', 'x\u00e9'").value, "string:string:x\u00e9");
    // Undefined and null leave the slot nil.
    EXPECT_EQ(call("'TestBridge', 'describe:', undefined").value, "string:nil");
    EXPECT_EQ(call("'TestBridge', 'describe:', null").value, "string:nil");
}

// A missing value takes the zero of the parameter's type: undefined + 5 gives 5, and a bool
// parameter yields false, not null.
TEST_F(BridgeTest, UndefinedAndNullArgumentsAreZero) {
    EXPECT_EQ(call("'TestBridge', 'add:to:', undefined, 5").value, "number:5");
    EXPECT_EQ(call("'TestBridge', 'add:to:', 4, null").value, "number:4");
    EXPECT_EQ(call("'TestBridge', 'echo_d:', undefined").value, "number:0");
    EXPECT_EQ(call("'TestBridge', 'echo_B:', null").value, "boolean:false");
}

TEST_F(BridgeTest, UnsupportedArgumentsFailBeforeTheMethodRuns) {
    struct Case {
        const char* args;
        const char* method;
        const char* log;
    };
    // Two log forms: a string, number or boolean that doesn't fit the parameter names the
    // parameter's type code, while an object or array names the script value's own type, 5 for
    // both. Numbers and booleans don't stand in for each other, so 1 is refused for "B" and true
    // for "i".
    const Case cases[] = {
        // A string reaches only an object parameter.
        {"'TestBridge', 'echo_i:', '12'", "echo_i:", "Unsupported argument type: i\n"},
        {"'TestBridge', 'echo_q:', 'x'", "echo_q:", "Unsupported argument type: q\n"},
        {"'TestBridge', 'echo_i:', true", "echo_i:", "Unsupported argument type: i\n"},
        {"'TestBridge', 'echo_B:', 1", "echo_B:", "Unsupported argument type: B\n"},
        {"'TestBridge', 'describe:', false", "describe:", "Unsupported argument type: @\n"},
        {"'TestBridge', 'describe:', {}", "describe:", "Unsupported argument type, se::Value::Type: 5\n"},
        {"'TestBridge', 'add:to:', 1, [2]", "add:to:", "Unsupported argument type, se::Value::Type: 5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        calls().clear();
        Result r = call(c.args);
        EXPECT_EQ(r.value, "undefined:undefined");
        EXPECT_TRUE(calls().empty());
        EXPECT_EQ(r.out, c.log);
        // Each failure leaves two reports: the bridge's line with its result code, then the
        // binding's line that the call failed.
        EXPECT_EQ(withoutLines(r.err), failure("TestBridge", c.method, -1) + "\n" +
                                           "[ERROR] Failed to invoke JavaScriptObjCBridge_callStaticMethod, "
                                           "location: " +
                                           kSource + ":@\n");
    }
}

// Too few and too many arguments both give code -2, with nothing on standard output and no call of
// the method.
TEST_F(BridgeTest, ArgumentCountMustMatchTheMethod) {
    for (const char* args :
         {"'TestBridge', 'add:to:', 1", "'TestBridge', 'add:to:', 1, 2, 3", "'TestBridge', 'ping', 1"}) {
        SCOPED_TRACE(args);
        calls().clear();
        Result r = call(args);
        EXPECT_EQ(r.value, "undefined:undefined");
        EXPECT_TRUE(calls().empty());
        EXPECT_EQ(r.out, "");
        EXPECT_NE(withoutLines(r.err).find("result code: -2\n"), std::string::npos) << r.err;
    }
    EXPECT_EQ(call("'TestBridge', 'add:to:', 1, 2").value, "number:3");
}

TEST_F(BridgeTest, FewerThanTwoArgumentsIsReported) {
    Result r = call("'TestBridge'");
    EXPECT_EQ(r.value, "undefined:undefined");
    EXPECT_EQ(withoutLines(r.err), std::string("[ERROR] (") + kSource +
                                       ", @): wrong number of arguments: 1, was expecting >=2\n"
                                       "[ERROR] Failed to invoke JavaScriptObjCBridge_callStaticMethod, location: " +
                                       kSource + ":@\n");
    EXPECT_NE(call("").err.find("wrong number of arguments: 0, was expecting >=2"), std::string::npos);
}

TEST_F(BridgeTest, UnknownClassAndSelector) {
    Result noClass = call("'NoSuchClass', 'ping'");
    EXPECT_EQ(noClass.value, "undefined:undefined");
    EXPECT_EQ(noClass.out, "");
    // rfind with position 0 can match only at the start, so this checks that the report begins
    // with the bridge's line and leaves the rest open.
    EXPECT_EQ(withoutLines(noClass.err).rfind(failure("NoSuchClass", "ping", -5) + "\n", 0), 0u) << noClass.err;

    Result noMethod = call("'TestBridge', 'pong:', 1");
    EXPECT_EQ(noMethod.out, "TestBridge.pong: method isn't found!\n");
    EXPECT_EQ(withoutLines(noMethod.err).rfind(failure("TestBridge", "pong:", -3) + "\n", 0), 0u) << noMethod.err;

    // No selector at all: the same code without the lookup's log line.
    Result empty = call("'TestBridge', ''");
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(withoutLines(empty.err).rfind(failure("TestBridge", "", -3) + "\n", 0), 0u) << empty.err;

    // Names go through the forced string conversion.
    EXPECT_NE(call("undefined, null").err.find("call (undefined.null) failed, result code: -5"), std::string::npos);
}

TEST_F(BridgeTest, ExceptionFromTheMethodGivesMinusFour) {
    Result r = call("'TestBridge', 'fail:', 9");
    EXPECT_EQ(r.value, "undefined:undefined");
    // The entry shows the method did start; the exception ended it.
    EXPECT_EQ(calls(), std::vector<std::string>{"fail"});
    EXPECT_EQ(r.out, "EXCEPTION THROW: *** -[TestBridge fail:]: index 9 beyond bounds\n");
    EXPECT_EQ(withoutLines(r.err),
              failure("TestBridge", "fail:", -4) + "\n" +
                  "[ERROR] Failed to invoke JavaScriptObjCBridge_callStaticMethod, location: " + kSource + ":@\n");
    // The script goes on after the failed call.
    EXPECT_EQ(call("'TestBridge', 'echo_i:', 1").value, "number:1");
}

TEST_F(BridgeTest, ResultsOfEachReturnKind) {
    struct Case {
        const char* method;
        const char* result;
    };
    // Void, nil, a dictionary and a number with an unhandled code all end as undefined, yet count
    // as successful: standard error stays empty for every case.
    const Case cases[] = {
        {"ping", "undefined:undefined"},
        {"nothing", "undefined:undefined"},
        {"dictionary", "undefined:undefined"},
        {"array", "string:(\n    1,\n    2\n)"},
        {"boxedBool", "boolean:true"},
        {"boxedChar", "number:1"},
        {"boxedInt", "number:-42"},
        {"boxedOdd", "undefined:undefined"},
        {"brokenText", "object:null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        Result r = call(std::string("'TestBridge', '") + c.method + "'");
        EXPECT_EQ(r.value, c.result);
        EXPECT_EQ(r.err, "");
    }
}

// The code is -1, as for a refused argument; only the entry in calls() shows that the method had
// already run, so its effects stand.
TEST_F(BridgeTest, UnsupportedReturnTypeFailsAfterTheMethodRan) {
    Result r = call("'TestBridge', 'origin'");
    EXPECT_EQ(r.value, "undefined:undefined");
    EXPECT_EQ(calls(), std::vector<std::string>{"origin"});
    EXPECT_EQ(r.out, "not support return type = {CGPoint=dd}\n");
    EXPECT_EQ(withoutLines(r.err).rfind(failure("TestBridge", "origin", -1) + "\n", 0), 0u) << r.err;
}

TEST_F(BridgeTest, EveryInstanceCallsTheSameWayAndCtorRuns) {
    EXPECT_EQ(run("new JavaScriptObjCBridge().callStaticMethod('TestBridge', 'add:to:', 2, 3)").value, "number:5");
    // A plain object as `this` works too, so the call doesn't depend on a bridge instance.
    EXPECT_EQ(run("bridge.callStaticMethod.call({}, 'TestBridge', 'add:to:', 2, 3)").value, "number:5");
    // A `_ctor` on the prototype receives the constructor's arguments with the new instance as
    // `this`. The script deletes it again before returning.
    EXPECT_EQ(
        run("(function(){ var seen = [];"
            " JavaScriptObjCBridge.prototype._ctor = function(a, b) { seen.push(a, b, this instanceof "
            "JavaScriptObjCBridge); };"
            " new JavaScriptObjCBridge(1, 2); delete JavaScriptObjCBridge.prototype._ctor; return seen.join(); })()")
            .value,
        "string:1,2,true");
}

TEST_F(BridgeTest, ClassesRemovedFromTheRegistryAreGone) {
    // Registered after the engine started and still found, then gone after removal: the bridge
    // looks the class up at call time.
    ClassRegistry::instance().addClassMethod<int32_t()>("Temporary", "value", [] { return 7; });
    EXPECT_EQ(call("'Temporary', 'value'").value, "number:7");
    ClassRegistry::instance().removeClass("Temporary");
    EXPECT_NE(call("'Temporary', 'value'").err.find("result code: -5"), std::string::npos);
}

} // namespace
