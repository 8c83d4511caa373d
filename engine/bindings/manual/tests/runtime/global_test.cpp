// The global registration: `jsb`, `__gl`, the global functions, their
// argument checks, restarts and the clean-up hooks.
#include "engine/bindings/manual/tests/support/RuntimeFixture.h"

#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/core/jsb_class_extend.h"
#include "engine/events/ScriptObjects.h"
#include "engine/foundation/AutoreleasePool.h"

#include <gmock/gmock.h>

#include <cmath>
#include <regex>

using testing::HasSubstr;

namespace runtime_test {
namespace {

// Exercises the natives that the engine puts into the global scope by running short script texts
// and comparing the string result and the text written to standard error. The fixture starts an
// engine for the tests, and the script globals are the state that the calls within one test share
// until the engine is stopped or restarted. Expected error texts are put together from the two
// prefixes here plus the name of the native that refused the call. A second fixture seeds `jsb`
// before the registration runs, to check what happens when the name is already taken.
const char kReport[] = "[ERROR] (engine/bindings/manual/jsb_global, ";
// The message after this prefix ends without a newline, so in the expected texts the next
// "[ERROR]" follows it directly.
const char kPrecondition[] = "jsb: ERROR: File engine/bindings/manual/jsb_global: Line: ";

class GlobalTest : public RuntimeTest {
protected:
    // Runs a call and returns what it wrote to standard error, with line
    // numbers replaced by "N" so the tests do not depend on them.
    std::string errorsOf(const std::string& script, std::string* result = nullptr) {
        // The capture has to exist before the script runs, and a new one for each call keeps
        // earlier errors out of the comparison.
        Output output;
        const std::string r = run(script);
        if (result != nullptr) *result = r;
        // Digits are replaced only directly after "Line: ", ", " or ":". So "jsb_global, 120): "
        // becomes "jsb_global, N): " and "jsb_global:120" becomes "jsb_global:N", while
        // "arguments: 0" keeps its count because a space stands between the colon and the digit. A
        // new message with a count directly after a comma and space would lose that count here.
        return std::regex_replace(output.err(), std::regex("(Line: |, |:)[0-9]+"), "$1N");
    }
};

TEST_F(GlobalTest, RegistersJsbGlAndGlobals) {
    const char* jsbFunctions[] = {"garbageCollect",
                                  "dumpNativePtrToSeObjectMap",
                                  "setDebugViewText",
                                  "openDebugView",
                                  "disableBatchGLCommandsToNative",
                                  "openURL",
                                  "copyTextToClipboard",
                                  "setPreferredFramesPerSecond",
                                  "showInputBox",
                                  "hideInputBox",
                                  "updateInputBoxRect"};
    for (const char* name : jsbFunctions) EXPECT_EQ(run(std::string("typeof jsb.") + name), "function") << name;
    const char* globals[] = {"require",
                             "requireModule",
                             "__getPlatform",
                             "__getOS",
                             "__getOSVersion",
                             "__getCurrentLanguage",
                             "__getCurrentLanguageCode",
                             "__getVersion",
                             "__restartVM",
                             "__cleanScript",
                             "__isObjectValid",
                             "close"};
    // `typeof` gives "undefined" for an undeclared name instead of throwing, so a missing global
    // shows up as a plain mismatch labelled with its name.
    for (const char* name : globals) EXPECT_EQ(run(std::string("typeof ") + name), "function") << name;
    EXPECT_EQ(run("typeof performance.now"), "function");
    EXPECT_EQ(run("__gl instanceof WebGLRenderingContext"), "true");
    // The native accessors are checked as well as the script names, because C++ code reaches the
    // same objects through them. The clean-up test expects all three to be null once the engine
    // has stopped.
    EXPECT_NE(engine::jsbObject(), nullptr);
    EXPECT_NE(engine::glObject(), nullptr);
    EXPECT_NE(jsb_get_image_thread_pool(), nullptr);
}

TEST_F(GlobalTest, FixedAnswers) {
    EXPECT_EQ(run("__getOS()"), "iOS");
    // Some calls carry arguments the native has no use for, which pins that these natives do not
    // refuse a surplus.
    const char* noEffect[] = {"__getVersion()",         "__cleanScript(1, 2)",
                              "jsb.openDebugView('x')", "jsb.disableBatchGLCommandsToNative({})",
                              "jsb.hideInputBox(3)",    "jsb.garbageCollect()"};
    for (const char* call : noEffect) {
        // Takes in whatever the call writes so that it stays out of the test log; nothing is
        // asserted about it.
        Output quiet;
        EXPECT_EQ(run(std::string("String(") + call + ")"), "undefined") << call;
    }
}

TEST_F(GlobalTest, CleanupDropsObjectsAndRestartsMakeNewOnes) {
    // The markers are plain script properties, so they vanish only if the objects that carry them
    // are replaced.
    ASSERT_TRUE(evalOk("__gl.marker = 1; jsb.marker = 1;"));
    // The second round stops an engine that was itself started by a restart, which catches state
    // that survives only the first clean-up.
    for (int restart = 0; restart < 2; ++restart) {
        stopEngine();
        EXPECT_EQ(engine::jsbObject(), nullptr);
        EXPECT_EQ(engine::glObject(), nullptr);
        EXPECT_EQ(jsb_get_image_thread_pool(), nullptr);
        startEngine();
        EXPECT_EQ(run("typeof jsb.setPreferredFramesPerSecond + typeof __restartVM"), "functionfunction");
        // The marker has to be gone as well as the type being right: an old `__gl` object bound
        // again would pass the `instanceof` check alone.
        EXPECT_EQ(run("__gl instanceof WebGLRenderingContext && __gl.marker === undefined"), "true");
        EXPECT_EQ(run("String(jsb.marker)"), "undefined");
        // Marks the new objects, so that the next round again has something to lose.
        ASSERT_TRUE(evalOk("__gl.marker = 1; jsb.marker = 1;"));
    }
}

TEST_F(GlobalTest, RestartWithoutApplicationDoesNothing) {
    // Both calls run in one script, so the first has to return normally for the second to be
    // reached. The lookup after them shows that the `jsb` functions are still in place.
    EXPECT_EQ(run("String(__restartVM()) + String(__restartVM())"), "undefinedundefined");
    EXPECT_EQ(run("typeof jsb.openURL"), "function");
}

TEST_F(GlobalTest, CloseWithoutApplicationExitsWithStatusZero) {
    // In this style the child process runs the test binary again from the start instead of
    // continuing from a bare fork, which matters in a process that may already have threads
    // running, such as an image thread pool.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern matches whatever the child writes to standard error, so only the exit
    // status decides.
    EXPECT_EXIT(run("close()"), testing::ExitedWithCode(0), "");
}

TEST_F(GlobalTest, PerformanceNowCountsWholeMicroseconds) {
    // The values are milliseconds with a fraction, so multiplying by 1000 must give a whole
    // number: 0.123 becomes 123. The tolerance of 1e-6 absorbs floating-point rounding. `b >= a`
    // allows equality because two calls can fall into the same microsecond.
    const std::string r =
        run("var a = performance.now(), b = performance.now(), ok = b >= a && a >= 0;"
            "[a, b].forEach(function(v) { var us = v * 1000; if (Math.abs(us - Math.round(us)) > 1e-6) ok = false; });"
            "ok");
    EXPECT_EQ(r, "true");
}

TEST_F(GlobalTest, IsObjectValid) {
    // Only the address matters, as the key of the native-pointer map. Static storage keeps it good
    // until after the test body, when the fixture tears the engine down.
    static int nativeThing = 0;
    {
        // The handles end with this block; from then on the global property `bound` is what keeps
        // the script object reachable for the checks below.
        se::AutoHandleScope scope;
        se::Class* cls = se::Class::create("Bound", engine->getGlobalObject(), nullptr, nullptr);
        cls->install();
        se::Object* obj = se::Object::createObjectWithClass(cls);
        obj->setPrivateData(&nativeThing);
        engine->getGlobalObject()->setProperty("bound", se::Value(obj)); // the map keeps our reference
    }
    EXPECT_EQ(run("__isObjectValid(bound)"), "true");
    // Values with no native object behind them answer false and do not count as bad calls. A
    // refused call would give undefined, which `join` turns into an empty string, so the three
    // cases cannot be confused.
    EXPECT_EQ(run("[__isObjectValid({}), __isObjectValid(5), __isObjectValid(null)].join()"), "false,false,false");
    // Released inside a collection, the native object is gone at once; the
    // script object keeps its pointer until the next drain.
    engine->_setGarbageCollecting(true);
    jsb::releaseRuntimeObject(&nativeThing);
    engine->_setGarbageCollecting(false);
    EXPECT_EQ(run("__isObjectValid(bound)"), "false");
    // Before the drain the script object still holds a pointer that no longer counts as live;
    // after it the pointer has been dropped too. The answer must be false in both states.
    engine::drainAutoreleasePool();
    EXPECT_EQ(run("__isObjectValid(bound)"), "false");

    std::string result;
    EXPECT_EQ(errorsOf("String(__isObjectValid())", &result),
              std::string(kReport) + "N): Invalid number of arguments: 0. Expecting: 1\n"
                                     "[ERROR] Failed to invoke JSB_isObjectValid, location: "
                                     "engine/bindings/manual/jsb_global:N\n");
    EXPECT_EQ(result, "undefined");
    // The count must match exactly here, unlike `jsb.setPreferredFramesPerSecond`, which accepts a
    // surplus argument.
    EXPECT_THAT(errorsOf("__isObjectValid(1, 2)"), HasSubstr("Invalid number of arguments: 2. Expecting: 1\n"));
}

TEST_F(GlobalTest, ArgumentChecks) {
    struct Case {
        const char* call;
        const char* errors; // with line numbers as "N"; empty when the call passes
    };
    // An expected text is a prefix, the message and the failure line. A wrong count starts with R
    // and its message ends in a newline; a wrong type starts with P, names the function, and runs
    // on into F without a newline.
    const std::string P = std::string(kPrecondition);
    const std::string R = std::string(kReport);
    const std::string F = "[ERROR] Failed to invoke ";
    const std::string L = ", location: engine/bindings/manual/jsb_global:N\n";
    // The natives differ in how strictly they convert. `setDebugViewText` and
    // `setPreferredFramesPerSecond` take `true` as a number, and the former takes the number 2 as
    // its text, but `updateInputBoxRect` refuses `true` for y. Numeric strings such as '30' are
    // refused wherever a number is wanted. Each rectangle case has one bad argument, so the
    // message must name exactly that one.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"jsb.setDebugViewText(1, 'x')", ""},
        {"jsb.setDebugViewText(true, 2)", ""},
        {"jsb.setDebugViewText(1)",
         R + "N): wrong number of arguments: 1, was expecting 2\n" + F + "js_setDebugViewText" + L},
        {"jsb.setDebugViewText('1', 'x')",
         P + "N, Function: js_setDebugViewText\nConvert arg0 index failed!" + F + "js_setDebugViewText" + L},
        {"jsb.openURL()", R + "N): wrong number of arguments: 0, was expecting 1\n" + F + "JSB_openURL" + L},
        {"jsb.copyTextToClipboard()",
         R + "N): wrong number of arguments: 0, was expecting 1\n" + F + "JSB_copyTextToClipboard" + L},
        {"jsb.setPreferredFramesPerSecond()",
         R + "N): wrong number of arguments: 0, was expecting 1\n" + F + "JSB_setPreferredFramesPerSecond" + L},
        {"jsb.setPreferredFramesPerSecond(true)", ""},
        {"jsb.setPreferredFramesPerSecond(30, 'extra')", ""},
        {"jsb.setPreferredFramesPerSecond('30')", P + "N, Function: JSB_setPreferredFramesPerSecond\nfps is invalid!" +
                                                      F + "JSB_setPreferredFramesPerSecond" + L},
        {"jsb.updateInputBoxRect(1, 2, 3, 4)", ""},
        {"jsb.updateInputBoxRect(1, 2, 3)",
         R + "N): wrong number of arguments: 3, was expecting 4\n" + F + "JSB_updateInputBoxRect" + L},
        {"jsb.updateInputBoxRect('1', 2, 3, 4)",
         P + "N, Function: JSB_updateInputBoxRect\nx is invalid!" + F + "JSB_updateInputBoxRect" + L},
        {"jsb.updateInputBoxRect(1, true, 3, 4)",
         P + "N, Function: JSB_updateInputBoxRect\ny is invalid!" + F + "JSB_updateInputBoxRect" + L},
        {"jsb.updateInputBoxRect(1, 2, null, 4)",
         P + "N, Function: JSB_updateInputBoxRect\nwidth is invalid!" + F + "JSB_updateInputBoxRect" + L},
        {"jsb.updateInputBoxRect(1, 2, 3, {})",
         P + "N, Function: JSB_updateInputBoxRect\nheight is invalid!" + F + "JSB_updateInputBoxRect" + L},
        {"jsb.showInputBox()", R + "N): wrong number of arguments: 0, was expecting 1\n" + F + "JSB_showInputBox" + L},
    };
    for (const auto& c : cases) {
        std::string result;
        // A refused call gives undefined just as an accepted one does, so the error text is what
        // tells them apart.
        EXPECT_EQ(errorsOf("String(" + c.first + ")", &result), c.second) << c.first;
        EXPECT_EQ(result, "undefined") << c.first;
    }
}

TEST_F(GlobalTest, ShowInputBoxKeys) {
    // Holds the three required keys with good values, so that a case which appends one bad
    // optional key can fail on that key alone.
    const std::string base = "defaultValue: '', maxLength: 10, multiple: false";
    // An optional key may be absent, but once present it must have the right type: `confirmType:
    // undefined` is refused although leaving it out is fine. There is no loose conversion, so 1 is
    // not a boolean and '5' is not a number. The plain string in the last case has none of the
    // keys and is reported through `defaultValue`, the first one checked.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{" + base + "}", ""},
        {"{" + base +
             ", confirmHold: true, confirmType: 'done', inputType: 'text', originX: 1, originY: 2,"
             " width: 3, height: 4}",
         ""},
        {"Object.create({" + base + "})", ""}, // inherited keys count
        {"{maxLength: 10, multiple: false}", "defaultValue is invalid!"},
        {"{defaultValue: 3, maxLength: 10, multiple: false}", "defaultValue is invalid!"},
        {"{defaultValue: '', multiple: false}", "maxLength is invalid!"},
        {"{defaultValue: '', maxLength: 10}", "multiple is invalid!"},
        {"{" + base + ", confirmHold: 1}", "confirmHold is invalid!"},
        {"{" + base + ", confirmType: undefined}", "confirmType is invalid!"},
        {"{" + base + ", inputType: 5}", "inputType is invalid!"},
        {"{" + base + ", originX: '5'}", "originX is invalid!"},
        {"{" + base + ", originY: null}", "originY is invalid!"},
        {"{" + base + ", width: true}", "width is invalid!"},
        {"{" + base + ", height: []}", "height is invalid!"},
        {"'not an object'", "defaultValue is invalid!"},
    };
    for (const auto& c : cases) {
        const std::string err = errorsOf("String(jsb.showInputBox(" + c.first + "))");
        // An empty expectation means the call is accepted and must write nothing at all.
        if (c.second.empty()) {
            EXPECT_EQ(err, "") << c.first;
        } else {
            EXPECT_EQ(err, std::string(kPrecondition) + "N, Function: JSB_showInputBox\n" + c.second +
                               "[ERROR] Failed to invoke JSB_showInputBox, location: "
                               "engine/bindings/manual/jsb_global:N\n")
                << c.first;
        }
    }
}

