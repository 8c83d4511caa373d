/*
 * Checks Value, a tagged variant holding a scalar, text or container, and Data, an owning byte
 * buffer. The Value tests cover how a type is chosen, how each kind converts to the others, and
 * how copy, move and reset treat the payload. The Data tests follow raw malloc'ed buffers through
 * adoption, moves and release. Payload addresses are compared in both halves, because equal
 * contents alone would not tell a transfer from a copy.
 */
#include "engine/foundation/Data.h"
#include "engine/foundation/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using engine::Value;
using engine::ValueMap;
using engine::ValueMapIntKey;
using engine::ValueVector;
using Type = engine::Value::Type;

// Pins the numeric codes, so that inserting or reordering enumerators shows up here: a new entry
// ahead of BOOLEAN, for example, would shift it from 6.
TEST(Value, TypeCodesAreStable) {
    EXPECT_EQ(static_cast<int32_t>(Type::NONE), 0);
    EXPECT_EQ(static_cast<int32_t>(Type::BOOLEAN), 6);
    EXPECT_EQ(static_cast<int32_t>(Type::INT_KEY_MAP), 10);
    EXPECT_EQ(sizeof(Value::Type), 4u);
}

// The argument's C++ type alone selects the kind, so 3, 3u, 3.0f and 3.0 give four different ones.
// Text matters most here: a character pointer converts implicitly to bool, so without its own
// constructor "x" would become a BOOLEAN.
TEST(Value, ConstructionSetsType) {
    EXPECT_EQ(Value().getType(), Type::NONE);
    EXPECT_EQ(Value(static_cast<unsigned char>(3)).getType(), Type::BYTE);
    EXPECT_EQ(Value(3).getType(), Type::INTEGER);
    EXPECT_EQ(Value(3u).getType(), Type::UNSIGNED);
    EXPECT_EQ(Value(3.0f).getType(), Type::FLOAT);
    EXPECT_EQ(Value(3.0).getType(), Type::DOUBLE);
    EXPECT_EQ(Value(true).getType(), Type::BOOLEAN);
    EXPECT_EQ(Value("x").getType(), Type::STRING);
    EXPECT_EQ(Value(ValueVector{}).getType(), Type::VECTOR);
    EXPECT_EQ(Value(ValueMap{}).getType(), Type::MAP);
    EXPECT_EQ(Value(ValueMapIntKey{}).getType(), Type::INT_KEY_MAP);
    EXPECT_EQ(Value::Null.getType(), Type::NONE);

    // A typed null pointer yields an empty STRING, not NONE.
    const char* nullText = nullptr;
    Value fromNull(nullText);
    EXPECT_EQ(fromNull.getType(), Type::STRING);
    EXPECT_EQ(fromNull.asString(), "");
}

// Floats print with seven decimals and doubles with sixteen. A byte is taken as a character code,
// so 65 gives "A" and not "65". NONE and the containers have no text form and give an empty
// string.
TEST(Value, StringView) {
    struct Case {
        Value value;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {Value(1.5f), "1.5000000"},
        {Value(0.1), "0.1000000000000000"},
        {Value(true), "true"},
        {Value(false), "false"},
        {Value(static_cast<unsigned char>(65)), "A"},
        {Value(-12), "-12"},
        {Value(4000000000u), "4000000000"},
        {Value("text"), "text"},
        {Value(), ""},
        {Value(ValueVector{Value(1)}), ""},
        {Value(ValueMap{{"a", Value(1)}}), ""},
        {Value(ValueMapIntKey{{1, Value(1)}}), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.asString(), c.expected);
    }
}

// Just the exact texts "false" and "0" count as false; the comparison is case-sensitive and does
// not parse numbers, so "False", "00" and even empty text are true.
TEST(Value, BoolViewOfText) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"false", false}, {"0", false}, {"False", true}, {"00", true}, {"", true}, {"true", true}, {"abc", true}};
    for (const auto& c : cases) {
        EXPECT_EQ(Value(c.first).asBool(), c.second) << c.first;
    }
}

