// sys.localStorage from script: texts of any value, hostile keys and values
// kept verbatim, the reports of wrong calls, and the data across restarts.
#include "EngineScriptFixture.h"

#include "engine/storage/LocalStorage.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using enginetest::Result;

// The tests drive sys.localStorage with short scripts in a running engine and compare the text of
// the last expression with a fixed string. A Result also carries what was written to err and out,
// so wrong calls are checked by their reports as well as their values. Scripts of one run share
// one global object and one store; the later tests stop or restart the engine to separate what
// belongs to the run from what stays on disk.
class LocalStorageScriptTest : public enginetest::EngineScriptFixture {};

TEST_F(LocalStorageScriptTest, ValuesAreStoredAsTheirText) {
    struct Case {
        const char* set;
        const char* expected;
    };
    // undefined and null are stored as words rather than refused. The number 0.1 is written with
    // 17 significant digits, unlike String(0.1) in script, which gives 0.1.
    const Case cases[] = {
        {"sys.localStorage.setItem('a', 1)", "string 1"},
        {"sys.localStorage.setItem('a', 0.1)", "string 0.10000000000000001"},
        {"sys.localStorage.setItem('a', undefined)", "string undefined"},
        {"sys.localStorage.setItem('a', null)", "string null"},
        {"sys.localStorage.setItem('a', true)", "string true"},
        {"sys.localStorage.setItem('a', {})", "string [object Object]"},
        {"sys.localStorage.setItem('a', [1, 2])", "string 1,2"},
    };
    for (const Case& c : cases) {
        // typeof in the result shows that a string comes back, not the number, boolean or object
        // that went in. The key is 'a' throughout, so a case overwrites the value left by the one
        // before.
        const Result r = call(std::string(c.set) + "; var v = sys.localStorage.getItem('a'); typeof v + ' ' + v");
        EXPECT_EQ(r.value, c.expected) << c.set;
        EXPECT_EQ(r.err, "") << c.set;
    }
    // Keys are turned into text too: the number 1 and the string '1' name the same entry.
    EXPECT_EQ(call("sys.localStorage.setItem(1, 'one'); sys.localStorage.getItem('1')").value, "one");
    // A missing key gives a real null, which differs from the stored text "null" above.
    EXPECT_EQ(call("sys.localStorage.getItem('absent') === null").value, "true");
}

TEST_F(LocalStorageScriptTest, HostileKeysAndValuesReadBackVerbatim) {
    const Result r = call(R"JS(
        var cases = [
            ["'); DROP TABLE data;--", "x'); DELETE FROM data; --"],
            ['nul\u0000key', 'value\u0000with\u0000zeros'],
            ['emoji \ud83d\ude00', '\ud83c\udfae\u4e2d\u6587'],
            ['big', new Array(1024 * 1024 + 1).join('z')],
            ['', ''],
        ];
        cases.forEach(function (c) { sys.localStorage.setItem(c[0], c[1]); });
        var bad = cases.filter(function (c) { return sys.localStorage.getItem(c[0]) !== c[1]; });
        var keys = [];
        for (var i = 0; i < sys.localStorage.length; i++) keys.push(sys.localStorage.key(i));
        bad.length + ' ' + sys.localStorage.length + ' ' +
            (JSON.stringify(keys) === JSON.stringify(cases.map(function (c) { return c[0]; }))) + ' ' +
            (sys.localStorage.getItem('nul') === null)
    )JS");
    // No mismatches, five entries, keys in the order they were added, and no entry under 'nul'.
    // The last part fails if a key is cut at its zero character.
    EXPECT_EQ(r.value, "0 5 true true");
    EXPECT_EQ(r.out, "");
}

TEST_F(LocalStorageScriptTest, KeyOrderLengthAndClear) {
    const Result r = call(R"JS(
        var ls = sys.localStorage, seen = [];
        ls.setItem('a', 1); ls.setItem('b', 2); ls.setItem('c', 3);
        seen.push(ls.length, ls.key(0), JSON.stringify(ls.key(3)));
        ls.setItem('a', 4);
        seen.push(ls.length, ls.key(0), ls.key(2), JSON.stringify(ls.key(-1)));
        ls.removeItem('b');
        seen.push(ls.length);
        ls.clear();
        seen.push(ls.length, JSON.stringify(ls.key(0)));
        seen.join(' ')
    )JS");
    // Setting 'a' again keeps the length at 3 but moves the key to the end, so key(0) becomes b
    // and key(2) becomes a. JSON.stringify makes the empty text of an index without a key visible
    // as "".
    EXPECT_EQ(r.value, "3 a \"\" 3 b a \"\" 2 0 \"\"");
    // Only key(-1) is reported; key(3) past the end and key(0) on the cleared store give empty
    // text silently.
    EXPECT_EQ(r.out, "Error in input localStorage index Less than zero\n");
}