TEST_F(GlobalTest, DumpNativePtrMapSortsByClassNameIgnoringCase) {
    // Four distinct addresses to serve as map keys; the expected lines are built from the same
    // addresses.
    static int natives[4];
    {
        se::AutoHandleScope scope;
        // Chosen so that the two orders differ: comparing by character code gives Assembler,
        // Label, assembler2, label, while ignoring case puts assembler2 second. They are created
        // out of order, so creation order does not pass either.
        const char* names[] = {"assembler2", "Label", "Assembler", "label"};
        for (int i = 0; i < 4; ++i) {
            se::Class* cls = se::Class::create(names[i], engine->getGlobalObject(), nullptr, nullptr);
            cls->install();
            se::Object* obj = se::Object::createObjectWithClass(cls);
            obj->setPrivateData(&natives[i]);
            // The native-pointer map takes over our reference.
            engine->getGlobalObject()->setProperty((std::string("obj") + std::to_string(i)).c_str(), se::Value(obj));
        }
    }
    Output output;
    EXPECT_EQ(run("String(jsb.dumpNativePtrToSeObjectMap())"), "undefined");
    // Splits the output into lines. A last line without a newline still counts, and a final
    // newline adds no empty entry, because `s` then equals the size and the loop ends.
    const std::vector<std::string> lines = [&] {
        std::vector<std::string> v;
        std::string out = output.out();
        for (size_t s = 0, e; s < out.size(); s = e + 1) {
            e = out.find('\n', s);
            if (e == std::string::npos) e = out.size();
            v.push_back(out.substr(s, e - s));
        }
        return v;
    }();
    // One header, four entries and one footer. This has to be an ASSERT, since the checks below
    // index up to `lines[5]`.
    ASSERT_EQ(lines.size(), 6u) << output.out();
    EXPECT_EQ(lines[0], ">>> total: 4, Dump (native -> jsobj) map begin");
    char expect[64];
    // Formatting with `%p` gives the expected text the platform's own spelling of a pointer.
    std::snprintf(expect, sizeof(expect), "Assembler: %p", static_cast<void*>(&natives[2]));
    EXPECT_EQ(lines[1], expect);
    std::snprintf(expect, sizeof(expect), "assembler2: %p", static_cast<void*>(&natives[0]));
    EXPECT_EQ(lines[2], expect);
    // "Label" and "label" are equal when case is ignored, so either may come first. The inequality
    // check below makes sure that they are two entries and not one printed twice.
    EXPECT_EQ(lines[3].substr(0, 7) == "Label: " || lines[3].substr(0, 7) == "label: ", true) << lines[3];
    EXPECT_EQ(lines[4].substr(0, 7) == "Label: " || lines[4].substr(0, 7) == "label: ", true) << lines[4];
    EXPECT_NE(lines[3], lines[4]);
    EXPECT_EQ(lines[5], ">>> total: 4, nonRefMap: 0, Dump (native -> jsobj) map end");
}

