// Conversions between script values and plain native types, with the
// defaults and messages of refused values.
#include "engine/bindings/manual/tests/support/RuntimeFixture.h"

#include "engine/bindings/manual/jsb_conversions.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

using testing::HasSubstr;

namespace runtime_test {
namespace {

// Turns script text into values for the converters and turns their results back into text that can
// be compared.
class ConversionsTest : public RuntimeTest {
public:
    // The value of a script expression (evaluated inside the test's scope).
    se::Value value(const std::string& expr) {
        // Stays undefined if the evaluation fails; the failure is recorded with the expression,
        // and the test goes on.
        se::Value v;
        EXPECT_TRUE(engine->evalString(("(" + expr + ")").c_str(), -1, &v, "conv.js")) << expr;
        return v;
    }
    // Script text of a value, as the scripts would print it.
    std::string json(const se::Value& v) {
        // The value travels through the global __probe, which each call overwrites.
        engine->getGlobalObject()->setProperty("__probe", v);
        return run("JSON.stringify(__probe)");
    }
};

template <typename T>
struct ScalarCase {
    const char* expr;
    T expected;
    bool ok;
};

// Runs one converter over a table of cases. The fixture's value() comes in as a member pointer
// because this free function is not part of the fixture. T has to be named by the caller, since a
// braced table cannot be deduced.
template <typename T, typename Convert>
void checkScalars(ConversionsTest* test, se::Value (ConversionsTest::*value)(const std::string&),
                  const std::vector<ScalarCase<T>>& cases, Convert convert, const char* name) {
    for (const auto& c : cases) {
        // Starts at 99, so a 0 after a refusal proves that the converter wrote its default. For
        // bool, 99 becomes true, so there the cases that expect false carry that proof.
        T out = static_cast<T>(99);
        const bool ok = convert((test->*value)(c.expr), &out);
        EXPECT_EQ(ok, c.ok) << name << "(" << c.expr << ")";
        EXPECT_EQ(out, c.expected) << name << "(" << c.expr << ")";
    }
}

TEST_F(ConversionsTest, IntegerReadings) {
    se::AutoHandleScope scope;
    const auto v = &ConversionsTest::value;
    // Booleans count as 0 or 1 and fractions are cut toward zero, but strings are refused even
    // when they hold digits. NaN succeeds as 0, and values beyond the range stop at its ends: 1e12
    // gives 2147483647.
    checkScalars<int32_t>(this, v,
                          {{"true", 1, true},
                           {"false", 0, true},
                           {"'5'", 0, false},
                           {"3.99", 3, true},
                           {"-3.99", -3, true},
                           {"undefined", 0, false},
                           {"null", 0, false},
                           {"({})", 0, false},
                           {"NaN", 0, true},
                           {"1e12", std::numeric_limits<int32_t>::max(), true},
                           {"-1e12", std::numeric_limits<int32_t>::min(), true}},
                          seval_to_int32, "seval_to_int32");
    // 4000000000.7 shows that the upper half of the unsigned range survives, and -5 stops at 0
    // instead of wrapping to a huge number.
    checkScalars<uint32_t>(this, v,
                           {{"true", 1, true}, {"4000000000.7", 4000000000u, true}, {"'1'", 0, false}, {"-5", 0, true}},
                           seval_to_uint32, "seval_to_uint32");
    // The narrow types wrap where the 32-bit ones stop at their limits: 300 - 256 = 44.
    checkScalars<int8_t>(this, v, {{"true", 1, true}, {"300", 44, true}, {"-1", -1, true}, {"null", 0, false}},
                         seval_to_int8, "seval_to_int8");
    checkScalars<uint8_t>(this, v, {{"true", 1, true}, {"300", 44, true}, {"255.9", 255, true}, {"[]", 0, false}},
                          seval_to_uint8, "seval_to_uint8");
    // 40000 fits only without a sign bit, and 70000 wraps to 70000 - 65536 = 4464.
    checkScalars<uint16_t>(this, v,
                           {{"false", 0, true}, {"40000", 40000, true}, {"70000", 4464, true}, {"'x'", 0, false}},
                           seval_to_uint16, "seval_to_uint16");
    // The 64-bit readers refuse booleans, unlike the narrower ones. 9007199254740993 is 2^53 + 1,
    // which a script number cannot hold, so the literal is already 9007199254740992 before the
    // conversion sees it.
    checkScalars<int64_t>(
        this, v,
        {{"true", 0, false}, {"-3.5", -3, true}, {"9007199254740993", 9007199254740992, true}, {"'7'", 0, false}},
        seval_to_long, "seval_to_long");
    checkScalars<uint64_t>(this, v, {{"true", 0, false}, {"12.9", 12, true}, {"undefined", 0, false}}, seval_to_ulong,
                           "seval_to_ulong");
}

TEST_F(ConversionsTest, FloatingReadings) {
    se::AutoHandleScope scope;
    const auto v = &ConversionsTest::value;
    // The floating readers are stricter than the integer ones: booleans and NaN are refused with 0
    // as the default. Infinity is a valid value and passes through.
    checkScalars<float>(this, v,
                        {{"true", 0.0f, false},
                         {"NaN", 0.0f, false},
                         {"1.5", 1.5f, true},
                         {"Infinity", std::numeric_limits<float>::infinity(), true},
                         {"'2'", 0.0f, false}},
                        seval_to_float, "seval_to_float");
    checkScalars<double>(this, v,
                         {{"true", 0.0, false},
                          {"NaN", 0.0, false},
                          {"0.1", 0.1, true},
                          {"-Infinity", -std::numeric_limits<double>::infinity(), true},
                          {"null", 0.0, false}},
                         seval_to_double, "seval_to_double");
}

TEST_F(ConversionsTest, BooleanReadingAlwaysSucceeds) {
    se::AutoHandleScope scope;
    // Each input gives true as the result, so only the output tells the cases apart. Numbers do
    // not follow script truth: 0.5 reads as false, although a script would treat it as true.
    // Strings do follow it, so 'false' is true because it is not empty.
    checkScalars<bool>(this, &ConversionsTest::value,
                       {{"0.5", false, true},
                        {"NaN", false, true},
                        {"''", false, true},
                        {"undefined", false, true},
                        {"null", false, true},
                        {"2", true, true},
                        {"'false'", true, true},
                        {"[]", true, true},
                        {"({})", true, true},
                        {"true", true, true}},
                       seval_to_boolean, "seval_to_boolean");
}

TEST_F(ConversionsTest, StringReadingForcesText) {
    se::AutoHandleScope scope;
    // Numbers are printed with up to 17 significant digits, so 0.1 does not come out as the "0.1"
    // a script would show, while 5 stays "5".
    const std::pair<const char*, const char*> cases[] = {
        {"0.1", "0.10000000000000001"},
        {"null", "null"},
        {"undefined", "undefined"},
        {"true", "true"},
        {"'text'", "text"},
        {"5", "5"},
        {"[1,2]", "1,2"},
    };
    for (const auto& c : cases) {
        // Starts with old text, to show that the result replaces it and is not appended.
        std::string out = "old";
        EXPECT_TRUE(seval_to_std_string(value(c.first), &out));
        EXPECT_EQ(out, c.second) << c.first;
    }
}

TEST_F(ConversionsTest, ScalarsToScript) {
    se::AutoHandleScope scope;
    se::Value v;
    // 40000 would turn negative if it passed through a signed 16-bit type.
    EXPECT_TRUE(uint16_to_seval(40000, &v));
    EXPECT_EQ(json(v), "40000");
    EXPECT_TRUE(int32_to_seval(-7, &v));
    EXPECT_EQ(json(v), "-7");
    // Lies above the signed 32-bit maximum of 2147483647, so a detour through int32_t would show
    // as a different number.
    EXPECT_TRUE(uint32_to_seval(4000000000u, &v));
    EXPECT_EQ(json(v), "4000000000");
    EXPECT_TRUE(uint8_to_seval(255, &v));
    EXPECT_EQ(json(v), "255");
    EXPECT_TRUE(boolean_to_seval(true, &v));
    EXPECT_EQ(json(v), "true");
    EXPECT_TRUE(float_to_seval(0.5f, &v));
    EXPECT_EQ(json(v), "0.5");
    EXPECT_TRUE(double_to_seval(0.25, &v));
    EXPECT_EQ(json(v), "0.25");
    // 2^53 is the end of the range in which a script number holds every integer exactly.
    EXPECT_TRUE(long_to_seval(int64_t(1) << 53, &v));
    EXPECT_EQ(json(v), "9007199254740992");
    // -(2^40) needs more than 32 bits, so a truncated conversion could not give this text.
    EXPECT_TRUE(longlong_to_seval(-(1LL << 40), &v));
    EXPECT_EQ(json(v), "-1099511627776");
    // The backslash in the expected text comes from JSON.stringify; the string itself holds just
    // the quote.
    EXPECT_TRUE(std_string_to_seval("a\"b", &v));
    EXPECT_EQ(json(v), "\"a\\\"b\"");
}

TEST_F(ConversionsTest, StringAndFloatVectors) {
    se::AutoHandleScope scope;
    std::vector<std::string> strings;
    EXPECT_TRUE(seval_to_std_vector_string(value("['a', 'b']"), &strings));
    EXPECT_EQ(strings, (std::vector<std::string>{"a", "b"}));

    strings.clear();
    // One wrong element refuses the whole array, and the 'a' read before it must not stay behind
    // in the output.
    EXPECT_FALSE(seval_to_std_vector_string(value("['a', 1]"), &strings));
    EXPECT_TRUE(strings.empty());
    // An empty array is a success, so an empty result alone does not mean a refusal.
    EXPECT_TRUE(seval_to_std_vector_string(value("[]"), &strings));
    EXPECT_TRUE(strings.empty());

    std::vector<float> floats;
    EXPECT_TRUE(seval_to_std_vector_float(value("[1.5, -2]"), &floats));
    EXPECT_EQ(floats, (std::vector<float>{1.5f, -2.0f}));
    floats.clear();
    EXPECT_FALSE(seval_to_std_vector_float(value("[1, 'x']"), &floats));
    EXPECT_TRUE(floats.empty());

    se::Value out;
    // The empty string in the middle keeps its place.
    EXPECT_TRUE(std_vector_string_to_seval({"x", "", "z"}, &out));
    EXPECT_EQ(json(out), "[\"x\",\"\",\"z\"]");
}

TEST_F(ConversionsTest, RefusedValuesPrintTheirMessages) {
    se::AutoHandleScope scope;
    // The function name is part of the printed message, so it is listed beside the text. convert
    // is a plain function pointer, which works because the lambdas below capture nothing.
    struct Case {
        const char* expr;
        const char* function;
        const char* message;
        bool (*convert)(const se::Value&);
    };
    // An object with a length and an index is still no array, and for Data both a bare ArrayBuffer
    // and a plain array are refused, so bytes have to come in as a typed array.
    const Case cases[] = {
        {"'abc'", "seval_to_std_vector_string", "Convert parameter to vector of String failed!",
         [](const se::Value& v) {
             std::vector<std::string> out;
             return seval_to_std_vector_string(v, &out);
         }},
        {"({length: 1, 0: 'a'})", "seval_to_std_vector_string", "Convert parameter to vector of String failed!",
         [](const se::Value& v) {
             std::vector<std::string> out;
             return seval_to_std_vector_string(v, &out);
         }},
        {"null", "seval_to_std_vector_float", "Convert parameter to vector of float failed!",
         [](const se::Value& v) {
             std::vector<float> out;
             return seval_to_std_vector_float(v, &out);
         }},
        {"new ArrayBuffer(4)", "seval_to_Data", "Convert parameter to Data failed!",
         [](const se::Value& v) {
             engine::Data out;
             return seval_to_Data(v, &out);
         }},
        {"[1, 2]", "seval_to_Data", "Convert parameter to Data failed!",
         [](const se::Value& v) {
             engine::Data out;
             return seval_to_Data(v, &out);
         }},
    };
    for (const Case& c : cases) {
        // Evaluated before the capture opens, so only the converter's own output is compared.
        se::Value v = value(c.expr);
        Output output;
        EXPECT_FALSE(c.convert(v)) << c.expr;
        const std::string err = output.err();
        // Only the text before and after the line number is compared, so the number itself may
        // change freely.
        const std::string head = "jsb: ERROR: File engine/bindings/manual/jsb_conversions: Line: ";
        EXPECT_EQ(err.compare(0, head.size(), head), 0) << err;
        const std::string tail = std::string(", Function: ") + c.function + "\n" + c.message;
        // Must stop the test when the text is too short: the unsigned subtraction below would wrap
        // around and substr would throw.
        ASSERT_GE(err.size(), tail.size());
        EXPECT_EQ(err.substr(err.size() - tail.size()), tail) << c.expr;
    }
}

TEST_F(ConversionsTest, ScriptValuesToTaggedValues) {
    se::AutoHandleScope scope;
    engine::Value out;
    // Script numbers arrive as DOUBLE even when they are whole, so 7 is not stored as an integer.
    EXPECT_TRUE(seval_to_value(value("7"), &out));
    EXPECT_EQ(out.getType(), engine::Value::Type::DOUBLE);
    EXPECT_EQ(out.asDouble(), 7.0);

    // null becomes an element of type NONE and is not dropped, so the vector keeps all three
    // positions.
    EXPECT_TRUE(seval_to_value(value("[1, 'text', null]"), &out));
    ASSERT_EQ(out.getType(), engine::Value::Type::VECTOR);
    ASSERT_EQ(out.asValueVector().size(), 3u);
    EXPECT_EQ(out.asValueVector()[0].getType(), engine::Value::Type::DOUBLE);
    EXPECT_EQ(out.asValueVector()[1].asString(), "text");
    EXPECT_EQ(out.asValueVector()[2].getType(), engine::Value::Type::NONE);

    // An empty object must become an empty map, not a null value or a vector.
    EXPECT_TRUE(seval_to_value(value("({})"), &out));
    ASSERT_EQ(out.getType(), engine::Value::Type::MAP);
    EXPECT_TRUE(out.asValueMap().empty());

    EXPECT_TRUE(seval_to_value(value("({a: {b: [true]}, s: 'x'})"), &out));
    ASSERT_EQ(out.getType(), engine::Value::Type::MAP);
    // Refers into out, so it may be used only until the next conversion writes to out.
    const engine::ValueMap& map = out.asValueMap();
    EXPECT_EQ(map.at("s").asString(), "x");
    EXPECT_TRUE(map.at("a").asValueMap().at("b").asValueVector()[0].asBool());

    EXPECT_TRUE(seval_to_value(value("undefined"), &out));
    EXPECT_TRUE(out.isNull());

    // Filled beforehand so that clearing can be seen. null empties the map and succeeds, while 5
    // empties it and fails, so after a refusal the old content is gone as well.
    engine::ValueMap kept{{"x", engine::Value(1)}};
    EXPECT_TRUE(seval_to_valuemap(value("null"), &kept));
    EXPECT_TRUE(kept.empty());
    kept = {{"x", engine::Value(1)}};
    EXPECT_FALSE(seval_to_valuemap(value("5"), &kept));
    EXPECT_TRUE(kept.empty());

    engine::ValueVector vec{engine::Value(1)};
    // An object is no array, so the vector is refused and emptied like the map above.
    EXPECT_FALSE(seval_to_valuevector(value("({})"), &vec));
    EXPECT_TRUE(vec.empty());
    EXPECT_TRUE(seval_to_valuevector(value("[1, , 3]"), &vec));
    ASSERT_EQ(vec.size(), 3u); // a hole reads as undefined
    EXPECT_TRUE(vec[1].isNull());
}

TEST_F(ConversionsTest, TaggedValuesToScript) {
    se::AutoHandleScope scope;
    se::Value out;
    // A value without content becomes null in the script, not undefined.
    EXPECT_TRUE(value_to_seval(engine::Value(), &out));
    EXPECT_TRUE(out.isNull());

    engine::ValueMap map;
    map["i"] = engine::Value(-3);
    map["u"] = engine::Value(7u);
    map["f"] = engine::Value(0.5f);
    map["d"] = engine::Value(2.25);
    map["b"] = engine::Value(true);
    map["s"] = engine::Value("txt");
    // The empty second element must show up as null in the script array.
    map["v"] = engine::Value(engine::ValueVector{engine::Value(1), engine::Value()});
    map[""] = engine::Value(9); // skipped
    EXPECT_TRUE(valuemap_to_seval(map, &out));
    engine->getGlobalObject()->setProperty("__probe", out);
    // The keys are sorted so that the expected text does not depend on the map's order. The entry
    // with the empty key is absent from it.
    EXPECT_EQ(
        run("Object.keys(__probe).sort().map(function(k){ return k + '=' + JSON.stringify(__probe[k]); }).join(' ')"),
        "b=true d=2.25 f=0.5 i=-3 s=\"txt\" u=7 v=[1,null]");

    // Integer keys become property names: -1 is reached as '-1' and 4 as an index. The key count
    // of 2 shows that nothing else was added.
    engine::ValueMapIntKey intMap{{-1, engine::Value("minus")}, {4, engine::Value(4)}};
    EXPECT_TRUE(valuemapintkey_to_seval(intMap, &out));
    engine->getGlobalObject()->setProperty("__probe", out);
    EXPECT_EQ(run("__probe['-1'] + ',' + __probe[4] + ',' + Object.keys(__probe).length"), "minus,4,2");

    // The general converter must recognise a map with integer keys by its type and give the same
    // kind of object.
    EXPECT_TRUE(value_to_seval(engine::Value(engine::ValueMapIntKey{{2, engine::Value(false)}}), &out));
    EXPECT_EQ(json(out), "{\"2\":false}");
}

TEST_F(ConversionsTest, ByteValueIsRefused) {
    se::AutoHandleScope scope;
    se::Value out;
    Output output;
    EXPECT_FALSE(value_to_seval(engine::Value(static_cast<unsigned char>(3)), &out));
    // Compared in full, and reading it also ends this capture, which has to happen before quiet
    // can start one below.
    EXPECT_EQ(output.err(), "Could not the way to convert engine::Value::Type (1) type!");

    engine::ValueVector vec{engine::Value(1), engine::Value(static_cast<unsigned char>(3))};
    Output quiet;
    // The 1 converts, but the byte after it does not, and that refuses the whole vector. The
    // output is undefined instead of an array with one element.
    EXPECT_FALSE(valuevector_to_seval(vec, &out));
    EXPECT_TRUE(out.isUndefined());
}

TEST_F(ConversionsTest, ByteBuffers) {
    se::AutoHandleScope scope;
    engine::Data data;
    // The view starts at byte 4 of a ten-byte buffer and is four bytes long. Ignoring its offset
    // would give 0 to 3, and ignoring its length would give more than four bytes.
    EXPECT_TRUE(seval_to_Data(value("new Uint8Array([0,1,2,3,4,5,6,7,8,9]).subarray(4, 8)"), &data));
    ASSERT_EQ(data.getSize(), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data.getBytes()), 4), std::string("\x04\x05\x06\x07", 4));

    // A refused value leaves the Data as it was.
    {
        Output quiet;
        EXPECT_FALSE(seval_to_Data(value("new ArrayBuffer(2)"), &data));
    }
    EXPECT_EQ(data.getSize(), 4);

    se::Value out;
    // Data without bytes becomes null, not a typed array of length 0.
    EXPECT_TRUE(Data_to_seval(engine::Data(), &out));
    EXPECT_TRUE(out.isNull());

    EXPECT_TRUE(Data_to_seval(data, &out));
    ASSERT_TRUE(out.isObject());
    EXPECT_TRUE(out.toObject()->isTypedArray());
    EXPECT_TRUE(out.toObject()->isRooted()); // held rooted while the value holds it
    engine->getGlobalObject()->setProperty("__probe", out);
    // Gives the joined bytes if the object is a Uint8Array and "false" otherwise, so one
    // comparison checks both the type and the content.
    EXPECT_EQ(run("__probe instanceof Uint8Array && Array.prototype.join.call(__probe)"), "4,5,6,7");
}

} // namespace
} // namespace runtime_test
