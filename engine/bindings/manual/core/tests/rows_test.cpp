// The row vocabulary on a small module of its own: class rows with a parent,
// constructors with arguments, properties, hand-written bodies and module
// functions, installed in declaration order with the shape's reports.
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "rows_lamp.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/ScriptEngineTest.h"

#include <gmock/gmock.h>

#include <new>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

// Derives from engine::Ref, unlike Bag and Gauge below, so objects made by its script constructor
// follow the counted ownership of the class rows.
class Counter : public engine::Ref {
public:
    explicit Counter(int32_t start = 0) : value(start) {}
    int32_t get() const { return value; }
    void set(int32_t v) { value = v; }
    int32_t value;
};

// Adds nothing of its own: value, add and describe have to reach it through the parent named in
// its class row, which is what the inheritance test reads.
class Tally final : public Counter {
public:
    using Counter::Counter;
};

// A hand-written body: reports under the name and at the line of its row.
bool describe(se::State& s, const jsb::Site& site) {
    auto* counter = jsb::nativeThis<Counter>(s);
    if (counter == nullptr) {
        jsb::reportInvalidNative(site);
        return false;
    }
    // The receiver may be a Tally as well, because the row sits on the parent's prototype; a Tally
    // holding 5 answers "counter at 5".
    s.rval().setString("counter at " + std::to_string(counter->value));
    return true;
}

// Not reference counted: owned by the script constructor that made it.
struct Bag {
    Bag(int32_t a_, std::string b_) : a(a_), b(std::move(b_)) {}
    // Counts deletions so that a test can tell how many bags a garbage collection really
    // destroyed.
    ~Bag() { ++deleted; }
    int32_t a;
    std::string b;
    static int deleted;
};
int Bag::deleted = 0;
// Has static storage and must never be deleted. A script object handed out for it therefore has to
// be collected without touching the bag itself.
Bag sharedBag(0, "shared");

int extended = 0;
void markExtended() { ++extended; }

bool js_rows_twice(se::State& s) {
    // A call without arguments answers 0 instead of failing, so the body never reads past an empty
    // argument list.
    s.rval().setNumber(s.args().empty() ? 0 : s.args()[0].toNumber() * 2);
    return true;
}

// Not reference counted, made and finalized by hand-written bodies.
struct Gauge {
    int32_t level = 0;
    static int made;
    static int finalized;
};
// Both counters last for the whole process and survive an engine restart, so tests reset them or
// compare against an earlier reading.
int Gauge::made = 0;
int Gauge::finalized = 0;

// Owned by the native side, which hands it out again and again.
struct Keeper {
    int32_t id = 7;
};
// One object behind every call of the "shared" row, so its address is the key under which the
// tests find its script object in the pointer map.
Keeper sharedKeeper;

// A runtime object that keeps its script object in a slot of its own; its
// storage is given to a new object at the same address in the tests.
struct Pooled : engine::HasScriptSlot {
    explicit Pooled(int32_t v) : id(v) {}
    int32_t id;
};
// Raw bytes with the alignment of Pooled. Destroying the object and building another here gives a
// new object at the old address, which a heap allocation could not promise.
alignas(Pooled) unsigned char pooledStorage[sizeof(Pooled)];
// Valid as an object only between the placement new and the destructor call that PooledRowsTest
// makes; the other tests must not call the rows of Pooled.
Pooled* pooled() { return reinterpret_cast<Pooled*>(pooledStorage); }

// A plain object's storage, with its count reports pinned to one place.
std::vector<std::string> g_stored;

bool js_rows_half(se::State& s) {
    s.rval().setNumber(s.args().empty() ? 0 : s.args()[0].toNumber() / 2);
    return true;
}

// An argument type that refuses a string before anything converts.
struct Dial {
    int32_t value = 0;
};

// Reports of their own, each leaving an answer that tells which ran.
struct DialReports {
    static void wrongCount(se::State& s, const jsb::Site& site, size_t expected) {
        // The answer is set before the report, and a failed call still hands it to the script:
        // turn(2) both logs an error and evaluates to "count".
        s.rval().setString("count");
        se::internal::reportError(site.file, site.line, "%s wants %d", site.name, static_cast<int>(expected));
    }
    static void notConverted(se::State& s, const jsb::Site& site) {
        s.rval().setString("converted");
        se::internal::reportError(site.file, site.line, "%s: not a dial", site.name);
    }
    static void refused(se::State& s, const jsb::Site& site, uint32_t code) {
        // The code itself becomes the answer, so a test can read from the script which check
        // refused: 5 is the argument type, 11 the rule, and another number the call's own verdict.
        s.rval().setInt32(static_cast<int32_t>(code));
        se::internal::reportError(site.file, site.line, "%s refused %u", site.name, code);
    }
};

// 0 lets the call go: a dial above 10 is refused with 11.
uint32_t dialRule(const Dial& d, int32_t) { return d.value > 10 ? 11u : 0u; }

} // namespace