TEST(Value, NumericViews) {
    // Fractions are cut toward zero, so 3.9 gives 3 and -3.9 gives -3.
    EXPECT_EQ(Value(3.9).asInt(), 3);
    EXPECT_EQ(Value(-3.9).asInt(), -3);
    // Negative floating-point values clamp to 0 as unsigned, unlike the integer -1 below, which
    // wraps to 0xFFFFFFFF.
    EXPECT_EQ(Value(-3.9).asUnsignedInt(), 0u);
    EXPECT_EQ(Value(-3.9f).asUnsignedInt(), 0u);
    // A byte keeps the low eight bits: 300 - 256 = 44. 300.7 loses its fraction first and ends up
    // the same.
    EXPECT_EQ(Value(300).asByte(), 44);
    EXPECT_EQ(Value(300.7).asByte(), 44);
    EXPECT_EQ(Value(-1).asUnsignedInt(), 0xFFFFFFFFu);
    EXPECT_EQ(Value(0xFFFFFFFFu).asInt(), -1);
    // Out-of-range doubles saturate at the limits of the target and NaN becomes 0; a plain C++
    // cast would be undefined for both.
    EXPECT_EQ(Value(1e20).asInt(), std::numeric_limits<int>::max());
    EXPECT_EQ(Value(-1e20).asInt(), std::numeric_limits<int>::min());
    EXPECT_EQ(Value(1e20).asUnsignedInt(), std::numeric_limits<unsigned int>::max());
    EXPECT_EQ(Value(std::nan("")).asInt(), 0);
    EXPECT_EQ(Value(std::numeric_limits<float>::quiet_NaN()).asUnsignedInt(), 0u);
    EXPECT_EQ(Value(true).asInt(), 1);
    EXPECT_EQ(Value(true).asDouble(), 1.0);
    EXPECT_EQ(Value(static_cast<unsigned char>(200)).asInt(), 200);
    EXPECT_FLOAT_EQ(Value(7).asFloat(), 7.0f);
    EXPECT_TRUE(Value(0.5f).asBool());
    EXPECT_FALSE(Value(0.0).asBool());
    EXPECT_FALSE(Value().asBool());
    EXPECT_EQ(Value().asInt(), 0);
    // A container reads as zero whatever it holds; the element 1 is not looked at.
    EXPECT_EQ(Value(ValueVector{Value(1)}).asDouble(), 0.0);
}

TEST(Value, TextParsingViews) {
    EXPECT_EQ(Value("42").asInt(), 42);
    EXPECT_EQ(Value("300").asByte(), 44);
    // The number is above the largest signed 32-bit value, 2147483647, so parsing has to cover the
    // full unsigned range.
    EXPECT_EQ(Value("4000000000").asUnsignedInt(), 4000000000u);
    EXPECT_EQ(Value("abc").asInt(), 0);
    EXPECT_EQ(Value("abc").asDouble(), 0.0);
    // Text is cut after seven decimals, not rounded: 0.123456789 gives 0.1234567, where rounding
    // would give 0.1234568. Exponents still work, as 1.5e3 shows.
    EXPECT_DOUBLE_EQ(Value("0.123456789").asDouble(), 0.1234567);
    EXPECT_FLOAT_EQ(Value("0.123456789").asFloat(), 0.1234567f);
    EXPECT_DOUBLE_EQ(Value("1.5e3").asDouble(), 1500.0);
}

// Values of different kinds are unequal even when the numbers match, as with 1 and 1u.
// Floating-point kinds compare with a tolerance: 0.1 + 0.2 equals 0.3 despite the rounding error,
// while 1.0 and 1.0001 differ. Vectors compare in order, maps by their entries.
TEST(Value, Equality) {
    struct Case {
        Value a;
        Value b;
        bool equal;
    };
    const std::vector<Case> cases = {
        {Value(), Value(), true},
        {Value(1.0f), Value(1.00000001f), true},
        {Value(1.0f), Value(1.001f), false},
        {Value(0.1 + 0.2), Value(0.3), true},
        {Value(1.0), Value(1.0001), false},
        {Value(1), Value(1u), false},
        {Value(1), Value(1), true},
        {Value(true), Value(true), true},
        {Value(true), Value(false), false},
        {Value("ab"), Value("ab"), true},
        {Value("ab"), Value("abc"), false},
        {Value(ValueVector{Value(1), Value("x")}), Value(ValueVector{Value(1), Value("x")}), true},
        {Value(ValueVector{Value(1), Value("x")}), Value(ValueVector{Value("x"), Value(1)}), false},
        {Value(ValueVector{Value(1)}), Value(ValueVector{Value(1), Value(1)}), false},
        {Value(ValueMap{{"a", Value(1)}}), Value(ValueMap{{"a", Value(1)}}), true},
        {Value(ValueMap{{"a", Value(1)}}), Value(ValueMap{{"a", Value(2)}}), false},
        // Maps of different sizes differ in both directions.
        {Value(ValueMap{{"a", Value(1)}}), Value(ValueMap{{"a", Value(1)}, {"b", Value(2)}}), false},
        {Value(ValueMap{{"a", Value(1)}, {"b", Value(2)}}), Value(ValueMap{{"a", Value(1)}}), false},
        {Value(ValueMapIntKey{{1, Value(1)}}), Value(ValueMapIntKey{{1, Value(1)}, {2, Value(2)}}), false},
        {Value(ValueMapIntKey{{1, Value("v")}}), Value(ValueMapIntKey{{1, Value("v")}}), true},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // Both operators are checked for each pair, so that they stay exact opposites.
        EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal) << "case " << i;
        EXPECT_EQ(cases[i].a != cases[i].b, !cases[i].equal) << "case " << i;
    }
    Value self(ValueMap{{"k", Value(1)}});
    EXPECT_TRUE(self == self);
}