TEST_F(LocalStorageScriptTest, WrongCallsReportTheirFixedPlace) {
    struct Case {
        const char* call;
        const char* err;
    };
    const char* const kFile = "engine/bindings/manual/jsb_engine_manual";
    const Case cases[] = {
        {"sys.localStorage.getItem()", "242): Invalid number of arguments"},
        {"sys.localStorage.removeItem('a', 'b')", "261): Invalid number of arguments"},
        {"sys.localStorage.setItem('a')", "284): Invalid number of arguments"},
        {"sys.localStorage.clear(1)", "299): Invalid number of arguments"},
        {"sys.localStorage.key()", "318): Invalid number of arguments"},
    };
    for (const Case& c : cases) {
        // String() turns the undefined of a refused call into text that can be compared.
        const Result r = call(std::string("String(") + c.call + ")");
        EXPECT_EQ(r.value, "undefined") << c.call;
        const std::string first = std::string("[ERROR] (") + kFile + ", " + c.err + "\n";
        // The place must open the report; the line about the failed invocation comes later in the
        // same text.
        EXPECT_EQ(r.err.compare(0, first.size(), first), 0) << r.err;
        EXPECT_NE(r.err.find("[ERROR] Failed to invoke JSB_localStorage"), std::string::npos) << r.err;
    }
    // The argument count is right here, so the call gets as far as converting 'x' and fails there
    // with a different report.
    const Result key = call("String(sys.localStorage.key('x'))");
    EXPECT_EQ(key.value, "undefined");
    EXPECT_NE(key.err.find("Function: JSB_localStorageKey\nError processing arguments"), std::string::npos) << key.err;
    EXPECT_NE(key.err.find("[ERROR] Failed to invoke JSB_localStorageKey, location: "), std::string::npos);
    // A boolean is accepted as an index and gives empty text, where 'x' gave undefined.
    EXPECT_EQ(call("sys.localStorage.key(true)").value, "");
}

TEST_F(LocalStorageScriptTest, LengthIsReadOnlyAndTheObjectIsNewAtEveryStart) {
    // The assignment neither throws nor sticks: the length stays the number of entries.
    EXPECT_EQ(call("sys.localStorage.setItem('k', 'v'); sys.localStorage.length = 9; sys.localStorage.length").value,
              "1");
    EXPECT_EQ(call("globalThis.kept = sys.localStorage; 'ok'").value, "ok");
    restart();
    // The global kept belonged to the old run and is gone, while the value of 'k' is read back
    // from the store.
    EXPECT_EQ(call("typeof kept + ' ' + sys.localStorage.getItem('k')").value, "undefined v");
}

TEST_F(LocalStorageScriptTest, StoreClosesWithTheEngineAndReopensAtTheNextStart) {
    call("sys.localStorage.setItem('run', 'first')");
    stopEngine();
    EXPECT_FALSE(engine::isLocalStorageOpen());
    // The database file must have content once the store is closed, since the next start reads the
    // value from it.
    EXPECT_NE(testsupport::readFile(dir + "jsb.sqlite"), "");
    ASSERT_TRUE(startEngine(registrations(), true));
    EXPECT_TRUE(engine::isLocalStorageOpen());
    EXPECT_EQ(call("sys.localStorage.getItem('run')").value, "first");
}

TEST_F(LocalStorageScriptTest, ExistingSysKeepsItsOtherMembers) {
    stopEngine();
    auto withSys = [](se::Object* global) {
        // The root keeps the new object from being collected until the global object refers to it.
        se::ScopedObjectRoot sys(se::Object::createPlainObject());
        sys->setProperty("os", se::Value("Linux"));
        global->setProperty("sys", se::Value(sys.get()));
        return true;
    };
    // The callback is added before startEngine is given registrations(), so that sys already has a
    // member when localStorage is put on it.
    engine->addRegisterCallback(withSys);
    ASSERT_TRUE(startEngine(registrations(), true));
    EXPECT_EQ(call("sys.os + ' ' + typeof sys.localStorage.getItem").value, "Linux function");
}

} // namespace