namespace jsb {
template <>
struct ArgConverter<Dial> {
    // Looks at the raw value before any argument is converted. The string "2" is refused with 5
    // here even though the second argument of the same call could not be converted either.
    static uint32_t refuse(const se::Value& v) { return v.isString() ? 5u : 0u; }
    // Reuses the int32 conversion, so an object such as {} fails here and is reported as not
    // converted, while a string never gets this far when refuse is asked first.
    static bool from(const se::Value& v, Dial* out) { return seval_to_int32(v, &out->value); }
};
} // namespace jsb

// Rows find their class by the name they give, not by their place: the "describe" row stands after
// the class row of Tally and still lands on Counter's prototype. Among the rows of one class, the
// written order is the order of the properties, and the tests compare it.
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
JSB_CTOR_METHOD(rows, Tally, js_rows_Tally_constructor, js_test_Tally_finalize)
JSB_EXTEND(rows, Tally, markExtended)
JSB_CLASS(rows, Bag, Bag, "Bag", void)
JSB_POSITIONAL_CONSTRUCTOR(rows, test, Bag,
                           [](int32_t a, const std::string& b) { return new (std::nothrow) Bag(a, b); })
JSB_METHOD(rows, Bag, "fill", fill,
           jsb::withDefaults(
               [](Bag* bag, int32_t x, jsb::Int32Low16 y, int32_t z) {
                   // With a = 1, fill(1) gives 1 + 1 = 2 for the first part. The default 0x12345
                   // keeps its low 16 bits, 0x2345 or 9029, and z is 9, so the answer is
                   // "2,9029,9".
                   return std::to_string(bag->a + x) + "," + std::to_string(y.value) + "," + std::to_string(z);
               },
               0x12345, 9))
// Listed here, in the module's order; its rows are in rows_lamp.cpp.
JSB_SHARED_CLASS(rows, Lamp, Lamp, "Lamp", void)
JSB_METHOD(rows, Bag, "hold", hold, [](Bag*, jsb::ScriptObject o) { return o.obj != nullptr; })
JSB_STATIC(rows, Bag, "shared", shared, [] { return &sharedBag; })
JSB_FUNCTION("global", "twice", js_rows_twice)
JSB_FUNCTION("rows", "half", js_rows_half)

JSB_CLASS(rows, Gauge, Gauge, "Gauge", void)
static bool js_rows_Gauge_finalize(se::State& s) {
    // The gauge came from new in the constructor body below, so it is deleted here; the count goes
    // up once for each finalized script object.
    delete static_cast<Gauge*>(s.nativeThisObject());
    ++Gauge::finalized;
    return true;
}
JSB_FINALIZER_BODY(rows, Gauge, js_rows_Gauge_finalize)
static bool js_rows_Gauge_constructor(se::State& s) {
    // From here on the script object carries the gauge, and the finalizer is the one place that
    // deletes it.
    s.thisObject()->setPrivateData(new Gauge());
    ++Gauge::made;
    return true;
}
JSB_LIFETIME(rows, Gauge, js_rows_Gauge_constructor, js_rows_Gauge_finalize)
static bool gauge_peek(se::State& s) {
    auto* gauge = jsb::nativeThis<Gauge>(s);
    if (gauge == nullptr) {
        // Names the body and this very line instead of taking a site from the row, so the report
        // says gauge_peek although scripts call the property "level".
        jsb::reportInvalidNative(jsb::Site{"gauge_peek", __FILE__, __LINE__});
        return false;
    }
    s.rval().setInt32(gauge->level);
    return true;
}
static bool gauge_poke(se::State& s) {
    auto* gauge = jsb::nativeThis<Gauge>(s);
    // Stores ten times the value, which proves that a write went through this setter: after level
    // = 4 the getter answers 40. Without an argument the level stays as it is and the call still
    // succeeds.
    if (gauge != nullptr && !s.args().empty()) gauge->level = static_cast<int32_t>(s.args()[0].toNumber()) * 10;
    return gauge != nullptr;
}
JSB_ACCESSOR_BODY(rows, Gauge, "level", gauge_peek, gauge_poke)
static bool gauge_isEmpty(se::State& s) {
    auto* gauge = jsb::nativeThis<Gauge>(s);
    // Only sets the answer when there is a gauge; otherwise the false result below makes the call
    // fail, without a report from the body.
    if (gauge != nullptr) s.rval().setBoolean(gauge->level == 0);
    return gauge != nullptr;
}
JSB_GETTER_BODY(rows, Gauge, "empty", gauge_isEmpty)
JSB_CONSTANT(rows, Gauge, "FULL", js_rows_Gauge_FULL, 100)
static bool gauge_made(se::State& s) {
    // Needs no receiver, since it reads a count that belongs to the class and not to one gauge.
    s.rval().setInt32(Gauge::made);
    return true;
}
JSB_STATIC_BODY(rows, Gauge, "made", gauge_made)
// A hand-written static that reports under its row's name.
static bool gauge_label(se::State& s, const jsb::Site& site) {
    // The site's name is the name built from the row, so label(1, 2) answers "js_rows_Gauge_label
    // 2".
    s.rval().setString(std::string(site.name) + " " + std::to_string(s.args().size()));
    return true;
}
JSB_CUSTOM_STATIC(rows, Gauge, "label", label, gauge_label)
JSB_STATIC(rows, Gauge, "mix", mix, jsb::withDefaults([](int32_t a, int32_t b, double c) { return a + b + c; }, 2, 0.5))
JSB_METHOD(rows, Gauge, "at", at, [](Gauge* g, jsb::Index i) { return g->level + static_cast<int32_t>(i); })
// A refusal after the call: a negative sum answers its magnitude as the code.
JSB_STATIC_REPORTING(
    rows, Gauge, "turn", turn, DialReports, jsb::checked(dialRule, [](Dial d, int32_t by) {
        // Runs only after dialRule has let the converted values through. For turn(2, 3) the sum 5
        // is the answer; for turn(2, -9) it is -7, which the next line turns into a refusal with
        // code 7.
        const int32_t sum = d.value + by;
        return sum < 0 ? jsb::Verdict<int32_t>{0, static_cast<uint32_t>(-sum)} : jsb::Verdict<int32_t>{sum};
    }))