TEST(Value, CopyIsDeepAndMoveTransfers) {
    Value inner(ValueMap{{"k", Value("v")}});
    Value original(ValueVector{Value(1), inner});
    Value copy(original);
    // Changes a map nested inside the vector; a copy that shared inner containers would alter the
    // original as well.
    copy.asValueVector()[1].asValueMap()["k"] = "changed";
    EXPECT_EQ(original.asValueVector()[1].asValueMap().at("k").asString(), "v");
    EXPECT_EQ(copy.asValueVector()[1].asValueMap().at("k").asString(), "changed");

    // Remembers the address of the vector itself. A move has to hand over this same object, both
    // on construction and on assignment.
    const auto* payload = &original.asValueVector();
    Value moved(std::move(original));
    EXPECT_EQ(&moved.asValueVector(), payload);
    EXPECT_EQ(original.getType(), Type::NONE); // NOLINT(bugprone-use-after-move)

    Value target("old");
    // The target already holds text, which has to give way to the incoming vector.
    target = std::move(moved);
    EXPECT_EQ(target.getType(), Type::VECTOR);
    EXPECT_EQ(&target.asValueVector(), payload);
    EXPECT_EQ(moved.getType(), Type::NONE); // NOLINT(bugprone-use-after-move)
}

// Source and destination are the same object here, once by copy and once by move. An operator that
// dropped its old payload before reading the source would lose the contents; v stays separate as
// the reference for comparison.
TEST(Value, SelfAssignmentKeepsPayload) {
    const std::vector<Value> values = {Value("text"), Value(ValueVector{Value(1), Value(2)}),
                                       Value(ValueMap{{"a", Value(1.5)}}), Value(ValueMapIntKey{{3, Value(true)}})};
    for (const auto& v : values) {
        Value x(v);
        Value& alias = x;
        x = alias;
        EXPECT_EQ(x, v);
        x = std::move(alias);
        EXPECT_EQ(x, v);
    }
}

TEST(Value, AssignmentChangesKind) {
    Value v("text");
    v = 5;
    EXPECT_EQ(v.getType(), Type::INTEGER);
    EXPECT_EQ(v.asInt(), 5);
    v = 7u;
    EXPECT_EQ(v.getType(), Type::UNSIGNED);
    v = 2.5;
    EXPECT_EQ(v.getType(), Type::DOUBLE);
    v = true;
    EXPECT_EQ(v.getType(), Type::BOOLEAN);
    v = std::string("s");
    EXPECT_EQ(v.getType(), Type::STRING);
    // Has to select the text assignment, although a string literal would also convert to bool.
    v = "literal";
    EXPECT_EQ(v.getType(), Type::STRING);
    EXPECT_EQ(v.asString(), "literal");

    // Copying a map of the same kind reuses the payload and keeps the source's load factor.
    ValueMap source{{"a", Value(1)}};
    source.max_load_factor(0.5f);
    Value m(ValueMap{{"b", Value(2)}});
    const auto* payload = &m.asValueMap();
    Value from;
    from.reset(Type::MAP);
    from.asValueMap() = source;
    from.asValueMap().max_load_factor(0.5f);
    // Both sides are maps, so the existing map object is filled anew: its address stays, key "b"
    // disappears, and the load factor 0.5 comes over with the entries.
    m = from;
    EXPECT_EQ(&m.asValueMap(), payload);
    EXPECT_EQ(m.asValueMap().size(), 1u);
    EXPECT_EQ(m.asValueMap().count("a"), 1u);
    EXPECT_FLOAT_EQ(m.asValueMap().max_load_factor(), 0.5f);
}

