// The row vocabulary on a small module of its own: class rows with a parent,
// constructors with arguments, properties, hand-written bodies and module
// functions, installed in declaration order with the shape's reports.
#include "engine/bindings/manual/jsb_binding_shape.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/ScriptEngineTest.h"

#include <gmock/gmock.h>

#include <new>
#include <regex>

namespace {

// A small module is declared with the row macros, installed in a fresh engine and checked from
// scripts. The rows fill this file's module object when the program is built; registerRows then
// puts the classes on a "rows" namespace object and each function on the object its row names. The
// fixture registers that step at engine start, and the tests compare script results and the exact
// error reports.
class Counter : public engine::Ref {
public:
    explicit Counter(int32_t start = 0) : value(start) {}
    int32_t get() const { return value; }
    void set(int32_t v) { value = v; }
    int32_t value;
};

// Adds no members of its own, so apart from construction, what a script can do with it comes from
// its parent row, Counter.
class Tally final : public Counter {
public:
    using Counter::Counter;
};

// A hand-written body: reports under the name and at the line of its row.
bool describe(se::State& s, const jsb::Site& site) {
    auto* counter = jsb::nativeThis<Counter>(s);
    // Null when `this` carries no native counter, as with a plain object. Returning false after
    // the report adds the "Failed to invoke" line.
    if (counter == nullptr) {
        jsb::reportInvalidNative(site);
        return false;
    }
    s.rval().setString("counter at " + std::to_string(counter->value));
    return true;
}

// Without an argument the result is 0, so args()[0] is read only when it exists.
bool js_rows_twice(se::State& s) {
    s.rval().setNumber(s.args().empty() ? 0 : s.args()[0].toNumber() * 2);
    return true;
}

bool js_rows_half(se::State& s) {
    s.rval().setNumber(s.args().empty() ? 0 : s.args()[0].toNumber() / 2);
    return true;
}

} // namespace

// Members appear on the prototype in row order, and a row may follow another class's rows, as
// "describe" does. Counter takes no argument or one integer, Tally only one integer. Its class row
// names Counter as parent and comes after Counter's.
JSB_MODULE_ROWS()
JSB_CLASS(rows, Counter, Counter, "Counter", void)
JSB_CONSTRUCTOR(
    rows, test, Counter, [] { return new (std::nothrow) Counter(); },
    [](int32_t start) { return new (std::nothrow) Counter(start); })
JSB_PROPERTY(rows, Counter, "value", get_value, &Counter::get, set_value, &Counter::set)
JSB_METHOD(rows, Counter, "add", add, [](Counter* c, int32_t n) { return c->value += n; })
JSB_CLASS(rows, Tally, Tally, "Tally", Counter)
JSB_CONSTRUCTOR(rows, test, Tally, [](int32_t start) { return new (std::nothrow) Tally(start); })
JSB_CUSTOM(rows, Counter, "describe", describe, describe)
JSB_FUNCTION("global", "twice", js_rows_twice)
JSB_FUNCTION("rows", "half", js_rows_half)

namespace {

bool registerRows(se::Object* global) {
    se::Value holder;
    // The namespace object must exist first, since the classes and the "rows" functions are both
    // installed on it.
    se::Object* ns = jsb::namespaceObject(global, "rows", &holder);
    jsb_this_module().installClasses(ns);
    jsb_this_module().defineFunctions("global", global);
    jsb_this_module().defineFunctions("rows", ns);
    return true;
}

// The path as the reports print it, without the extension.
const char kFile[] = "engine/bindings/manual/tests/core/rows_test";

class RowsTest : public testsupport::ScriptEngineTest {
protected:
    void SetUp() override { ASSERT_TRUE(startEngine({registerRows}, true)); }
    void TearDown() override { stopEngine(); }

