// se::Value on its own, and its accounting of object references and roots.
#include "TestSupport.h"

#include <cmath>
#include <limits>
#include <string>
#include <thread>

namespace {

using se::Value;

// The expected texts carry up to 17 significant digits, enough to bring any double back exactly;
// 0.1 shows them all. The sign of negative zero is kept, while a NaN prints the same whatever its
// sign bit.
TEST(Value, ToStringForcePrintsShortestRoundTripForms) {
    const struct {
        double number;
        const char* text;
    } cases[] = {
        {0.1, "0.10000000000000001"},
        {1.0, "1"},
        {1e21, "1e+21"},
        {-0.0, "-0"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::nan(""), "nan"},
        {-std::nan(""), "nan"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, Value(c.number).toStringForce()) << c.text;

    EXPECT_EQ("undefined", Value().toStringForce());
    EXPECT_EQ("null", Value::Null.toStringForce());
    EXPECT_EQ("true", Value(true).toStringForce());
    EXPECT_EQ("abc", Value("abc").toStringForce());
}

// The 32-bit and 64-bit readers clamp to their range, so -1.0 read as unsigned gives 0. The 8-bit
// and 16-bit readers wrap instead: 300 - 256 = 44, 200 - 256 = -56, and -1 becomes 65535.
TEST(Value, IntegerReadersTruncateAndSaturate) {
    EXPECT_EQ(3, Value(3.9).toInt32());
    EXPECT_EQ(-3, Value(-3.9).toInt32());
    EXPECT_EQ(2147483647, Value(1e10).toInt32());
    EXPECT_EQ(-2147483647 - 1, Value(-1e10).toInt32());
    EXPECT_EQ(0, Value(std::nan("")).toInt32());
    EXPECT_EQ(0u, Value(-1.0).toUint32());
    EXPECT_EQ(4294967295u, Value(1e12).toUint32());
    EXPECT_EQ(44, Value(300.0).toUint8());
    EXPECT_EQ(-56, Value(200.0).toInt8());
    EXPECT_EQ(65535, Value(-1.0).toUint16());
    EXPECT_EQ(std::numeric_limits<int64_t>::max(), Value(1e30).toLong());
    EXPECT_EQ(0u, Value(-5.0).toUlong());
    EXPECT_EQ(1.0, Value(true).toNumber());
    EXPECT_EQ(1, Value(true).toInt32());
    EXPECT_EQ(0.0f, Value(false).toFloat());

    Value big;
    // 2^53 + 1 has no double of its own, and the tie rounds to the even neighbour
    // 9007199254740992.
    big.setLong((int64_t(1) << 53) + 1);
    EXPECT_EQ(9007199254740992.0, big.toNumber());
}

TEST(Value, NullPointersGiveNull) {
    Value v("text");
    v.setString(static_cast<const char*>(nullptr));
    EXPECT_TRUE(v.isNull());
    v.setObject(static_cast<se::Object*>(nullptr));
    EXPECT_TRUE(v.isNull());
    EXPECT_TRUE(v.isNullOrUndefined());
    EXPECT_EQ(Value::Type::Null, v.getType());
    // Pins the numeric value of the enumerator, so reordering the enum fails here.
    EXPECT_EQ(1, static_cast<int>(v.getType()));
}

#ifdef NDEBUG
// Built only with NDEBUG, so nothing is promised for other builds. toString() does not convert: a
// number gives an empty text, where toStringForce() would print it.
TEST(Value, ReadersOfAnotherTypeGiveNeutralValues) {
    Value s("x");
    EXPECT_EQ(0.0, s.toNumber());
    EXPECT_EQ(0, s.toInt32());
    EXPECT_FALSE(s.toBoolean());
    EXPECT_EQ(nullptr, s.toObject());
    EXPECT_EQ("", Value(2.0).toString());
}
#endif

TEST(Value, CopyMoveAndSelfAssignmentOfStrings) {
    Value a("hello");
    Value b(a);
    EXPECT_EQ("hello", b.toString());
    Value c(std::move(a));
    EXPECT_TRUE(a.isUndefined());
    EXPECT_EQ("hello", c.toString());
    // Going through a reference makes both assignments below self-assignments; the text must
    // survive the copy as well as the move.
    Value& alias = c;
    c = alias;
    EXPECT_EQ("hello", c.toString());
    c = std::move(alias);
    EXPECT_EQ("hello", c.toString());
    // Passing through a number makes the value give up its text before it takes a new one.
    c.setNumber(2);
    c.setString("again");
    EXPECT_EQ("again", c.toString());
}

// A thread's released texts are reused by its next values and go with the
// thread when it ends (the leak checker sees any left).
TEST(Value, TextsReleasedOnAThreadGoWithIt) {
    // Lengths of 40, 5 and 100 characters make a reused text both shrink and grow.
    std::thread worker([] {
        Value text(std::string(40, 'x'));
        text.setNumber(1);
        Value again("after");
        EXPECT_EQ("after", again.toString());
        again.setString(std::string(100, 'y'));
        EXPECT_EQ(std::string(100, 'y'), again.toString());
    });
    // join() returns only after the thread's thread-local objects are destroyed, so their release
    // falls within this test.
    worker.join();
}

class ValueObjectTest : public setest::EngineTest {};

// Creation gives the caller one reference. Each rooted value adds one reference and one root, so
// two values make 3 and 2; a move passes both on and changes neither count.
TEST_F(ValueObjectTest, CopiesOfAutoRootedValuesHoldTheirOwnRootAndReference) {
    se::AutoHandleScope scope;
    se::Object* obj = se::Object::createPlainObject();
    ASSERT_EQ(1, obj->getRefCount());
    {
        Value rooted(obj, true);
        EXPECT_EQ(2, obj->getRefCount());
        EXPECT_EQ(1u, obj->getRootCount());
        {
            Value copy(rooted);
            EXPECT_EQ(3, obj->getRefCount());
            EXPECT_EQ(2u, obj->getRootCount());
        }
        EXPECT_EQ(2, obj->getRefCount());
        EXPECT_EQ(1u, obj->getRootCount());

        Value moved(std::move(rooted));
        EXPECT_TRUE(rooted.isUndefined());
        EXPECT_EQ(2, obj->getRefCount());
        EXPECT_EQ(1u, obj->getRootCount());

        // Same object, flag changed: only the root moves.
        moved.setObject(obj, false);
        EXPECT_EQ(0u, obj->getRootCount());
        moved.setObject(obj, true);
        EXPECT_EQ(1u, obj->getRootCount());
        moved.setObject(obj, true);
        EXPECT_EQ(1u, obj->getRootCount());
        EXPECT_EQ(2, obj->getRefCount());
        se::Value& same = moved; // self-assignment, which the compiler would flag if spelt out
        moved = same;
        EXPECT_EQ(2, obj->getRefCount());
    }
    EXPECT_EQ(1, obj->getRefCount());
    EXPECT_EQ(0u, obj->getRootCount());
    obj->decRef();
}

// v ends up as the sole owner of inner, then is set to the object it already holds. Releasing the
// old object before taking the new one would drop the last reference in between.
TEST_F(ValueObjectTest, ReplacingAnObjectTakesTheNewOneFirst) {
    se::AutoHandleScope scope;
    // The only reference to inner is held by a value that outer's value replaces.
    se::Object* inner = se::Object::createPlainObject();
    Value v(inner, true);
    inner->decRef();
    v.setObject(v.toObject(), false);
    EXPECT_EQ(1, v.toObject()->getRefCount());
    se::Object* other = se::Object::createPlainObject();
    // Replacing inner releases v's reference to it; other is left with v's reference and root once
    // the creation reference is dropped.
    v.setObject(other, true);
    other->decRef();
    EXPECT_EQ(1, other->getRefCount());
    EXPECT_EQ(1u, other->getRootCount());
}

} // namespace