TEST(Value, ClearAndReset) {
    Value v(ValueVector{Value(1)});
    v.clear();
    EXPECT_EQ(v.getType(), Type::NONE);
    EXPECT_EQ(v, Value::Null);

    v.reset(Type::MAP);
    EXPECT_EQ(v.getType(), Type::MAP);
    EXPECT_TRUE(v.asValueMap().empty());
    v.asValueMap()["x"] = Value(1);
    v.reset(Type::MAP); // same kind: no effect
    EXPECT_EQ(v.asValueMap().size(), 1u);
    // A different kind discards the map and starts from that kind's zero value.
    v.reset(Type::INTEGER);
    EXPECT_EQ(v.asInt(), 0);
}

// Copies the characters without a terminating zero, so "hello" yields 5 bytes that must not be
// used as a C string. The result comes from malloc and has to be released with free.
unsigned char* mallocBytes(const char* text) {
    const size_t n = strlen(text);
    auto* p = static_cast<unsigned char*>(malloc(n));
    memcpy(p, text, n);
    return p;
}

// Both copy() and the copy constructor duplicate the bytes, so neither object depends on the
// source's storage afterwards.
TEST(Data, CopyAndOwnership) {
    engine::Data d;
    EXPECT_TRUE(d.isNull());
    EXPECT_EQ(d.getBytes(), nullptr);
    EXPECT_EQ(d.getSize(), 0);

    const unsigned char src[] = {1, 2, 3};
    d.copy(src, 3);
    ASSERT_FALSE(d.isNull());
    EXPECT_NE(d.getBytes(), src);
    EXPECT_EQ(memcmp(d.getBytes(), src, 3), 0);

    engine::Data copy(d);
    EXPECT_NE(copy.getBytes(), d.getBytes());
    EXPECT_EQ(copy.getSize(), 3);
    EXPECT_EQ(memcmp(copy.getBytes(), src, 3), 0);

    // A size of zero or less empties the object. On the first pass d still holds three bytes, so
    // this also shows that old contents are dropped.
    for (int64_t size : {int64_t(0), int64_t(-5)}) {
        d.copy(src, size);
        EXPECT_TRUE(d.isNull());
        EXPECT_EQ(d.getBytes(), nullptr);
        EXPECT_EQ(d.getSize(), 0);
    }
}

// One buffer travels from a to b to c and back to the caller, and its address has to stay the same
// at each step.
TEST(Data, MoveFastSetAndTakeBuffer) {
    engine::Data a;
    unsigned char* buffer = mallocBytes("hello");
    // fastSet adopts the pointer without copying, so the test must not free it while a Data object
    // holds it.
    a.fastSet(buffer, 5);
    EXPECT_EQ(a.getBytes(), buffer);

    engine::Data b;
    // Gives b contents of its own, so the move assignment has something to replace.
    b.copy(reinterpret_cast<const unsigned char*>("xy"), 2);
    b = std::move(a);
    EXPECT_EQ(b.getBytes(), buffer);
    EXPECT_EQ(b.getSize(), 5);
    EXPECT_TRUE(a.isNull()); // NOLINT(bugprone-use-after-move)

    engine::Data c(std::move(b));
    EXPECT_EQ(c.getBytes(), buffer);

    int64_t size = 0;
    // Ownership returns to the caller, who now has to free the buffer; c is left empty.
    unsigned char* taken = c.takeBuffer(&size);
    EXPECT_EQ(taken, buffer);
    EXPECT_EQ(size, 5);
    EXPECT_TRUE(c.isNull());
    free(taken);

    c.fastSet(mallocBytes("abc"), 3);
    // The size pointer is optional and may be null.
    unsigned char* again = c.takeBuffer(nullptr);
    EXPECT_TRUE(c.isNull());
    EXPECT_EQ(c.getSize(), 0);
    free(again);

    c.fastSet(mallocBytes("abc"), 3);
    c.clear();
    EXPECT_TRUE(c.isNull());
}

} // namespace
