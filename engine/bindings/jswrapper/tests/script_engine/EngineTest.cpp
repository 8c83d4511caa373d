// The engine driven by real scripts: console output, error reports, the
// exception callbacks, collection and clean-up.
#include "TestBindings.h"
#include "TestSupport.h"

#include "engine/foundation/AutoreleasePool.h"

#include <atomic>
#include <thread>

namespace {

using setest::lines;
using setest::OutputCapture;

// Copies of what one exception callback was handed, so the text can be compared after the callback
// has returned.
struct Report {
    std::string location, message, stack;
};

class ScriptEngineTest : public setest::EngineTest {
protected:
    std::vector<Report> nativeReports;
    // Opt-in, so a test that doesn't look at native reports runs without a callback. It has to
    // come before the script that fails, as nothing reported earlier is collected.
    void captureNativeReports() {
        engine->setExceptionCallback([this](const char* location, const char* message, const char* stack) {
            nativeReports.push_back({location, message, stack});
        });
    }
};

// Pins the formatting rules by example. A known placeholder takes the next argument and left-over
// arguments are appended after a space; %q is not one, so it stays and 'x' is appended. A call of
// console.log without arguments, console.assert(false) without a message and log with a number add
// no entry to the expected list, and assert speaks up only for false.
TEST_F(ScriptEngineTest, ConsoleFunctionsPrintWithTheirPrefixes) {
    OutputCapture cap;
    ASSERT_TRUE(evalOk(R"(
        console.log('a %s b', 'x', 'y');
        console.log('a %q b', 'x');
        console.log('n', 1, true, null, undefined);
        console.log(0.5);
        console.log();
        console.debug('d');
        console.info('%d items', 3);
        console.warn('w');
        console.error('e');
        console.assert(true, 'never');
        console.assert(1, 'never either');
        console.assert(false, 'broken %s', 'rule');
        console.assert(false);
        log('plain');
        log(5);
        typeof scriptEngineType + scriptEngineType + (window === this);
    )"));
    EXPECT_EQ((std::vector<std::string>{
                  "JS: a x b y",
                  "JS: a %q b x",
                  "JS: n 1 true null undefined",
                  "JS: 0.5",
                  "JS: [DEBUG]: d",
                  "JS: [INFO]: 3 items",
                  "JS: [WARN]: w",
                  "JS: [ERROR]: e",
                  "JS: [ASSERT]: broken rule",
                  "JS: plain",
              }),
              lines(cap.out()));
    // Warnings and errors from the console go to the standard output as well; nothing may land in
    // the error stream.
    EXPECT_EQ("", cap.err());
    EXPECT_EQ("stringV8true", eval("typeof scriptEngineType + scriptEngineType + (window === this)").toString());
}

// One exception has three listeners besides the error output: the native callback, the script
// exception callback and the script's own __errorHandler. Each must be told, and with the same
// message and stack.
TEST_F(ScriptEngineTest, ThrownErrorIsReportedWithStackAndPassedToEveryHandler) {
    captureNativeReports();
    std::vector<Report> scriptReports;
    engine->setJSExceptionCallback([&](const char* location, const char* message, const char* stack) {
        scriptReports.push_back({location, message, stack});
    });
    ASSERT_TRUE(evalOk("var handled = []; function __errorHandler(file, line, msg, stack) {"
                       " handled.push([file, line, msg, stack].join('|')); }"));
    OutputCapture cap;
    EXPECT_FALSE(evalOk("function f() {\n  throw new Error('boom');\n}\nf();", "game/main.js"));
    // The location in the message carries 0:0; the true lines appear only in the frames. The
    // closing line comes from evalString itself, after the exception has been reported.
    EXPECT_EQ((std::vector<std::string>{
                  "ScriptEngine::evalString catch exception:",
                  "ERROR: Uncaught Error: boom, location: game/main.js:0:0",
                  "STACK:",
                  "[0]f@game/main.js:2",
                  "[1]anonymous@game/main.js:4",
                  "ScriptEngine::evalString script game/main.js, failed!",
              }),
              lines(cap.err()));
    ASSERT_EQ(1u, nativeReports.size());
    EXPECT_EQ("(see stack)", nativeReports[0].location);
    EXPECT_EQ("Uncaught Error: boom", nativeReports[0].message);
    EXPECT_EQ("[0]f@game/main.js:2\n[1]anonymous@game/main.js:4", nativeReports[0].stack);
    ASSERT_EQ(1u, scriptReports.size());
    EXPECT_EQ("Uncaught Error: boom", scriptReports[0].message);
    EXPECT_EQ("game/main.js|0|Uncaught Error: boom|[0]f@game/main.js:2\n[1]anonymous@game/main.js:4",
              eval("handled.join(';')").toString());
    // The script state survives.
    EXPECT_EQ(2.0, eval("1 + 1").toNumber());
}

// A script that does not parse has no frames, so unlike a thrown error it prints neither the catch
// line nor a stack, and the report names the file directly. The count of one checks that the
// failure isn't reported a second time by evalString.
TEST_F(ScriptEngineTest, SyntaxErrorIsReportedByTheListener) {
    captureNativeReports();
    OutputCapture cap;
    EXPECT_FALSE(evalOk("var x = ;", "bad.js"));
    EXPECT_EQ((std::vector<std::string>{
                  "ERROR: Uncaught SyntaxError: Unexpected token ';', location: bad.js:0:0",
                  "ScriptEngine::evalString script bad.js, failed!",
              }),
              lines(cap.err()));
    ASSERT_EQ(1u, nativeReports.size());
    EXPECT_EQ("bad.js:0:0", nativeReports[0].location);
}

// The handler throws on its first call. If that second exception were sent to the handler again,
// the two would recurse; one call and one message show that the chain is cut.
TEST_F(ScriptEngineTest, ExceptionInsideErrorHandlerIsReportedOnce) {
    ASSERT_TRUE(evalOk("var calls = 0; function __errorHandler() { calls++; throw new Error('again'); }"));
    OutputCapture cap;
    EXPECT_FALSE(evalOk("throw new Error('first');", "x.js"));
    std::vector<std::string> err = lines(cap.err());
    EXPECT_EQ(1, std::count(err.begin(), err.end(), "ERROR: __errorHandler has exception"));
    EXPECT_EQ(1.0, eval("calls").toNumber());
}

TEST_F(ScriptEngineTest, AThrowingErrorHandlerIsToldOnEveryPathOncePerExceptionAndNotCalledAgain) {
    ASSERT_TRUE(evalOk("var calls = 0; function __errorHandler() { calls++; throw new Error('again'); }"));
    // An exception from native code calling into script, as the tick, a touch
    // or an image callback do.
    se::Value throwing = eval("(function () { throw new Error('first'); })");
    // The same exception taken through two entries, a script evaluated by name and a function
    // object called from native code. Both must report alike, so the checks in the loop are
    // shared.
    const std::function<void()> paths[] = {
        [&] { EXPECT_FALSE(evalOk("throw new Error('first');", "x.js")); },
        [&] { EXPECT_FALSE(throwing.toObject()->call(se::EmptyValueArray, nullptr)); },
    };
    for (const auto& path : paths) {
        // The counter lives in the script and would carry over from the first path to the second.
        ASSERT_TRUE(evalOk("calls = 0;"));
        OutputCapture cap;
        path();
        const std::vector<std::string> err = lines(cap.err());
        EXPECT_EQ(1, std::count(err.begin(), err.end(), "ERROR: __errorHandler has exception")) << cap.err();
        // The handler's own exception is reported like any other, before its call fails.
        const auto again =
            std::find(err.begin(), err.end(), "ERROR: Uncaught Error: again, location: (no filename):0:0");
        ASSERT_NE(again, err.end()) << cap.err();
        // The reads of again[3] and again[4] below need at least five lines counted from this one.
        ASSERT_GE(err.end() - again, 5);
        EXPECT_EQ(again[3], "ERROR: __errorHandler has exception");
        EXPECT_NE(again[4].find("Invoking function (0x"), std::string::npos) << cap.err();
        EXPECT_EQ(1.0, eval("calls").toNumber());
    }
}

// Everything up to and including quick-scripts/ is cut from names in messages and frames, so
// /var/x/temp/quick-scripts/assets/a.js shows as assets/a.js. The closing failure line keeps the
// full path, by which the file can be found.
TEST_F(ScriptEngineTest, QuickScriptNamesAreShortenedButFailuresShowTheFullName) {
    captureNativeReports();
    OutputCapture cap;
    EXPECT_FALSE(evalOk("throw new Error('q');", "/var/x/temp/quick-scripts/assets/a.js"));
    std::vector<std::string> err = lines(cap.err());
    // Asserted rather than expected, because the checks below index up to err[4].
    ASSERT_EQ(5u, err.size());
    EXPECT_EQ("ERROR: Uncaught Error: q, location: assets/a.js:0:0", err[1]);
    EXPECT_EQ("[0]anonymous@assets/a.js:1", err[3]);
    EXPECT_EQ("ScriptEngine::evalString script /var/x/temp/quick-scripts/assets/a.js, failed!", err[4]);
}

TEST_F(ScriptEngineTest, EvalStringStopsAtZeroByteAndKeepsResultOnUndefined) {
    // The zero byte sits inside the array, and the length passed below counts the text behind it.
    // Evaluation succeeds only if the script ends at that byte, since the rest would be a syntax
    // error.
    const char text[] = "21 * 2\0 garbage that does not parse";
    se::Value result;
    ASSERT_TRUE(engine->evalString(text, sizeof(text) - 1, &result));
    EXPECT_EQ(42.0, result.toNumber());
    // The result still holds 42 from the call before: a script that yields undefined succeeds but
    // leaves the caller's value alone. A caller that reuses a value has to clear it first to tell
    // the two apart.
    ASSERT_TRUE(engine->evalString("undefined", -1, &result));
    EXPECT_EQ(42.0, result.toNumber());
}

TEST_F(ScriptEngineTest, EvalStringFromAnotherThreadIsRefused) {
    // Starts as true so that the false checked below must come from the call. The join makes the
    // write visible before it is read.
    bool ok = true;
    std::thread t([&] { ok = engine->evalString("1"); });
    t.join();
    EXPECT_FALSE(ok);
}

// A rejected promise doesn't throw, so the evaluation succeeds and the error output stays empty;
// only the exception callback hears of it. It gets an empty location, a fixed message, and the
// error's own text ahead of the frames in the stack.
TEST_F(ScriptEngineTest, UnhandledRejectionReachesCallbacksOnly) {
    captureNativeReports();
    OutputCapture cap;
    ASSERT_TRUE(evalOk("function reject() { Promise.reject(new Error('r')); }\nreject();", "p.js"));
    EXPECT_EQ("", cap.err());
    ASSERT_EQ(1u, nativeReports.size());
    EXPECT_EQ("", nativeReports[0].location);
    EXPECT_EQ("unhandledRejectedPromise", nativeReports[0].message);
    EXPECT_EQ("Error: r\nstacktrace: \n[0]reject@p.js:1\n[1]anonymous@p.js:2\n", nativeReports[0].stack);
}

TEST_F(ScriptEngineTest, CurrentStackTraceIsEmptyOutsideScript) { EXPECT_EQ("", engine->getCurrentStackTrace()); }

// Contrasts two ways of holding an object from native code. A reference keeps the native wrapper
// alive but not the script object behind it; only a root does that. So fn outlives the collection
// as an empty shell, and kept stays usable.
TEST_F(ScriptEngineTest, UnrootedObjectsAreCollectedRootedOnesSurvive) {
    se::AutoHandleScope scope;
    se::Value fnVal = eval("(function () { return 1; })");
    se::Object* fn = fnVal.toObject();
    // Without this reference the wrapper could go with the value below, and the later calls on fn
    // would use a destroyed object.
    fn->incRef();
    fnVal.setUndefined(); // drops the value's root: only native code holds it now
    se::Object* kept = se::Object::createPlainObject();
    kept->root();
    // Roots are counted: two taken and one given back leave one, which has to carry the object
    // through the collection.
    kept->root();
    kept->unroot();
    kept->setProperty("x", se::Value(5));
    collectGarbage();

    EXPECT_TRUE(fn->_getJSObject().IsEmpty());
    se::Value out;
    // Reading from or calling a wrapper whose script object is gone must fail in an orderly way,
    // leaving the output undefined, instead of reaching for an empty handle.
    EXPECT_FALSE(fn->getProperty("length", &out));
    EXPECT_TRUE(out.isUndefined());
    {
        OutputCapture cap;
        EXPECT_FALSE(fn->call(se::EmptyValueArray, nullptr));
        EXPECT_EQ("Function object is released!\n", cap.out());
    }
    EXPECT_TRUE(kept->getProperty("x", &out));
    EXPECT_EQ(5.0, out.toNumber());
    kept->unroot();
    kept->unroot(); // unrooting an unrooted object changes nothing
    EXPECT_EQ(0u, kept->getRootCount());
    fn->decRef();
    kept->decRef();
}

// Follows ten bound objects from creation to the collector. Each adds a live native object and an
// entry in both pointer maps, and finalization has to take all three away again, or a later object
// at a reused address would meet a stale entry.
TEST_F(ScriptEngineTest, BoundObjectsAreFinalizedByTheCollector) {
    setest::observed() = {};
    // Counted relative to this start, so objects that already exist do not disturb the check.
    int before = setest::Counter::liveCount;
    // Made inside a function and stored nowhere, so no script variable keeps them once it returns.
    ASSERT_TRUE(evalOk("(function () { for (var i = 0; i < 10; i++) new test.Counter(i); })();"));
    EXPECT_EQ(before + 10, setest::Counter::liveCount);
    EXPECT_EQ(10u, se::NativePtrToObjectMap::size());
    EXPECT_EQ(10u, se::CtorCreatedNativePtrMap::size());
    collectGarbage();
    EXPECT_EQ(10, setest::observed().finalized);
    // Noted from inside a finalizer: the engine says it is collecting while finalizers run, and
    // the next check shows it stops saying so afterwards.
    EXPECT_TRUE(setest::observed().collectingInFinalizer);
    EXPECT_FALSE(engine->isGarbageCollecting());
    EXPECT_EQ(before, setest::Counter::liveCount);
    EXPECT_EQ(0u, se::NativePtrToObjectMap::size());
    EXPECT_EQ(0u, se::CtorCreatedNativePtrMap::size());
}

TEST_F(ScriptEngineTest, PlainObjectCarriesPrivateDataThroughAHolder) {
    se::AutoHandleScope scope;
    // The finalizer below captures nothing, so it can report only through statics. They are set
    // again on entry because statics keep their values when the test runs repeatedly in one
    // process.
    static int finalized = 0;
    static void* seen = nullptr;
    finalized = 0;
    int native = 7;
    se::Object* obj = nullptr;
    {
        // Its own scope, so no local handle keeps the script object alive.
        se::AutoHandleScope inner;
        obj = se::Object::createPlainObject();
        obj->setFinalizeCallback([](void* p) {
            ++finalized;
            seen = p;
        });
        obj->setPrivateData(&native);
        EXPECT_EQ(&native, obj->getPrivateData());
        se::Value has;
        // A plain object has no place of its own for a native pointer, so the binding shows up as
        // a property holding another object.
        EXPECT_TRUE(obj->getProperty("__engine_private_data", &has));
        EXPECT_TRUE(has.isObject());
        se::Object* again = se::Object::getObjectWithPtr(&native);
        EXPECT_EQ(obj, again);
        // The lookup by pointer hands out a reference, which is given back here.
        again->decRef();
    }
    // Dropping every script reference: the holder dies with it and runs the finalizer.
    collectGarbage();
    EXPECT_EQ(1, finalized);
    EXPECT_EQ(&native, seen);
    // The finalizer must also have removed the map entry; only the address is used as a key here,
    // the native value is not read.
    EXPECT_EQ(se::NativePtrToObjectMap::end(), se::NativePtrToObjectMap::find(&native));

    // Clearing the binding removes the property at once.
    int other = 8;
    se::Object* obj2 = se::Object::createPlainObject();
    // Rooted, so that the missing property afterwards can be put down to clearPrivateData and not
    // to a collection.
    obj2->root();
    obj2->setPrivateData(&other);
    obj2->clearPrivateData();
    se::Value has;
    EXPECT_FALSE(obj2->getProperty("__engine_private_data", &has));
    EXPECT_EQ(nullptr, obj2->getPrivateData());
    EXPECT_EQ(0u, se::NativePtrToObjectMap::size());
    obj2->unroot();
    obj2->decRef();
    collectGarbage();
}

// Borrows a Counter method for a plain object, which has no native pointer behind it. The binding
// reports the failed precondition and then the failed call, and script sees undefined instead of
// an exception.
TEST_F(ScriptEngineTest, BindingReportsInvalidNativeObject) {
    OutputCapture cap;
    se::Value result = eval("String(test.Counter.prototype.add.call({}, 1))");
    std::string file = "engine/bindings/jswrapper/tests/script_engine/TestBindings";
    // The first message ends without a newline, so the [ERROR] part follows directly on its line.
    // Line numbers come from constants of the test bindings and are not written out here.
    EXPECT_EQ("jsb: ERROR: File " + file + ": Line: " + std::to_string(setest::kAddPreconditionLine) +
                  ", Function: js_test_Counter_add\njs_test_Counter_add : Invalid Native Object"
                  "[ERROR] Failed to invoke js_test_Counter_add, location: " +
                  file + ":" + std::to_string(setest::kAddEntryLine) + "\n",
              cap.err());
    EXPECT_EQ("undefined", result.toString());
}

// new succeeds although the class has no constructor to make a native object, so the failure
// appears only at the first use. The variable s stays global for the second half, where the same
// object is refused as an argument.
TEST_F(ScriptEngineTest, InstanceOfClassWithoutConstructorHasNoNativeObject) {
    OutputCapture cap;
    se::Value result = eval("var s = new test.Sprite(); String(s.kind())");
    EXPECT_NE(std::string::npos, cap.err().find("js_test_Sprite_kind : Invalid Native Object")) << cap.err();
    EXPECT_EQ("undefined", result.toString());
    // Nor does the pointer conversion take it for a bound object.
    OutputCapture cap2;
    eval("new test.Counter(1).takeSprite(s)");
    EXPECT_NE(std::string::npos, cap2.err().find("Error processing arguments")) << cap2.err();
}

// Each of these mistakes is reported but does not throw, which is why evalOk succeeds throughout.
// The wrong count, the wrong argument and the wrong new value each have their own message,
// followed by the same kind of closing line.
TEST_F(ScriptEngineTest, BindingReportsWrongCountAndConversion) {
    std::string file = "engine/bindings/jswrapper/tests/script_engine/TestBindings";
    ASSERT_TRUE(evalOk("var c = new test.Counter(1);"));
    {
        OutputCapture cap;
        ASSERT_TRUE(evalOk("c.add(1, 2)"));
        EXPECT_EQ("[ERROR] (" + file + ", " + std::to_string(setest::kAddCountLine) +
                      "): wrong number of arguments: 2, was expecting 1\n"
                      "[ERROR] Failed to invoke js_test_Counter_add, location: " +
                      file + ":" + std::to_string(setest::kAddEntryLine) + "\n",
                  cap.err());
    }
    // A number, a bound object of another class and an object without a binding: the conversion to
    // a Sprite must turn down all three, and the message is the same for each.
    for (const char* arg : {"5", "new test.Counter()", "{}"}) {
        OutputCapture cap;
        ASSERT_TRUE(evalOk(std::string("c.takeSprite(") + arg + ")"));
        EXPECT_EQ("jsb: ERROR: File " + file + ": Line: " + std::to_string(setest::kTakeSpriteConvertLine) +
                      ", Function: js_test_Counter_takeSprite\njs_test_Counter_takeSprite : Error processing arguments"
                      "[ERROR] Failed to invoke js_test_Counter_takeSprite, location: " +
                      file + ":" + std::to_string(setest::kTakeSpriteEntryLine) + "\n",
                  cap.err())
            << arg;
    }
    {
        OutputCapture cap;
        ASSERT_TRUE(evalOk("c.value = 'nope'"));
        EXPECT_EQ("jsb: ERROR: File " + file + ": Line: " + std::to_string(setest::kValueSetterLine) +
                      ", Function: js_test_Counter_set_value\njs_test_Counter_set_value : Error processing new value"
                      "[ERROR] Failed to invoke js_test_Counter_set_value, location: " +
                      file + ":" + std::to_string(setest::kValueSetterEntryLine) + "\n",
                  cap.err());
    }
    // A failed body still hands back what it left in its return value.
    OutputCapture cap;
    // The body reports failure after setting its return value to 7, and script still receives the
    // 7. A body that may fail late must therefore leave nothing there that script should not see.
    EXPECT_EQ(7.0, eval("test.failing()").toNumber());
}

// Walks one Counter through its members: 2 plus 3 gives 5, the setter stores 10, and set picks its
// overload from the count and types of the arguments. lastOverload is a native field that script
// cannot see, so reading it there gives undefined and the 1 in the joined text.
TEST_F(ScriptEngineTest, MethodsGettersSettersAndOverloads) {
    EXPECT_EQ(5.0, eval("var c = new test.Counter(2); c.add(3)").toNumber());
    EXPECT_EQ(10.0, eval("c.value = 10; c.value").toNumber());
    EXPECT_EQ("1,4", eval("c.set(4); [c.lastOverload === undefined ? 1 : 0, c.value].join()").toString());
    ASSERT_TRUE(evalOk("c.set('name', 6)"));
    se::Value cv = eval("c");
    // Borrowed from the script object, which owns it; the global c keeps both alive for the checks
    // below.
    auto* native = static_cast<setest::Counter*>(cv.toObject()->getPrivateData());
    EXPECT_EQ(2, native->lastOverload);
    EXPECT_EQ("name", native->label);
    EXPECT_EQ(6.0, native->value);
    OutputCapture cap;
    // Two ways to match no overload: one argument of the wrong type and a count that none accepts.
    // Both end in the count message, so set(true) complains about 1 argument although one overload
    // takes one.
    ASSERT_TRUE(evalOk("c.set(true); c.set(1, 2, 3)"));
    std::vector<std::string> err = lines(cap.err());
    // Two lines for each failed call, so the second call's message starts at err[2].
    ASSERT_EQ(4u, err.size());
    EXPECT_EQ("[ERROR] (engine/bindings/jswrapper/tests/script_engine/TestBindings, " +
                  std::to_string(setest::kSetOverloadLine) + "): wrong number of arguments: 1",
              err[0]);
    EXPECT_NE(std::string::npos, err[2].find("wrong number of arguments: 3"));
}

// A returned number reaches script unchanged, whether it goes back as a small
// integer or as a double: the edges of the integer range, negative zero,
// fractions, NaN and the infinities.
TEST_F(ScriptEngineTest, ReturnedNumbersKeepTheirExactValue) {
    // Besides the special values, the list takes both sides of the limits of 32-bit and 31-bit
    // signed integers: 2147483647 is the largest 32-bit one and 2147483648 no longer fits;
    // 1073741823 and 1073741824 do the same for 31 bits.
    const char* cases[] = {
        "0",          "-0",          "1",          "-1",         "0.5",         "-2147483648",  "2147483647",
        "2147483648", "-2147483649", "1073741823", "1073741824", "-1073741825", "4294967296.5", "1e300",
        "-1e-300",    "NaN",         "Infinity",   "-Infinity"};
    ASSERT_TRUE(evalOk("var rc = new test.Counter(0);"));
    for (const char* text : cases) {
        // Object.is tells 0 from -0 and finds NaN equal to itself, which === does not. The sum is
        // compared with the script's own sum, because -0 + 0 is 0 and not -0.
        std::string script = std::string("rc.value = ") + text +
                             "; var got = rc.value, back = rc.add(0); Object.is(got, " + text +
                             ") && Object.is(back, " + text + " + 0) ? 'same' : String(got)";
        EXPECT_EQ("same", eval(script.c_str()).toString()) << text;
    }
}
// Covers the ways into a constructor: a static factory, whose body finds no native receiver; new,
// which calls a script _ctor once with the same argument; and a script subclass that calls ctor
// itself, so 4 plus 5 gives 9.
TEST_F(ScriptEngineTest, StaticFunctionsSeeNoNativeThisAndCtorRunsOnce) {
    setest::observed() = {};
    EXPECT_TRUE(eval("test.Counter.create() instanceof test.Counter").toBoolean());
    EXPECT_TRUE(setest::observed().staticSawNullThis);
    EXPECT_EQ("3|1", eval("var seen = [];"
                          "test.Counter.prototype._ctor = function (v) { seen.push(v); };"
                          "var k = new test.Counter(3); k.value + '|' + seen.length")
                         .toString());
    // A script subclass binds through the prototype's "ctor".
    EXPECT_EQ(9.0, eval("function Sub() { this.ctor(4); }"
                        "Sub.prototype = Object.create(test.Counter.prototype);"
                        "var s = new Sub(); s.add(5)")
                       .toNumber());
    // The object was made by a script function, not by the class, so its binding hangs on the same
    // property that plain objects use.
    EXPECT_TRUE(eval("'__engine_private_data' in s").toBoolean());
}

// During the call the argument carries exactly one root, which protects it should the body trigger
// a collection. The root must be gone when the call returns, or an object once passed to native
// code could not be collected again.
TEST_F(ScriptEngineTest, ObjectArgumentsAreRootedForTheCallOnly) {
    setest::observed() = {};
    ASSERT_TRUE(evalOk("var c = new test.Counter(); var arg = new test.Counter(); c.inspect(arg);"));
    EXPECT_EQ(1u, setest::observed().argRootCountDuringCall);
    se::Value arg = eval("arg");
    // The value from eval holds its own root; nothing else is left from the call.
    EXPECT_EQ(1u, arg.toObject()->getRootCount());
}

// The factory hands out a native SubSprite, and script must see its most derived class, so both
// instanceof checks hold. Converting the same pointer again has to find the existing script object
// instead of making a second one.
TEST_F(ScriptEngineTest, NativeSubclassBecomesItsScriptClassAndIsCached) {
    int before = setest::Sprite::liveCount;
    EXPECT_EQ("SubSprite|true|true|true", eval("var a = test.makeSubSprite();"
                                               "[a.kind(), a instanceof test.SubSprite, a instanceof test.Sprite,"
                                               " new test.Counter().takeSprite(a) === 'SubSprite'].join('|')")
                                              .toString());
    EXPECT_EQ(before + 1, setest::Sprite::liveCount);

    se::AutoHandleScope scope;
    se::Value a = eval("a");
    auto* sprite = static_cast<setest::Sprite*>(a.toObject()->getPrivateData());
    // The single reference belongs to the script object. A cached conversion must not add another,
    // or the sprite would outlive its script object.
    EXPECT_EQ(1u, sprite->getReferenceCount());
    se::Value again;
    bool cached = false;
    ASSERT_TRUE(native_ptr_to_seval<setest::Sprite>(sprite, &again, &cached));
    EXPECT_TRUE(cached);
    EXPECT_EQ(a.toObject(), again.toObject());
    EXPECT_EQ(1u, sprite->getReferenceCount());

    se::Value none;
    ASSERT_TRUE(native_ptr_to_seval<setest::Sprite>(nullptr, &none));
    EXPECT_TRUE(none.isNull());
    // Starts out as a real pointer, so the null seen afterwards proves that the conversion wrote
    // it. Null is accepted as a valid argument, while the number below is refused.
    setest::Sprite* back = sprite;
    EXPECT_TRUE(seval_to_native_ptr(se::Value::Null, &back));
    EXPECT_EQ(nullptr, back);
    EXPECT_FALSE(seval_to_native_ptr(se::Value(1.0), &back));
    void* untyped = nullptr;
    EXPECT_TRUE(seval_to_native_ptr(a, &untyped));
    EXPECT_EQ(sprite, untyped);

    // Released by the script object's finalizer once scripts let go.
    a.setUndefined();
    again.setUndefined();
    ASSERT_TRUE(evalOk("a = null;"));
    collectGarbage();
    EXPECT_EQ(before, setest::Sprite::liveCount);
}

// A rooted conversion leaves a root on the object that does not belong to the value it returns.
// The object therefore survives although v is cleared and no script refers to it, and the one who
// asked for the conversion has to undo the root.
TEST_F(ScriptEngineTest, RootedConversionSurvivesCollection) {
    se::AutoHandleScope scope;
    auto* sprite = new setest::SubSprite();
    se::Value v;
    ASSERT_TRUE(native_ptr_to_rooted_seval<setest::Sprite>(sprite, &v));
    se::Object* obj = v.toObject();
    EXPECT_EQ(1u, obj->getRootCount());
    v.setUndefined();
    collectGarbage();
    se::Object* found = se::Object::getObjectWithPtr(sprite);
    ASSERT_EQ(obj, found);
    EXPECT_FALSE(found->_getJSObject().IsEmpty());
    // Gives back the reference the lookup took, not the one the conversion left.
    found->decRef();
    // What a destruction listener does: unbind, unroot, release.
    auto it = se::NativePtrToObjectMap::find(sprite);
    // Unbinding comes before the release: once the sprite is freed, its address may be reused, and
    // an entry left in the map would then lead to the wrong script object.
    se::NativePtrToObjectMap::erase(it);
    obj->clearPrivateData(false);
    obj->unroot();
    obj->decRef();
    // Gives back the reference the sprite was created with.
    sprite->release();
}

TEST_F(ScriptEngineTest, ObjectFactoriesAndQueries) {
    se::AutoHandleScope scope;
    const float floats[] = {1.5f, 2.5f, 9.0f};
    // The size is in bytes. Ten bytes hold two whole floats of four bytes each, so the rest is
    // dropped and the third value, 9.0, is not copied; the length is 2 and the data 8 bytes.
    se::Object* f32 = se::Object::createTypedArray(se::Object::TypedArrayType::FLOAT32, floats, 10);
    uint32_t length = 0;
    ASSERT_TRUE(f32->getArrayLength(&length));
    EXPECT_EQ(2u, length);
    uint8_t* data = nullptr;
    size_t bytes = 0;
    ASSERT_TRUE(f32->getTypedArrayData(&data, &bytes));
    EXPECT_EQ(8u, bytes);
    EXPECT_EQ(2.5f, reinterpret_cast<float*>(data)[1]);
    // Asking for the wrong kind of data fails and also clears the pointer, so the address from the
    // call before cannot be used by mistake.
    EXPECT_FALSE(f32->getArrayBufferData(&data, &bytes));
    EXPECT_EQ(nullptr, data);
    EXPECT_TRUE(f32->isTypedArray());
    f32->decRef();

    // Without source data the array starts out filled with zeros.
    se::Object* u8 = se::Object::createTypedArray(se::Object::TypedArrayType::UINT8, nullptr, 4);
    EXPECT_EQ("0,0,0,0", u8->toString());
    u8->decRef();
    {
        OutputCapture cap;
        // Types that cannot be created give null and a message. The two messages carry no newline,
        // so they run together in the expected text.
        EXPECT_EQ(nullptr, se::Object::createTypedArray(se::Object::TypedArrayType::NONE, nullptr, 4));
        EXPECT_EQ(nullptr, se::Object::createTypedArray(se::Object::TypedArrayType::UINT8_CLAMPED, nullptr, 4));
        EXPECT_EQ("Don't pass se::Object::TypedArrayType::NONE to createTypedArray API!"
                  "Doesn't support to create Uint8ClampedArray with Object::createTypedArray API!",
                  cap.err());
    }

    se::Object* buf = se::Object::createArrayBufferObject("abc", 3);
    EXPECT_EQ("[object ArrayBuffer]", buf->toString());
    ASSERT_TRUE(buf->getArrayBufferData(&data, &bytes));
    EXPECT_EQ("abc", std::string(reinterpret_cast<char*>(data), bytes));
    EXPECT_FALSE(buf->getTypedArrayData(&data, &bytes));
    buf->decRef();

    // Script lists integer keys first, which puts 2 ahead of a although it was written later. The
    // length is an ordinary property here, and its 3.7 is cut to 3.
    se::Value obj = eval("({a: 1, 2: 0, length: 3.7})");
    std::vector<std::string> keys;
    ASSERT_TRUE(obj.toObject()->getAllKeys(&keys));
    EXPECT_EQ((std::vector<std::string>{"2", "a", "length"}), keys);
    ASSERT_TRUE(obj.toObject()->getArrayLength(&length));
    EXPECT_EQ(3u, length);
    EXPECT_EQ("[object Object]", obj.toString() == "" ? obj.toObject()->toString() : "");
    keys.clear();
    // The gap in the literal has no key of its own, so index 2 is left out.
    ASSERT_TRUE(eval("[1,2,,4]").toObject()->getAllKeys(&keys));
    EXPECT_EQ((std::vector<std::string>{"0", "1", "3"}), keys);

    se::Object* arr = se::Object::createArrayObject(2);
    arr->setArrayElement(0, se::Value(1));
    arr->setArrayElement(1, se::Value(2));
    EXPECT_EQ("1,2", arr->toString());
    EXPECT_TRUE(arr->isArray());
    arr->decRef();

    se::Object* json = se::Object::createJSONObject("{\"k\": [1, \"s\"]}");
    ASSERT_NE(nullptr, json);
    se::Value k;
    ASSERT_TRUE(json->getProperty("k", &k));
    EXPECT_EQ("1,s", k.toObject()->toString());
    json->decRef();
    // Text that does not parse yields null, so a caller has to check before using the object.
    EXPECT_EQ(nullptr, se::Object::createJSONObject("{broken"));

    EXPECT_FALSE(engine->getGlobalObject()->attachObject(engine->getGlobalObject()));
}

// Each element is held from the moment it is given: a collection while later
// ones are made takes none of the earlier ones.
TEST_F(ScriptEngineTest, ArraysMadeInOneStepKeepEveryElementThroughCollections) {
    se::AutoHandleScope scope;
    se::Object* arr = se::Object::createArrayObject(4, [this](uint32_t i, se::Value* element) {
        // Runs before each element is made, so from the second call on there are earlier elements
        // that a collection could take.
        collectGarbage();
        // Nothing but the element refers to the new object.
        se::AutoHandleScope inner;
        se::Object* obj = se::Object::createPlainObject();
        obj->setProperty("i", se::Value(i));
        // Takes its own reference, so the decRef below leaves the wrapper alive. It asks for no
        // root, and the inner scope drops the local handle on return: from then on it is up to the
        // array's maker to keep the script object alive.
        element->setObject(obj);
        obj->decRef();
        return true;
    });
    ASSERT_NE(nullptr, arr);
    // Takes a reference before the creating one is given back on the next line; in the other order
    // the wrapper could be gone already.
    se::Value kept(arr);
    arr->decRef();
    engine->getGlobalObject()->setProperty("made", kept);
    EXPECT_EQ("0,1,2,3", eval("made.map(function (o) { return o.i; }).join()").toString());

    // The callback would fail if it were called, so getting an array shows that a length of zero
    // doesn't call it.
    se::Object* empty = se::Object::createArrayObject(0, [](uint32_t, se::Value*) { return false; });
    ASSERT_NE(nullptr, empty);
    EXPECT_TRUE(empty->isArray());
    EXPECT_EQ("", empty->toString());
    empty->decRef();
    // The third element, index 2, is refused, and then there is no array at all, not a shorter
    // one.
    EXPECT_EQ(nullptr, se::Object::createArrayObject(3, [](uint32_t i, se::Value* element) {
                  element->setNumber(i);
                  return i < 2;
              }));
}

// Strings reach a binding as the script engine's own UTF-8 form of them,
// whatever their length, with zero bytes, pairs and lone surrogates.
TEST_F(ScriptEngineTest, StringArgumentsArriveAsTheirUtf8Bytes) {
    ASSERT_TRUE(evalOk("var c = new test.Counter(0);"));
    se::Value cv = eval("c");
    auto* native = static_cast<setest::Counter*>(cv.toObject()->getPrivateData());
    // The escapes reach the script unexpanded and become characters there: a two-byte and a
    // three-byte one, a surrogate pair, a zero byte in the middle, and a high and a low surrogate
    // on their own. The last entry makes 400 characters, to get past any buffer for short texts.
    for (const char* literal : {"''", "'name'", "'\\u00e9\\u6f22'", "'\\ud83d\\ude00'", "'a\\u0000b'", "'\\ud800x'",
                                "'x\\udc00'", "'long'.repeat(100)"}) {
        se::AutoHandleScope scope;
        // The overload with a text and a number stores the text in label, where the check can read
        // the bytes that arrived.
        ASSERT_TRUE(evalOk((std::string("var s = ") + literal + "; c.set(s, 1)").c_str())) << literal;
        v8::Isolate* isolate = v8::Isolate::GetCurrent();
        v8::Local<v8::Context> context = isolate->GetCurrentContext();
        v8::Local<v8::Value> original =
            context->Global()->Get(context, v8::String::NewFromUtf8Literal(isolate, "s")).ToLocalChecked();
        // The engine's own conversion serves as the reference, so the test needn't spell out what
        // becomes of a lone surrogate. The length is passed along below because a zero byte would
        // otherwise cut the text short.
        v8::String::Utf8Value expected(isolate, original);
        EXPECT_EQ(std::string(*expected, static_cast<size_t>(expected.length())), native->label) << literal;
    }
}

// A binding's arguments stay its own while calls it makes go deeper than any
// before them.
TEST_F(ScriptEngineTest, ArgumentsSurviveDeeperCallsMadeDuringTheCall) {
    // Each echo runs the callback, which goes one level deeper, before its result is pushed. The
    // innermost text, d19, is therefore pushed first, and reversing gives d0 to d19. An argument
    // overwritten by a deeper call would show up as a wrong or repeated name.
    EXPECT_EQ("d0,d1,d2,d3,d4,d5,d6,d7,d8,d9,d10,d11,d12,d13,d14,d15,d16,d17,d18,d19",
              eval("var out = [];"
                   "function down(n) { if (n < 20) out.push(test.echo(function () { down(n + 1); }, 'd' + n)); }"
                   "down(0); out.reverse().join()")
                  .toString());
}

// Attaching and detaching are carried out by functions the scripts define, so this test supplies
// its own registry. It records the second argument with a sign, and +3,-3 shows that the attached
// object arrives there and in the right order.
TEST_F(ScriptEngineTest, AttachAndDetachCallTheScriptsRegistry) {
    ASSERT_TRUE(evalOk("var jsb = {refs: []};"
                       "jsb.registerNativeRef = function (a, b) { jsb.refs.push('+' + b.n); };"
                       "jsb.unregisterNativeRef = function (a, b) { jsb.refs.push('-' + b.n); };"));
    se::Value owner = eval("({})");
    se::Value other = eval("({n: 3})");
    EXPECT_TRUE(owner.toObject()->attachObject(other.toObject()));
    EXPECT_TRUE(owner.toObject()->detachObject(other.toObject()));
    EXPECT_EQ("+3,-3", eval("jsb.refs.join()").toString());
}

// Calls with few arguments pass them from the stack, longer ones from the
// heap: every count reaches the function whole, in order, with its receiver.
TEST_F(ScriptEngineTest, CallsPassEveryArgumentInOrder) {
    se::Value fn = eval("(function () { return this.tag + ':' + Array.prototype.join.call(arguments); })");
    se::Value receiver = eval("({tag: 'r'})");
    // 15, 16 and 17 stand on both sides of 16, 0 checks the call without arguments, and 40 is well
    // beyond.
    for (size_t count : {0u, 1u, 15u, 16u, 17u, 40u}) {
        se::ValueArray args;
        std::string expected = "r:";
        for (size_t i = 0; i < count; ++i) {
            // Mixes texts among the numbers, so a swapped or shifted argument changes the result:
            // three arguments would give r:0,s1,2. The r in front comes from the receiver's tag.
            if (i % 3 == 1) {
                args.emplace_back("s" + std::to_string(i));
                expected += "s" + std::to_string(i);
            } else {
                args.emplace_back(static_cast<double>(i));
                expected += std::to_string(i);
            }
            if (i + 1 < count) expected += ",";
        }
        se::Value result;
        ASSERT_TRUE(fn.toObject()->call(args, receiver.toObject(), &result)) << count;
        EXPECT_EQ(expected, result.toString()) << count;
    }
}

// The error thrown inside is reported first, and the failed call adds its own line at the end. The
// function's address differs between runs, so only the text up to it is compared.
TEST_F(ScriptEngineTest, ThrowingCallIsReportedAndFails) {
    se::Value fn = eval("(function () { throw new Error('inside'); })");
    OutputCapture cap;
    EXPECT_FALSE(fn.toObject()->call(se::EmptyValueArray, nullptr));
    std::vector<std::string> err = lines(cap.err());
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(0u, err.back().find("[ERROR] (engine/bindings/jswrapper/v8/Object, ")) << cap.err();
    EXPECT_NE(std::string::npos, err.back().find("): Invoking function (0x"));
    EXPECT_NE(std::string::npos, cap.err().find("ERROR: Uncaught Error: inside"));
}

// A piece of the start's state that records what happens to it.
struct RecordingPiece final : se::StartState::Piece {
    // Static, since a piece is built without arguments and has no other way to learn where to
    // write. Null switches the recording off.
    static std::vector<std::string>* events;
    static void record(const std::string& event) {
        if (events != nullptr) events->push_back(event);
    }
    RecordingPiece() { record("made"); }
    ~RecordingPiece() override { record("destroyed"); }
    void releaseScriptValues() override {
        // Notes whether the engine is still valid at this moment: values have to be released while
        // scripts can still run.
        record(std::string("released, engine ") + (se::ScriptEngine::getInstance()->isValid() ? "running" : "gone"));
        held.setUndefined();
    }
    se::Value held;
};
std::vector<std::string>* RecordingPiece::events = nullptr;

// Follows one piece through clean-up and the next start. The order of the events is the contract:
// the piece gives up its script values while the engine runs and is destroyed only later, and
// after clean-up neither the state nor the piece can be reached.
TEST_F(ScriptEngineTest, EachStartHasItsOwnStateWhichCleanUpReleasesAndDestroys) {
    std::vector<std::string> events;
    RecordingPiece::events = &events;
    ASSERT_NE(nullptr, se::StartState::current());
    RecordingPiece* first = se::StartState::piece<RecordingPiece>();
    EXPECT_EQ(first, se::StartState::piece<RecordingPiece>()); // one per start
    // Held with a root, so the object stays alive through held alone once the temporary from eval
    // is gone.
    first->held.setObject(eval("({marker: 1})").toObject(), true);
    {
        OutputCapture quiet;
        engine->cleanup();
    }
    EXPECT_EQ(nullptr, se::StartState::current());
    EXPECT_EQ(nullptr, se::StartState::piece<RecordingPiece>());
    EXPECT_EQ((std::vector<std::string>{"made", "released, engine running", "destroyed"}), events);
    {
        OutputCapture quiet;
        engine->start();
    }
    // A new start begins from nothing.
    RecordingPiece* second = se::StartState::piece<RecordingPiece>();
    // Checked for null and for an empty value, not for a new address, because the allocator may
    // hand out the old one again.
    ASSERT_NE(nullptr, second);
    EXPECT_TRUE(second->held.isUndefined());
    // Three events from the first start and one more made for the second.
    EXPECT_EQ(4u, events.size());
    // The second piece is destroyed after this function has returned, when the local list no
    // longer exists; without this line it would write to it.
    RecordingPiece::events = nullptr;
}

// Pushing a task only queues it. The first drain runs it and the second must not run it again,
// since the pool lets go of it once it has run.
TEST_F(ScriptEngineTest, CleanupTaskRunsAtTheNextDrain) {
    int runs = 0;
    CleanupTask::pushTaskToAutoReleasePool([&runs] { ++runs; });
    EXPECT_EQ(0, runs);
    engine::drainAutoreleasePool();
    EXPECT_EQ(1, runs);
    engine::drainAutoreleasePool();
    EXPECT_EQ(1, runs);
}

// Restart: hooks run once per start, nothing survives clean-up.
TEST(ScriptEngineRestart, RestartLeavesNothingBehind) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // Taken once before the rounds, and each round has to come back to it; wrappers left behind by
    // one clean-up would show as a growing difference.
    size_t instancesBefore = se::Object::_instanceCount();
    int beforeInit = 0, afterInit = 0, beforeCleanup = 0, afterCleanup = 0;
    // The hooks are added anew in each round because a start uses them up. If they were kept, the
    // first counter would read 1, 3 and 6 instead of 1, 2 and 3.
    for (int round = 0; round < 3; ++round) {
        engine->addBeforeInitHook([&] { ++beforeInit; });
        engine->addAfterInitHook([&] { ++afterInit; });
        engine->addBeforeCleanupHook([&] { ++beforeCleanup; });
        engine->addAfterCleanupHook([&] { ++afterCleanup; });
        engine->addBeforeInitHook([] { JSBClassRegistry::init(); });
        engine->addAfterCleanupHook([] { JSBClassRegistry::destroy(); });
        engine->addRegisterCallback(setest::registerTestBindings);
        OutputCapture cap;
        auto startTime = engine->getStartTime();
        ASSERT_TRUE(engine->start());
        EXPECT_NE(startTime, engine->getStartTime());
        EXPECT_EQ(round + 1, beforeInit);
        EXPECT_EQ(round + 1, afterInit);
        // Two Counters and one sprite have native objects, the empty object has none, hence 3
        // entries in the map. All are held by globals, so only the clean-up can free them.
        ASSERT_TRUE(engine->evalString("var keep = [new test.Counter(1), test.makeSubSprite(), {}];"
                                       "globalThis.keep2 = new test.Counter(2);"));
        EXPECT_EQ(3u, se::NativePtrToObjectMap::size());
        engine->cleanup();
        EXPECT_FALSE(engine->isValid());
        EXPECT_EQ(round + 1, beforeCleanup);
        EXPECT_EQ(round + 1, afterCleanup);
        EXPECT_EQ(0u, se::NativePtrToObjectMap::size());
        EXPECT_EQ(0u, se::CtorCreatedNativePtrMap::size());
        EXPECT_EQ(0u, se::Class::_classCount());
        // -1 stands for a count that cannot be taken because no engine is running; the same value
        // appears in the clean-up's own output below.
        EXPECT_EQ(-1, se::Object::_liveObjectCount());
        EXPECT_EQ(instancesBefore, se::Object::_instanceCount());
        EXPECT_EQ(0, setest::Counter::liveCount);
        EXPECT_EQ(0, setest::Sprite::liveCount);
        std::vector<std::string> out = lines(cap.out());
        // The first 30 characters are exactly the expected text, so the rest of the version is
        // left open.
        EXPECT_EQ("Initializing V8, version: 10.2", out.at(0).substr(0, 30));
        // Counted from the end, since the lines before the clean-up may vary in number.
        EXPECT_EQ("ScriptEngine::cleanup begin ...", out[out.size() - 4]);
        EXPECT_EQ("GC begin ..., (js->native map) size: 0, all objects: -1", out[out.size() - 3]);
        EXPECT_EQ("ScriptEngine::cleanup end ...", out.back());
    }
    // A start with nothing to register initialises but reports false.
    OutputCapture cap;
    EXPECT_FALSE(engine->start());
    EXPECT_TRUE(engine->isValid());
    // The start returned false but left a running engine, so it has to be cleaned up all the same.
    engine->cleanup();
}

// Gives a start something to register: without a callback it would report false, although the
// engine runs.
bool registerNothing(se::Object*) { return true; }

// A host makes the next start's isolate ahead, while the GL driver loads: the
// start runs on it as on any other, later starts make their own, and one made
// for a start that never comes goes with the engine (LeakSanitizer holds the
// sanitizer build to that).
TEST(ScriptEngineRestart, AnIsolateMadeAheadServesTheNextStartAndGoesWithTheEngineUnused) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->prepareIsolate();
    // The second call finds an isolate already waiting and must not leave one of them without an
    // owner.
    engine->prepareIsolate();
    // The first round uses the isolate prepared above, the second has to make its own. Both must
    // look the same from outside, down to the line announcing the version.
    for (int round = 0; round < 2; ++round) {
        OutputCapture cap;
        int beforeInit = 0;
        engine->addBeforeInitHook([&beforeInit] { ++beforeInit; });
        engine->addRegisterCallback(registerNothing);
        ASSERT_TRUE(engine->start());
        EXPECT_EQ(1, beforeInit);
        EXPECT_NE(nullptr, v8::Isolate::GetCurrent());
        se::Value result;
        EXPECT_TRUE(engine->evalString("[1, 2, 3].map(function (x) { return x * 2; }).join()", -1, &result));
        EXPECT_EQ("2,4,6", result.toString());
        engine->cleanup();
        // Clean-up also leaves the isolate, so nothing on this thread may use script handles after
        // it.
        EXPECT_EQ(nullptr, v8::Isolate::GetCurrent());
        EXPECT_EQ("Initializing V8, version: 10.2", lines(cap.out()).at(0).substr(0, 30));
    }
    // Prepared but not used by any start: destroying the instance must free it. The fresh instance
    // taken afterwards shows that the engine can still start without it.
    engine->prepareIsolate();
    se::ScriptEngine::destroyInstance();
    engine = se::ScriptEngine::getInstance();
    OutputCapture quiet;
    engine->addRegisterCallback(registerNothing);
    ASSERT_TRUE(engine->start());
    EXPECT_TRUE(engine->evalString("1"));
    engine->cleanup();
}