JSB_STATIC(rows, Gauge, "clamp", clamp, jsb::checked(dialRule, [](Dial d, int32_t) { return d.value; }))
JSB_CLASS_OWNED_BY(rows, Keeper, Keeper, "Keeper", void, Runtime)
JSB_STATIC(rows, Keeper, "shared", shared, [] { return &sharedKeeper; })
JSB_METHOD(rows, Keeper, "id", id, [](Keeper* k) { return k->id; })
JSB_CLASS_OWNED_BY(rows, Pooled, Pooled, "Pooled", void, Runtime)
JSB_STATIC(rows, Pooled, "current", current, [] { return pooled(); })
JSB_METHOD(rows, Pooled, "id", id, [](Pooled* p) { return p->id; })

// Rows for a class that an earlier row installed: its constructor gets the
// statics and constants.
JSB_CLASS_ROWS(rows, GaugeMore, Gauge)
static bool gauge_half(se::State& s) {
    // A fixed number is enough here: the test only has to see that the row reached the constructor
    // an earlier row had installed.
    s.rval().setInt32(50);
    return true;
}
JSB_STATIC_BODY(rows, GaugeMore, "half", gauge_half)
JSB_CONSTANT(rows, GaugeMore, "EMPTY", js_rows_Gauge_EMPTY, 0)
static bool gauge_double(se::State& s) {
    auto* gauge = jsb::nativeThis<Gauge>(s);
    // Works on the stored level, so after level = 2, kept as 20 by gauge_poke, double() answers
    // 40.
    if (gauge != nullptr) s.rval().setInt32(gauge->level * 2);
    return gauge != nullptr;
}
// These rows are installed after the class itself, which is why EMPTY and double follow
// "constructor" in the property names that a test lists.
JSB_METHOD_BODY(rows, GaugeMore, "double", gauge_double)

namespace {
bool js_rows_store_put(se::State& s, const jsb::Site& site) {
    // Exactly one argument is taken; a wrong count is reported at the site passed in, which the
    // pinned rows below set, and nothing is stored.
    if (s.args().size() != 1) {
        se::internal::reportError(site.file, site.line, "Invalid number of arguments");
        return false;
    }
    // The forced conversion lets every kind of value be stored as text, so put(2) keeps "2".
    g_stored.push_back(s.args()[0].toStringForce());
    return true;
}
bool js_rows_store_size(se::State& s, const jsb::Site& site) {
    // A property read passes no arguments, so the size is answered; the check mirrors the one in
    // js_rows_store_put.
    if (!s.args().empty()) {
        se::internal::reportError(site.file, site.line, "Invalid number of arguments");
        return false;
    }
    s.rval().setInt32(static_cast<int32_t>(g_stored.size()));
    return true;
}
} // namespace
// Replaces the place where the row is written by a fixed file and line. Reports then stay the same
// when code in this file moves, and the test can compare the number 242 itself.
JSB_PINNED_SITE(js_rows_store_put, "pinned/store.cpp", 242)
JSB_PINNED_SITE(js_rows_store_size, "pinned/store.cpp", 335)
JSB_FUNCTION("store", "put", js_rows_store_put)
JSB_OBJECT_GETTER("store", "size", js_rows_store_size)

namespace {

// Runs at each engine start and builds everything the scripts use. A target name such as "rows" in
// a JSB_FUNCTION row is only a label: the object passed beside it here receives the functions.
bool registerRows(se::Object* global) {
    se::Value holder;
    se::Object* ns = jsb::namespaceObject(global, "rows", &holder);
    // Classes go in before functions, so Object.keys(rows) lists the seven classes first, then
    // half, then store.
    jsb_this_module().installClasses(ns);
    jsb_this_module().defineFunctions("global", global);
    jsb_this_module().defineFunctions("rows", ns);
    // The new object is referenced by no script yet, so it stays rooted in this scope until the
    // namespace holds it as its "store" property and its functions are defined.
    se::ScopedObjectRoot store(se::Object::createPlainObject());
    ns->setProperty("store", se::Value(store.get()));
    jsb_this_module().defineFunctions("store", store.get());
    return true;
}

// Written without ".cpp", because the reports print the path with its extension removed.
const char kFile[] = "engine/bindings/manual/core/tests/rows_test";

class RowsTest : public testsupport::ScriptEngineTest {
protected:
    // Each test gets a fresh engine with all rows installed again, while the static counters,
    // g_stored and sharedBag carry over from test to test.
    void SetUp() override { ASSERT_TRUE(startEngine({registerRows}, true)); }
    void TearDown() override { stopEngine(); }

