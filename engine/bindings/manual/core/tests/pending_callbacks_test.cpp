// The pending-callback table: ids, rooting while kept, and clearing.
#include "engine/bindings/manual/core/PendingCallbacks.h"
#include "tests/support/ScriptEngineTest.h"

namespace {

class PendingCallbacksTest : public testsupport::ScriptEngineTest {
protected:
    // A script function held without a root of its own.
    se::Value unrootedFunction(const char* source) {
        se::Value plain;
        // The temporary from eval ends with this statement, so a root seen on the function later
        // was taken by the table and not by this helper.
        plain.setObject(eval(source).toObject());
        EXPECT_FALSE(plain.toObject()->isRooted());
        return plain;
    }

    void SetUp() override {
        ASSERT_TRUE(startEngine({[](se::Object*) { return true; }}));
    }
    void TearDown() override {
        // The table is a member and outlives this method, so its callbacks are let go here, while
        // the engine they belong to is still running.
        table.clear();
        stopEngine();
    }
    jsb::PendingCallbacks table;
};

TEST_F(PendingCallbacksTest, TakeGivesEachCallbackOnceAndIdsAreNeverReused) {
    const uint64_t a = table.keep(se::Value(1.0));
    const uint64_t b = table.keep(se::Value("two"));
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(table.size(), 2u);
    // The later id is taken first, which shows that callbacks can leave in another order than they
    // came.
    EXPECT_EQ(table.take(b).toString(), "two");
    EXPECT_TRUE(table.take(b).isUndefined());
    EXPECT_TRUE(table.take(12345).isUndefined());
    EXPECT_EQ(table.take(a).toNumber(), 1.0);
    // The entry of b is already gone here, yet its id must not come back, or a late answer for b
    // would reach the wrong callback.
    EXPECT_NE(table.keep(se::Value::Undefined), b);
}

TEST_F(PendingCallbacksTest, AKeptFunctionSurvivesCollectionUntilTaken) {
    se::AutoHandleScope scope;
    const se::Value fn = unrootedFunction("(function () { return 42; })");
    const uint64_t id = table.keep(fn);
    EXPECT_TRUE(fn.toObject()->isRooted());
    // The table's root is what has to carry the function through this collection.
    collectGarbage();
    const se::Value taken = table.take(id);
    ASSERT_TRUE(taken.isObject());
    se::Value result;
    ASSERT_TRUE(taken.toObject()->call(se::EmptyValueArray, nullptr, &result));
    EXPECT_EQ(result.toInt32(), 42);
}

TEST_F(PendingCallbacksTest, ClearLetsEveryCallbackGo) {
    se::AutoHandleScope scope;
    const se::Value fn = unrootedFunction("(function () {})");
    const uint64_t id = table.keep(fn);
    EXPECT_TRUE(fn.toObject()->isRooted());
    table.keep(se::Value(3.0));
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_TRUE(table.take(id).isUndefined());
    EXPECT_FALSE(fn.toObject()->isRooted());
}

} // namespace