    // What a script writes to standard error, line numbers as "N".
    std::string reportsOf(const std::string& script) {
        testsupport::OutputCapture capture;
        run(script);
        // Only digits directly after one of the three prefixes are replaced, so ":57" becomes ":N"
        // while the count in "arguments: 2" stays readable.
        return std::regex_replace(capture.err(), std::regex("(Line: |, |:)[0-9]+"), "$1N");
    }
};

TEST_F(RowsTest, ClassesGetTheirRowsInDeclarationOrderAndTheirParent) {
    EXPECT_EQ(run("Object.getOwnPropertyNames(rows.Counter.prototype).join()"), "value,add,describe,constructor");
    // Tally has no member rows, so add, value and describe are found through the parent: 3 + 2
    // gives 5 in all three.
    EXPECT_EQ(run("var t = new rows.Tally(3); [t instanceof rows.Counter, t.add(2), t.value, t.describe()].join()"),
              "true,5,5,counter at 5");
    EXPECT_EQ(run("Object.keys(rows).join()"), "Counter,Tally,half");
}

TEST_F(RowsTest, ConstructorsTakeArgumentsByOverload) {
    EXPECT_EQ(run("[new rows.Counter().value, new rows.Counter(7).value].join()"), "0,7");
    const std::string at = std::string(", location: ") + kFile + ":N\n";
    // No constructor takes two arguments, so the report gives the count; in the next case the
    // count fits but 'x' is no integer, so the conversion is reported instead.
    EXPECT_EQ(reportsOf("new rows.Counter(1, 2)"), std::string("[ERROR] (") + kFile +
                                                       ", N): wrong number of arguments: 2\n" +
                                                       "[ERROR] Failed to invoke js_rows_Counter_constructor" + at);
    EXPECT_EQ(reportsOf("new rows.Tally('x')"),
              std::string("jsb: ERROR: File ") + kFile + ": Line: N, Function: js_rows_Tally_constructor\n" +
                  "js_rows_Tally_constructor : Error processing arguments[ERROR] Failed to invoke "
                  "js_rows_Tally_constructor" +
                  at);
}

TEST_F(RowsTest, PropertiesConvertTheirValueAndReportUnderTheirOwnNames) {
    // `c` is a script global and lives on into the later runs: 4 + 1 makes it 5, and the refused
    // `{}` below must leave that 5 in place.
    EXPECT_EQ(run("var c = new rows.Counter(1); c.value = 4; c.add(1)"), "5");
    const std::string at = std::string(", location: ") + kFile + ":N\n";
    const std::string where = std::string("jsb: ERROR: File ") + kFile + ": Line: N, Function: ";
    EXPECT_EQ(reportsOf("c.value = {}"), where +
                                             "js_rows_Counter_set_value\njs_rows_Counter_set_value : Error "
                                             "processing new value[ERROR] Failed to invoke "
                                             "js_rows_Counter_set_value" +
                                             at);
    EXPECT_EQ(run("c.value"), "5");
    // The new object inherits the accessor but has no native counter behind it, so the getter
    // reports an invalid native object.
    EXPECT_EQ(reportsOf("Object.create(rows.Counter.prototype).value"),
              where +
                  "js_rows_Counter_get_value\njs_rows_Counter_get_value : Invalid Native Object[ERROR] Failed to "
                  "invoke js_rows_Counter_get_value" +
                  at);
    // The hand-written body reports in the same form as the getter, under its own row's name.
    EXPECT_EQ(reportsOf("rows.Counter.prototype.describe.call({})"),
              where +
                  "js_rows_Counter_describe\njs_rows_Counter_describe : Invalid Native Object[ERROR] Failed to "
                  "invoke js_rows_Counter_describe" +
                  at);
}

TEST_F(RowsTest, ModuleFunctionsGoOnTheObjectTheirTargetNames) {
    // `twice` exists only on the global object and `half` only on `rows`; looking for either on
    // the other object gives undefined.
    EXPECT_EQ(run("[twice(4), rows.half(8), typeof half, typeof rows.twice].join()"), "8,4,undefined,undefined");
}

} // namespace