    // What a script writes to standard error, line numbers as "N".
    std::string reportsOf(const std::string& script) {
        testsupport::OutputCapture capture;
        run(script);
        // Digits are replaced only directly after "Line: ", ", " or ":". The place "rows_test:431"
        // becomes "rows_test:N", but "arguments: 2" keeps its count because a space follows the
        // colon, so the tests can still compare counts.
        return std::regex_replace(capture.err(), std::regex("(Line: |, |:)[0-9]+"), "$1N");
    }
};

TEST_F(RowsTest, ClassesGetTheirRowsInDeclarationOrderAndTheirParent) {
    // The inherited lookup is left out by getOwnPropertyNames, so this shows just what Counter's
    // own rows put there, with "constructor" after them.
    EXPECT_EQ(run("Object.getOwnPropertyNames(rows.Counter.prototype).join()"), "value,add,describe,constructor");
    EXPECT_EQ(run("var t = new rows.Tally(3); [t instanceof rows.Counter, t.add(2), t.value, t.describe()].join()"),
              "true,5,5,counter at 5");
    // GaugeMore adds no key, since its rows extend the installed Gauge and make no class of their
    // own.
    EXPECT_EQ(run("Object.keys(rows).join()"), "Counter,Tally,Bag,Lamp,Gauge,Keeper,Pooled,half,store");
}

TEST_F(RowsTest, AListedClassGetsTheRowsAnotherFileBinds) {
    EXPECT_EQ(run("Object.getOwnPropertyNames(rows.Lamp.prototype).join()"), "watts,brighter,constructor");
    EXPECT_EQ(run("var l = new rows.Lamp(); l.watts = 40; [l.brighter(15), l.watts].join()"), "55,55");
    // The bag does have a native object, but of another class. It must be turned away as if it had
    // none, or the Lamp body would write into a Bag. The place in the report is that of the file
    // holding the row.
    EXPECT_EQ(reportsOf("rows.Lamp.prototype.brighter.call(new rows.Bag(1, 'b'), 1)"),
              "jsb: ERROR: File engine/bindings/manual/core/tests/rows_lamp: Line: N, Function: "
              "js_rows_Lamp_brighter\njs_rows_Lamp_brighter : Invalid Native Object[ERROR] Failed to invoke "
              "js_rows_Lamp_brighter, location: engine/bindings/manual/core/tests/rows_lamp:N\n");
}

TEST_F(RowsTest, ConstructorsTakeArgumentsByOverload) {
    EXPECT_EQ(run("[new rows.Counter().value, new rows.Counter(7).value].join()"), "0,7");
    const std::string at = std::string(", location: ") + kFile + ":N\n";
    // Two arguments fit neither overload, so the count is reported. With a single constructor, as
    // in the Tally case below, a value that cannot be converted is reported as an argument error
    // instead.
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
    // The assignment replaces the starting 1 by 4, and add(1) then answers 5, the value that has
    // to survive the failed write below.
    EXPECT_EQ(run("var c = new rows.Counter(1); c.value = 4; c.add(1)"), "5");
    const std::string at = std::string(", location: ") + kFile + ":N\n";
    const std::string where = std::string("jsb: ERROR: File ") + kFile + ": Line: N, Function: ";
    EXPECT_EQ(reportsOf("c.value = {}"), where +
                                             "js_rows_Counter_set_value\njs_rows_Counter_set_value : Error "
                                             "processing new value[ERROR] Failed to invoke "
                                             "js_rows_Counter_set_value" +
                                             at);
    // The refused {} never reached the setter, so the old value is still there.
    EXPECT_EQ(run("c.value"), "5");
    // An object made from the prototype inherits the property but was never bound to a counter,
    // which is the simplest way to get a receiver without a native object.
    EXPECT_EQ(reportsOf("Object.create(rows.Counter.prototype).value"),
              where +
                  "js_rows_Counter_get_value\njs_rows_Counter_get_value : Invalid Native Object[ERROR] Failed to "
                  "invoke js_rows_Counter_get_value" +
                  at);
    EXPECT_EQ(reportsOf("rows.Counter.prototype.describe.call({})"),
              where +
                  "js_rows_Counter_describe\njs_rows_Counter_describe : Invalid Native Object[ERROR] Failed to "
                  "invoke js_rows_Counter_describe" +
                  at);
}

TEST_F(RowsTest, ModuleFunctionsGoOnTheObjectTheirTargetNames) {
    // The two typeof checks make sure that each function is on its own target only and did not
    // land on the other one too.
    EXPECT_EQ(run("[twice(4), rows.half(8), typeof half, typeof rows.twice].join()"), "8,4,undefined,undefined");
}

TEST_F(RowsTest, TrailingDefaultsFillMissingArgumentsAndReportTheFullCount) {
    const std::string where = std::string("jsb: ERROR: File ") + kFile + ": Line: N, Function: js_rows_Bag_fill\n";
    const std::string failed = std::string("[ERROR] Failed to invoke js_rows_Bag_fill, location: ") + kFile + ":N\n";
    const struct {
        const char* call;
        const char* result;
        std::string reports;
    } cases[] = {
        // The int32 default and arguments reach the call as their low 16 bits.
        {"b.fill(1)", "2,9029,9", ""},
        {"b.fill(1, 65537)", "2,1,9", ""},
        {"b.fill(1, -1, 3)", "2,65535,3", ""},
        {"b.fill(1, true, 3)", "2,1,3", ""},
        {"b.fill()", "undefined",
         std::string("[ERROR] (") + kFile + ", N): wrong number of arguments: 0, was expecting 3\n" + failed},
        {"b.fill(1, 2, 3, 4)", "undefined",
         std::string("[ERROR] (") + kFile + ", N): wrong number of arguments: 4, was expecting 3\n" + failed},
        {"b.fill(1, 'x')", "undefined", where + "js_rows_Bag_fill : Error processing arguments" + failed},
    };
    // A bag that keeps a = 1, so the first part of each successful answer is 1 + 1 = 2.
    run("var b = new rows.Bag(1, 'a')");
    for (const auto& c : cases) {
        // Every call runs twice, once for its answer and once for its reports. That works because
        // fill changes nothing in the bag.
        EXPECT_EQ(run(c.call), c.result) << c.call;
        EXPECT_EQ(reportsOf(c.call), c.reports) << c.call;
    }
}

TEST_F(RowsTest, ScriptObjectsPassUnconvertedAsTypedArraysOrNone) {
    run("var b = new rows.Bag(1, 'a')");
    // null and undefined are accepted and arrive as a null obj, hence "false". A plain object, an
    // array or a number is refused before the body runs, hence "undefined".
    const struct {
        const char* arg;
        const char* result;
    } cases[] = {{"new Uint8Array(2)", "true"},
                 {"new Float32Array(1)", "true"},
                 {"null", "false"},
                 {"undefined", "false"},
                 {"{}", "undefined"},
                 {"[1]", "undefined"},
                 {"3", "undefined"}};
    for (const auto& c : cases) {
        const std::string call = std::string("b.hold(") + c.arg + ")";
        EXPECT_EQ(run(call), c.result) << call;
        // Ties the two results together: the argument error has to appear exactly when the call
        // answered undefined.
        EXPECT_EQ(reportsOf(call).find("js_rows_Bag_hold : Error processing arguments") != std::string::npos,
                  std::string(c.result) == "undefined")
            << call;
    }
}

TEST_F(RowsTest, PositionalConstructorsNeedEveryArgumentAndIgnoreExtraOnes) {
    // The third argument is dropped and the bag keeps a = 2, so fill(1) starts with 3. Counter
    // would report a wrong count for a surplus argument.
    EXPECT_EQ(run("[new rows.Bag(2, 'x', 'extra').fill(1), typeof rows.Bag.shared].join()"), "3,9029,9,function");
    const std::string at = std::string(", location: ") + kFile + ":N\n";
    // A missing argument is reported like one that cannot be converted, not as a wrong count. The
    // script still receives an object in r, used further down.
    EXPECT_EQ(reportsOf("var r = new rows.Bag(1)"),
              std::string("jsb: ERROR: File ") + kFile + ": Line: N, Function: js_rows_Bag_constructor\n" +
                  "js_rows_Bag_constructor : Error processing arguments[ERROR] Failed to invoke "
                  "js_rows_Bag_constructor" +
                  at);
    EXPECT_EQ(reportsOf("new rows.Bag('x', 'y')").find("js_rows_Bag_constructor : Error processing arguments") !=
                  std::string::npos,
              true);
    // No bag was ever made for r, so a later method call finds no native object and reports that
    // instead of running.
    EXPECT_NE(reportsOf("r.fill(1)").find("js_rows_Bag_fill : Invalid Native Object"), std::string::npos);
}

TEST_F(RowsTest, UncountedObjectsAreDeletedOnlyWhenTheirConstructorMadeThem) {
    // Bags of earlier tests and engine shutdowns have raised this count already.
    Bag::deleted = 0;
    // The same address gives the same script object as long as that object lives, so comparing the
    // two answers with === holds.
    EXPECT_EQ(run("var s = rows.Bag.shared(); s === rows.Bag.shared()"), "true");
    run("var made = [new rows.Bag(1, 'a'), new rows.Bag(2, 'b')]; made = null; s = null;");
    se::ScriptEngine::getInstance()->garbageCollect();
    // Three script objects were dropped but only two bags are deleted; a count of 3 would mean
    // that the collection had destroyed sharedBag.
    EXPECT_EQ(Bag::deleted, 2);
    EXPECT_EQ(sharedBag.b, "shared");
}

TEST_F(RowsTest, CtorBindsAnExistingObjectOnceAndCallsItsCtorHook) {
    // The hook runs at every install of the class.
    const int before = extended;
    // SetUp has installed the classes once already, so the restart must add exactly one run of the
    // hook.
    stopEngine();
    ASSERT_TRUE(startEngine({registerRows}, true));
    EXPECT_EQ(extended, before + 1);
    // The object starts without a native one. Its ctor(4) binds a Tally of 4 and passes the same
    // argument on to _ctor, so value reads 4, add(1) answers 5 and seen is 4.
    EXPECT_EQ(run("var o = Object.create(rows.Tally.prototype); o._ctor = function (n) { this.seen = n; };"
                  "o.ctor(4); [o.value, o.add(1), o.seen, o instanceof rows.Counter].join()"),
              "4,5,4,true");
    // Binding a second native object would orphan the first, so the call is refused; the last
    // check shows that neither the value nor the hook's record changed.
    EXPECT_EQ(reportsOf("o.ctor(9)"),
              std::string("jsb: ERROR: File ") + kFile + ": Line: N, Function: js_rows_Tally_ctor\n" +
                  "js_rows_Tally_ctor : Error processing arguments[ERROR] Failed to invoke js_rows_Tally_ctor, "
                  "location: " +
                  kFile + ":N\n");
    EXPECT_EQ(run("[o.value, o.seen].join()"), "5,4");
}

TEST_F(RowsTest, HandWrittenStaticsAccessorsAndLifetimesAreRows) {
    Gauge::finalized = 0;
    // Earlier tests may have made gauges, so the script subtracts this reading and expects a
    // difference of 1.
    const int made = Gauge::made;
    EXPECT_EQ(run("var g = new rows.Gauge(); g.level = 4; [g.level, rows.Gauge.made() - " + std::to_string(made) +
                  ", Object.getOwnPropertyNames(rows.Gauge.prototype).join()].join(' ')"),
              "40 1 level,empty,FULL,at,constructor,EMPTY,double");
    EXPECT_EQ(run("rows.Gauge.label(1, 2)"), "js_rows_Gauge_label 2");
    // A getter body reports under its own name, whatever the row calls it.
    const std::string report = reportsOf("Object.create(rows.Gauge.prototype).level");
    EXPECT_NE(report.find("gauge_peek : Invalid Native Object[ERROR] Failed to invoke gauge_peek"), std::string::npos)
        << report;
    run("g = null; var h = new rows.Gauge(); h = null;");
    collectGarbage();
    // One finalizer run for g and one for h. The object made from the prototype above never had a
    // gauge and does not count.
    EXPECT_EQ(Gauge::finalized, 2);
}

TEST_F(RowsTest, StaticsTakeTrailingDefaultsAndReportTheFullCount) {
    // The defaults are 2 and 0.5: mix(1) is 1 + 2 + 0.5 = 3.5, mix(1, 3) is 4.5, and mix(1, 3, 4)
    // uses none of them and gives 8. The first argument has no default, so an empty call is a
    // wrong count.
    const struct {
        const char* call;
        const char* result;
        const char* report;
    } cases[] = {
        {"rows.Gauge.mix(1)", "3.5", ""},
        {"rows.Gauge.mix(1, 3)", "4.5", ""},
        {"rows.Gauge.mix(1, 3, 4)", "8", ""},
        {"rows.Gauge.mix()", "undefined", "wrong number of arguments: 0, was expecting 3"},
        {"rows.Gauge.mix(1, 2, 3, 4)", "undefined", "wrong number of arguments: 4, was expecting 3"},
        {"rows.Gauge.mix(1, 'x')", "undefined", "js_rows_Gauge_mix : Error processing arguments"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.call), c.result) << c.call;
        const std::string reports = reportsOf(c.call);
        // An empty text is found in any string, so the search alone would let an unexpected report
        // pass; the second half demands silence exactly where no report is listed.
        EXPECT_EQ(reports.find(c.report) != std::string::npos && reports.empty() == (*c.report == '\0'), true)
            << c.call << ": " << reports;
    }
}