// Seeds `jsb` ahead of the global registration through the fixture's callback hook. The choice
// between object and number is a static member because `presetJsb` is a static function with no
// fixture instance to read from.
class ExistingJsbTest : public RuntimeTest {
protected:
    // Runs before the global registration and leaves "jsb" as an object or a number.
    static bool presetJsb(se::Object* global) {
        se::AutoHandleScope scope;
        if (s_presetNumber) {
            global->setProperty("jsb", se::Value(5));
            return true;
        }
        se::Object* obj = se::Object::createPlainObject();
        obj->setProperty("preset", se::Value(true));
        global->setProperty("jsb", se::Value(obj));
        // Gives up the reference that came with creating the object; the global property keeps the
        // script object alive from here on.
        obj->decRef();
        return true;
    }
    std::vector<se::ScriptEngine::RegisterCallback> extraCallbacksBefore() override { return {presetJsb}; }
    static bool s_presetNumber;
};
// The fixture starts its engine before the test body runs, so this default decides that the first
// start sees an object.
bool ExistingJsbTest::s_presetNumber = false;

TEST_F(ExistingJsbTest, ExistingJsbObjectIsKeptAndNonObjectsReplaced) {
    // `&&` yields the `typeof` result only when the preset property survived; otherwise the script
    // gives "false". One comparison thus shows that the object was kept and also extended.
    EXPECT_EQ(run("jsb.preset === true && typeof jsb.openURL"), "function");
    // Has to be set before the restart, because `presetJsb` reads it while the engine starts.
    s_presetNumber = true;
    restartEngine();
    EXPECT_EQ(run("typeof jsb + typeof jsb.openURL"), "objectfunction");
    // The flag is static and outlives this fixture, so it is put back for any later test that uses
    // the class.
    s_presetNumber = false;
}

TEST_F(GlobalTest, ExtendProperty) {
    // The call needs both sides in script: the class object that receives `extend`, and
    // `engine.Class.extend` as the source.
    ASSERT_TRUE(evalOk("var renderer = { Assembler: {} }; var engine = { Class: { extend: function() {} } };"));
    EXPECT_TRUE(jsb_set_extend_property("renderer", "Assembler"));
    // Strict equality shows that the very same function is shared, not a wrapper around it.
    EXPECT_EQ(run("renderer.Assembler.extend === engine.Class.extend"), "true");

    EXPECT_FALSE(jsb_set_extend_property("renderer", "Missing"));
    EXPECT_FALSE(jsb_set_extend_property("nothing", "Assembler"));
    // The class exists this time, but the source is a number and not a function. The call must
    // fail and leave the class without an `extend` property.
    ASSERT_TRUE(evalOk("renderer.Other = {}; engine.Class.extend = 5;"));
    EXPECT_FALSE(jsb_set_extend_property("renderer", "Other"));
    EXPECT_EQ(run("String(renderer.Other.extend)"), "undefined");
}

} // namespace
} // namespace runtime_test
