// What hand-written bodies take from the core: their report lines are the
// engine's own, the script-function argument, and the script object of a
// native one.
#include "engine/bindings/manual/core/jsb_hand_body.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/ScriptEngineTest.h"

#include <string>

namespace {

class HandBodyTest : public testsupport::ScriptEngineTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(startEngine({[](se::Object*) { return true; }}));
    }
    void TearDown() override { stopEngine(); }
};

template <typename Report>
std::string written(const Report& report) {
    testsupport::OutputCapture capture;
    report();
    return capture.err();
}

TEST(HandBodyReports, AreTheEngineLinesForTheFileLineAndTextGiven) {
    // A text past the engine's length is cut where the engine cuts it.
    const std::string longText(1500, 'x');
    const struct {
        const char* file;
        int line;
        const char* text;
    } cases[] = {{"engine/bindings/manual/jsb_global.cpp", 12, "wrong number of arguments"},
                 {"/root/engine/bindings/auto/jsb_x_auto.cpp", 7, ""},
                 {"pinned/store.cpp", 242, longText.c_str()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(written([&] { jsb::reportError(c.file, c.line, "%s: %d", c.text, 3); }),
                  written([&] { se::internal::reportError(c.file, c.line, "%s: %d", c.text, 3); }));
        EXPECT_EQ(written([&] { jsb::reportPrecondition(c.file, c.line, "js_a", "%s: %d", c.text, 3); }),
                  written([&] { se::internal::reportPrecondition(c.file, c.line, "js_a", "%s: %d", c.text, 3); }));
    }
}

TEST_F(HandBodyTest, AScriptFunctionIsAFunctionOrNothing) {
    const struct {
        const char* script;
        bool function;
    } cases[] = {{"(function () {})", true}, {"(() => 1)", true}, {"({})", false}, {"7", false},
                 {"undefined", false},       {"null", false}};
    const se::Value earlier = eval("(function () {})");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const se::Value v = eval(c.script);
        // Anything but a function clears what the argument held.
        jsb::ScriptFunction fn;
        fn.fn = earlier.toObject();
        EXPECT_TRUE(jsb::ArgConverter<jsb::ScriptFunction>::from(v, &fn));
        EXPECT_EQ(fn.fn, c.function ? v.toObject() : nullptr);
    }
}

TEST_F(HandBodyTest, AScriptObjectIsFoundOnlyWhileThePointerMapBindsIt) {
    se::AutoHandleScope scope;
    int native = 0;
    int other = 0;
    se::Object* obj = se::Object::createPlainObject();
    obj->setPrivateData(&native);
    EXPECT_EQ(jsb::scriptObjectOf(&native), obj);
    EXPECT_EQ(jsb::scriptObjectOf(&other), nullptr);
    // A runtime that freed the native object takes it out of the map first.
    se::NativePtrToObjectMap::erase(&native);
    EXPECT_EQ(jsb::scriptObjectOf(&native), nullptr);
    obj->clearPrivateData(false);
    obj->decRef();
}

} // namespace