TEST_F(RowsTest, AReportPolicyGetsCountConversionAndRefusalsWithTheirCodes) {
    const std::string at = std::string("[ERROR] (") + kFile + ", N): js_rows_Gauge_turn";
    const std::string failed = std::string("[ERROR] Failed to invoke js_rows_Gauge_turn, location: ") + kFile + ":N\n";
    // The cases follow the order of the checks: count, the type's refusal of raw values,
    // conversion, the rule, and the verdict of the call. Each failure stops the ones after it.
    const struct {
        const char* call;
        const char* result;
        std::string reports;
    } cases[] = {
        {"rows.Gauge.turn(2, 3)", "5", ""},
        {"rows.Gauge.turn(2)", "count", at + " wants 2\n" + failed},
        {"rows.Gauge.turn(2, {})", "converted", at + ": not a dial\n" + failed},
        // The type refuses before anything converts, so the bad second
        // argument is not what is reported.
        {"rows.Gauge.turn('2', {})", "5", at + " refused 5\n" + failed},
        // The rule sees converted values; the call's own verdict comes last.
        {"rows.Gauge.turn(12, 1)", "11", at + " refused 11\n" + failed},
        {"rows.Gauge.turn(2, -9)", "7", at + " refused 7\n" + failed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.call), c.result) << c.call;
        EXPECT_EQ(reportsOf(c.call), c.reports) << c.call;
    }
    // Without a policy a refusal reports like an argument that does not convert.
    EXPECT_EQ(run("rows.Gauge.clamp(4, 0)"), "4");
    // The first call is refused by the rule and the second by the type, with different codes, yet
    // both end in the same report because the row has no policy to receive a code.
    for (const char* call : {"rows.Gauge.clamp(40, 0)", "rows.Gauge.clamp('4', 0)"}) {
        EXPECT_EQ(run(call), "undefined") << call;
        EXPECT_NE(reportsOf(call).find("js_rows_Gauge_clamp : Error processing arguments"), std::string::npos) << call;
    }
}