// A termination asked for while no engine runs (a signal between two starts)
// ends the next start's first script, and holds until cancelled.
TEST(ScriptEngineTermination, ARequestBeforeAStartEndsItsScriptsUntilCancelled) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    OutputCapture quiet;
    se::ScriptEngine::terminateExecution();
    engine->addRegisterCallback(registerNothing);
    // The pending request must not make the start itself fail; it takes effect on the first script
    // evaluated afterwards.
    ASSERT_TRUE(engine->start());
    EXPECT_FALSE(engine->evalString("var ran = 1;"));
    se::ScriptEngine::cancelTermination();
    se::Value result;
    // The answer undefined shows that the assignment in the refused script did not run, and
    // getting an answer at all shows that the cancellation worked.
    EXPECT_TRUE(engine->evalString("typeof ran", -1, &result));
    EXPECT_EQ("undefined", result.toString());
    engine->cleanup();
}

// Requests from another thread at any point of set-up and clean-up (a
// signal's watchdog) leave every start whole.
TEST(ScriptEngineTermination, RequestsDuringSetUpAndCleanUpLeaveTheEngineWhole) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // Asked for once before the thread exists, so that the first round already has a pending
    // request even if the thread is slow to begin.
    se::ScriptEngine::terminateExecution();
    std::atomic<bool> done{false};
    std::thread requester([&done] {
        while (!done) se::ScriptEngine::terminateExecution();
    });
    // Many short rounds, because the requests arrive at arbitrary moments and each round offers
    // them other points to hit.
    for (int round = 0; round < 40; ++round) {
        OutputCapture quiet;
        engine->addRegisterCallback(registerNothing);
        EXPECT_TRUE(engine->start());
        EXPECT_TRUE(engine->isValid());
        // The request holds across set-up, so even this trivial script has to be ended.
        EXPECT_FALSE(engine->evalString("1"));
        engine->cleanup();
    }
    // The requester has to be stopped and joined before the cancellation; a request arriving after
    // it would stay pending and end the scripts of whatever starts the engine next.
    done = true;
    requester.join();
    se::ScriptEngine::cancelTermination();
}

} // namespace