TEST_F(RowsTest, ConstantsSitOnTheConstructorAndThePrototypeReadOnly) {
    EXPECT_EQ(run("var g = new rows.Gauge(); [rows.Gauge.FULL, g.FULL, rows.Gauge.EMPTY, g.EMPTY].join()"),
              "100,100,0,0");
    // The scripts do not run in strict mode, so writing to a read-only property is ignored
    // silently and the old value can be read back.
    EXPECT_EQ(run("rows.Gauge.FULL = 5; g.FULL = 6; [rows.Gauge.FULL, g.FULL].join()"), "100,100");
    // Rows for a class installed by an earlier row reach its constructor too.
    EXPECT_EQ(run("g.level = 2; [rows.Gauge.half(), g.double()].join()"), "50,40");
}

TEST_F(RowsTest, PlainObjectsGetFunctionsAndPropertiesWithPinnedReports) {
    // The vector is shared by the whole process, and the size read below would include what an
    // earlier test had stored.
    g_stored.clear();
    EXPECT_EQ(run("rows.store.put('a'); rows.store.put(2); rows.store.size"), "2");
    EXPECT_EQ(g_stored, (std::vector<std::string>{"a", "2"}));
    // Captures directly instead of using reportsOf, which would replace the pinned line number by
    // "N" and hide what is tested.
    testsupport::OutputCapture capture;
    run("rows.store.put()");
    EXPECT_NE(capture.err().find("[ERROR] (pinned/store, 242): Invalid number of arguments"), std::string::npos)
        << capture.err();
    EXPECT_NE(capture.err().find("Failed to invoke js_rows_store_put"), std::string::npos) << capture.err();
}

TEST_F(RowsTest, IndexesRefuseNegativeNumbersInsteadOfWrapping) {
    // The setter stores 10, so at(i) answers 10 + i.
    run("var g = new rows.Gauge(); g.level = 1");
    // -1 is refused rather than becoming a huge index. -0.5 loses its fraction, becomes 0 and is
    // accepted, so it answers 10 like the first case.
    const struct {
        const char* arg;
        const char* result;
    } cases[] = {{"0", "10"}, {"3", "13"}, {"-1", "undefined"}, {"'x'", "undefined"}, {"-0.5", "10"}};
    for (const auto& c : cases) {
        const std::string call = std::string("g.at(") + c.arg + ")";
        EXPECT_EQ(run(call), c.result) << call;
    }
    EXPECT_NE(reportsOf("g.at(-1)").find("js_rows_Gauge_at : Error processing arguments"), std::string::npos);
}

TEST_F(RowsTest, NativeOwnedObjectsStayRootedWhileBound) {
    // Dropped by the scripts and collected for: the same object comes back.
    run("var k = rows.Keeper.shared(); k.mark = 'kept'; k = null;");
    // Nothing in the scripts refers to the object now. If the binding did not root it, a
    // collection would free it and the mark would be lost with it.
    collectGarbage();
    collectGarbage();
    EXPECT_EQ(run("rows.Keeper.shared().mark"), "kept");
    // The native side lets it go when it is done with it.
    auto bound = se::NativePtrToObjectMap::find(&sharedKeeper);
    ASSERT_NE(bound, se::NativePtrToObjectMap::end());
    se::Object* object = bound->second;
    // The raw pointer was read from the map beforehand because the next call removes the entry.
    // Without this step the root would outlast the binding and keep the script object from being
    // collected.
    object->unroot();
    jsb::unbindScriptObject(&sharedKeeper);
}

TEST_F(RowsTest, AnObjectWhosePointerLeftTheMapHasNoNativeObject) {
    // The native side freed its object where no script object could be
    // touched (a collector's finalizer): the pointer leaves the map at once,
    // the script object keeps it until it is released later.
    EXPECT_EQ(run("var k = rows.Keeper.shared(); k.id()"), "7");
    auto bound = se::NativePtrToObjectMap::find(&sharedKeeper);
    ASSERT_NE(bound, se::NativePtrToObjectMap::end());
    se::Object* stale = bound->second;
    // Only the map entry goes; the script object's own pointer stays, as the next check confirms.
    // It is the state between the death of a native object and the release of its script object.
    se::NativePtrToObjectMap::erase(bound);
    ASSERT_EQ(stale->getPrivateData(), &sharedKeeper);
    // The pointer in the script object alone is not enough to find a receiver: the map has to
    // agree, or a method would run on freed memory.
    EXPECT_EQ(run("k.id()"), "undefined");
    EXPECT_NE(reportsOf("k.id()").find("js_rows_Keeper_id : Invalid Native Object"), std::string::npos);
    // Its address comes back bound to a new script object before the stale
    // one is let go of: the stale one still reaches nothing.
    EXPECT_EQ(run("var fresh = rows.Keeper.shared(); fresh === k"), "false");
    EXPECT_EQ(run("fresh.id()"), "7");
    // The address is in the map again, but for another script object. A check that only asked
    // whether the address is known would let the stale one through.
    EXPECT_EQ(run("k.id()"), "undefined");
    EXPECT_NE(reportsOf("k.id()").find("js_rows_Keeper_id : Invalid Native Object"), std::string::npos);
    auto fresh = se::NativePtrToObjectMap::find(&sharedKeeper);
    ASSERT_NE(fresh, se::NativePtrToObjectMap::end());
    fresh->second->unroot();
    jsb::unbindScriptObject(&sharedKeeper);
    // No map entry leads to the stale object any more, so the test takes it down by hand: first
    // its pointer, then its root, and the reference last, since the object may be gone after that.
    stale->clearPrivateData(false);
    stale->unroot();
    stale->decRef();
}

class PooledRowsTest : public RowsTest {
protected:
    void SetUp() override {
        // The object has to exist before scripts can ask for it, and TearDown goes the other way
        // round: the engine stops first, so it never meets a destroyed object.
        new (pooledStorage) Pooled(1);
        RowsTest::SetUp();
    }
    void TearDown() override {
        RowsTest::TearDown();
        pooled()->~Pooled();
    }
    // The script object bound to the pooled object now, held by the test.
    se::Object* boundNow() {
        auto bound = se::NativePtrToObjectMap::find(pooled());
        // Null when the address has no entry in the pointer map. The result is borrowed, so the
        // caller must not release it as if it held a reference of its own.
        return bound == se::NativePtrToObjectMap::end() ? nullptr : bound->second;
    }
    // The runtime is done with the object it handed out.
    static void giveBack() { jsb::releaseRuntimeObject(pooled()); }
    // An object of the same class made where the last one was, without a word
    // to the binding.
    static void remakeSilently(int32_t id) {
        // The old map entry is left in place on purpose. The binding then has to notice by itself
        // that the object at this address is a different one.
        pooled()->~Pooled();
        new (pooledStorage) Pooled(id);
    }
};

TEST_F(PooledRowsTest, AnObjectMadeAtAFreedOnesAddressGetsAScriptObjectOfItsOwn) {
    EXPECT_EQ(run("var a = rows.Pooled.current(); a.mark = 'old'; a === rows.Pooled.current()"), "true");
    // Read before the object is replaced, since afterwards the address leads to the new script
    // object and the old one could no longer be found for the clean-up.
    se::Object* old = boundNow();
    ASSERT_NE(old, nullptr);
    remakeSilently(2);
    EXPECT_EQ(run("var b = rows.Pooled.current(); b === a"), "false");
    // The missing mark shows a new script object, and the 2 shows that it reaches the new native
    // one.
    EXPECT_EQ(run("b.mark + ' ' + b.id()"), "undefined 2");
    // The old script object reaches nothing, not the new object.
    EXPECT_EQ(run("a.id()"), "undefined");
    EXPECT_NE(reportsOf("a.id()").find("js_rows_Pooled_id : Invalid Native Object"), std::string::npos);
    // Lookups by address find the new one too.
    EXPECT_NE(boundNow(), old);
    // Releases the pair that is bound now. The old script object is not part of it, so its
    // pointer, root and reference are given up separately below.
    giveBack();
    old->clearPrivateData(false);
    old->unroot();
    old->decRef();
}

TEST_F(PooledRowsTest, AnObjectGivenBackLosesItsScriptObjectAndComesBackWithANewOne) {
    EXPECT_EQ(run("var a = rows.Pooled.current(); a.id()"), "1");
    giveBack();
    EXPECT_EQ(pooled()->scriptSlot().get(), nullptr);
    EXPECT_EQ(run("a.id()"), "undefined");
    // The native object was never remade and still answers 1; only its script object is new.
    EXPECT_EQ(run("var b = rows.Pooled.current(); (b === a) + ' ' + b.id()"), "false 1");
    // While a collector runs, the script object keeps the pointer until the
    // pool's next drain; it reaches nothing meanwhile.
    se::ScriptEngine::getInstance()->_setGarbageCollecting(true);
    giveBack();
    // The flag has to be off again before the next script runs, as it only stands in for a
    // collector during the release.
    se::ScriptEngine::getInstance()->_setGarbageCollecting(false);
    // The slot is emptied at once even in this state, so a new request could not pick up the
    // script object that is waiting to be released.
    EXPECT_EQ(pooled()->scriptSlot().get(), nullptr);
    EXPECT_EQ(run("b.id()"), "undefined");
    EXPECT_NE(reportsOf("b.id()").find("js_rows_Pooled_id : Invalid Native Object"), std::string::npos);
}

} // namespace
