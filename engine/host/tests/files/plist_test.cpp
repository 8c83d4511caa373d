/*
 * Checks how property lists are written and read back, in XML and in binary form. XML cases go
 * through the file writers or hand-written text; binary cases are assembled with BplistBuilder,
 * whose calls return object numbers that arrays, dictionaries and build refer to. Input that can't
 * be read in full, or whose root has the wrong kind, yields an empty container instead of an
 * error. The tests therefore compare sizes and types as well as values.
 */
#include "BplistBuilder.h"
#include "TempDir.h"

#include "engine/host/PropertyList.h"

#include <dirent.h>

using engine::Value;
using engine::ValueMap;
using engine::ValueVector;

namespace {

// Passes the length along, so zero bytes within a binary list do not end it early.
ValueMap mapFrom(engine::FileUtils* fu, const std::vector<unsigned char>& bytes) {
    return fu->getValueMapFromData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

ValueMap mapFrom(engine::FileUtils* fu, const std::string& text) {
    return fu->getValueMapFromData(text.data(), static_cast<int>(text.size()));
}

// Counts the entries of dir apart from "." and "..", hidden ones included, so a leftover temporary
// file would show. The folder must exist.
int filesIn(const std::string& dir) {
    int n = 0;
    DIR* d = opendir(dir.c_str());
    while (struct dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) ++n;
    }
    closedir(d);
    return n;
}

} // namespace

TEST_F(FileTest, XmlRoundTripKeepsTypes) {
    ValueMap nested{{"inner", Value("deep & <odd>")}, {"n", Value(-3)}};
    ValueMap dict{
        {"int", Value(7)},
        {"byte", Value(static_cast<unsigned char>(200))},
        {"unsigned", Value(4000000000u)},
        {"float", Value(1.5f)},
        {"double", Value(0.1)},
        {"yes", Value(true)},
        {"no", Value(false)},
        {"text", Value(" spaced  text\n")},
        {"empty", Value("")},
        {"list", Value(ValueVector{Value(1), Value("two"), Value(ValueVector{})})},
        {"map", Value(nested)},
        {"emptymap", Value(ValueMap{})},
    };
    ASSERT_TRUE(fu->writeToFile(dict, docs + "round.plist"));
    const ValueMap back = fu->getValueMapFromFile(docs + "round.plist");
    ASSERT_EQ(back.size(), dict.size());
    EXPECT_EQ(back.at("int").getType(), Value::Type::INTEGER);
    EXPECT_EQ(back.at("int").asInt(), 7);
    EXPECT_EQ(back.at("byte").asInt(), 200);
    // 4000000000 doesn't fit a 32-bit int and wraps to 4000000000 - 4294967296 = -294967296.
    EXPECT_EQ(back.at("unsigned").asInt(), static_cast<int>(4000000000u)); // read as int
    EXPECT_EQ(back.at("float").getType(), Value::Type::DOUBLE);            // XML reals are doubles
    EXPECT_EQ(back.at("float").asDouble(), 1.5);
    // 0.1 has no exact binary form, so this equality holds only if the writer puts out enough
    // digits to restore the same double.
    EXPECT_EQ(back.at("double").asDouble(), 0.1);
    EXPECT_EQ(back.at("yes").getType(), Value::Type::BOOLEAN);
    EXPECT_TRUE(back.at("yes").asBool());
    EXPECT_FALSE(back.at("no").asBool());
    // White space at both ends and inside the text has to survive the XML reader.
    EXPECT_EQ(back.at("text").asString(), " spaced  text\n");
    EXPECT_EQ(back.at("empty").asString(), "");
    EXPECT_EQ(back.at("list").asValueVector().size(), 3u);
    EXPECT_EQ(back.at("list").asValueVector()[1].asString(), "two");
    // The ampersand and angle brackets are markup in XML, so they must be escaped on writing and
    // decoded on reading.
    EXPECT_EQ(back.at("map").asValueMap().at("inner").asString(), "deep & <odd>");
    EXPECT_TRUE(back.at("emptymap").asValueMap().empty());
}

TEST_F(FileTest, NoneValuesAreCompactedFromMapsButFailVectors) {
    // Compaction works at every depth: of the three inner entries the none value goes, 2 stays,
    // and the map loses "x" but remains as an empty map.
    ValueMap dict{{"keep", Value(1)},
                  {"drop", Value()},
                  {"inner", Value(ValueVector{Value(), Value(2), Value(ValueMap{{"x", Value()}})})}};
    ASSERT_TRUE(fu->writeValueMapToFile(dict, docs + "c.plist"));
    EXPECT_EQ(dict.count("drop"), 0u); // the caller's map changed too
    EXPECT_EQ(dict.at("inner").asValueVector().size(), 2u);
    const ValueMap back = fu->getValueMapFromFile(docs + "c.plist");
    EXPECT_EQ(back.count("drop"), 0u);
    EXPECT_EQ(back.at("inner").asValueVector()[0].asInt(), 2);
    EXPECT_TRUE(back.at("inner").asValueVector()[1].asValueMap().empty());

    // A vector at the root is not compacted, so its none value makes the write fail, and no file
    // appears at the target path.
    EXPECT_FALSE(fu->writeValueVectorToFile({Value(1), Value()}, docs + "v.plist"));
    EXPECT_FALSE(fu->isFileExist(docs + "v.plist"));
    // A map with integer keys is refused as a value.
    ValueMap intKey{{"k", Value(engine::ValueMapIntKey{{1, Value(1)}})}};
    EXPECT_FALSE(fu->writeValueMapToFile(intKey, docs + "ik.plist"));

    ASSERT_TRUE(fu->writeValueVectorToFile({Value(1), Value("a")}, docs + "v.plist"));
    const ValueVector vec = fu->getValueVectorFromFile(docs + "v.plist");
    ASSERT_EQ(vec.size(), 2u);
    EXPECT_EQ(vec[1].asString(), "a");
    EXPECT_TRUE(fu->getValueMapFromFile(docs + "v.plist").empty()); // root is an array
    // The reverse mismatch: this file has a dictionary at its root, so asking for a vector gives
    // an empty one.
    EXPECT_TRUE(fu->getValueVectorFromFile(docs + "c.plist").empty());
    EXPECT_TRUE(fu->getValueVectorFromFile("missing.plist").empty());
}

TEST_F(FileTest, WritesReplaceAtomically) {
    ValueMap first{{"v", Value(1)}};
    ValueMap second{{"v", Value(2)}};
    ASSERT_TRUE(fu->writeValueMapToFile(first, docs + "a.plist"));
    // Narrows the mode so that the next write can be seen to keep it; a replacement file with
    // default permissions would fail the mode check below.
    chmod((docs + "a.plist").c_str(), 0600);
    ASSERT_TRUE(fu->writeValueMapToFile(second, docs + "a.plist"));
    EXPECT_EQ(fu->getValueMapFromFile(docs + "a.plist").at("v").asInt(), 2);
    struct stat st;
    ASSERT_EQ(stat((docs + "a.plist").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(filesIn(docs), 1); // no temporary file left behind
    EXPECT_FALSE(fu->writeValueMapToFile(first, docs + "missing/a.plist"));
    // The failed write added nothing, so a.plist is still the only entry.
    EXPECT_EQ(filesIn(docs), 1);
}

TEST_F(FileTest, XmlReadingTable) {
    const std::string head = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    const ValueMap types = mapFrom(
        fu, head +
                "<dict><key>b</key><true/><key>i</key><integer>7</integer><key>r</key><real>1.5</real>"
                "<key>s</key><string>a&amp;b</string><key>d</key><date>2020-01-01T00:00:00Z</date>"
                "<key>data</key><data>AAEC</data><key>h</key><integer>0x10</integer><key>neg</key><integer>-5</integer>"
                "</dict></plist>");
    // All eight keys count, including "d" and "data": dates and raw data are read as none values
    // instead of being left out or failing the list.
    ASSERT_EQ(types.size(), 8u);
    EXPECT_EQ(types.at("b").getType(), Value::Type::BOOLEAN);
    EXPECT_EQ(types.at("i").getType(), Value::Type::INTEGER);
    EXPECT_EQ(types.at("i").asInt(), 7);
    EXPECT_EQ(types.at("r").getType(), Value::Type::DOUBLE);
    EXPECT_EQ(types.at("s").getType(), Value::Type::STRING);
    EXPECT_EQ(types.at("s").asString(), "a&b");
    EXPECT_TRUE(types.at("d").isNull());
    EXPECT_TRUE(types.at("data").isNull());
    // Integers may be written in hexadecimal: 0x10 is 16.
    EXPECT_EQ(types.at("h").asInt(), 16);
    EXPECT_EQ(types.at("neg").asInt(), -5);

    // One fault discards the whole result. The text that breaks off after <true/> already holds a
    // complete pair for "a", yet nothing of it is returned.
    const char* broken[] = {
        "<plist><array><integer>1</integer></array></plist>", // root is not a dictionary
        "<plist><dict><key>a</key></dict></plist>",           // key without value
        "<plist><dict><string>a</string><true/></dict></plist>",
        "<plist><dict><key>a</key><integer>x</integer></dict></plist>",
        "<plist><dict><key>a</key><unknown/></dict></plist>",
        "<plist><dict><key>a</key><true/>",
        "not xml at all",
    };
    for (const char* text : broken) EXPECT_TRUE(mapFrom(fu, std::string(text)).empty()) << text;
    EXPECT_TRUE(fu->getValueMapFromData(nullptr, 0).empty());
}

TEST_F(FileTest, BinaryReadingTable) {
    // Objects are added first and referred to by the returned numbers, so the parts of an array or
    // dictionary must exist before it is built.
    BplistBuilder b;
    const size_t kB = b.ascii("b"), kI = b.ascii("i"), kR = b.ascii("r"), kS = b.ascii("s"), kF = b.ascii("f");
    const size_t kU = b.ascii("u"), kA = b.ascii("a"), kD = b.ascii("d"), kN = b.ascii("n"), kSet = b.ascii("set");
    const size_t kLong = b.ascii("long"), kData = b.ascii("data");
    const size_t vTrue = b.boolean(true), v7 = b.integer(7), v15 = b.real64(1.5), vStr = b.ascii("text");
    // The last character lies outside the 16-bit range and takes two UTF-16 units, which the
    // reader has to join.
    const size_t vFloat = b.real32(2.5f), vUtf16 = b.utf16(u"h\u00e9\u20ac\U0001F600");
    const size_t vArr = b.array({b.int8(200), b.boolean(false), b.null()});
    const size_t vDate = b.date(), vNested = b.dict({b.ascii("k")}, {b.integer(-2)});
    // Forty characters don't fit the four-bit length in the object's marker, so the length follows
    // as a separate integer.
    const size_t vSet = b.set({v7}), vLong = b.ascii(std::string(40, 'x')), vData = b.data("xyz");
    const size_t top = b.dict({kB, kI, kR, kS, kF, kU, kA, kD, kN, kSet, kLong, kData},
                              {vTrue, v7, v15, vStr, vFloat, vUtf16, vArr, vDate, vNested, vSet, vLong, vData});
    const ValueMap m = mapFrom(fu, b.build(top));
    ASSERT_EQ(m.size(), 12u);
    EXPECT_EQ(m.at("b").getType(), Value::Type::BOOLEAN);
    EXPECT_TRUE(m.at("b").asBool());
    EXPECT_EQ(m.at("i").getType(), Value::Type::INTEGER);
    EXPECT_EQ(m.at("i").asInt(), 7);
    EXPECT_EQ(m.at("r").getType(), Value::Type::DOUBLE);
    EXPECT_EQ(m.at("r").asDouble(), 1.5);
    EXPECT_EQ(m.at("s").asString(), "text");
    // Unlike XML reals, a 32-bit real in a binary list keeps the FLOAT type.
    EXPECT_EQ(m.at("f").getType(), Value::Type::FLOAT);
    EXPECT_EQ(m.at("f").asFloat(), 2.5f);
    // Five UTF-16 units become ten UTF-8 bytes: 1 for h, then 2, 3 and 4 for the others.
    EXPECT_EQ(m.at("u").asString(), "h\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    ASSERT_EQ(m.at("a").asValueVector().size(), 3u);
    // A one-byte integer is read as unsigned, otherwise 200 would come back as -56.
    EXPECT_EQ(m.at("a").asValueVector()[0].asInt(), 200);
    EXPECT_TRUE(m.at("a").asValueVector()[2].isNull());
    EXPECT_TRUE(m.at("d").isNull());
    EXPECT_EQ(m.at("n").asValueMap().at("k").asInt(), -2);
    // Sets, like dates and raw data, become none values but keep their keys, so the map still has
    // 12 entries.
    EXPECT_TRUE(m.at("set").isNull());
    EXPECT_EQ(m.at("long").asString(), std::string(40, 'x'));
    EXPECT_TRUE(m.at("data").isNull());

    // A binary list through the file reader, and one whose root is an array.
    const auto bytes = b.build(top);
    put(docs + "bin.plist", std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(fu->getValueMapFromFile(docs + "bin.plist").size(), 12u);
    // The same objects are written again with the array as root.
    const auto arr = b.build(vArr);
    put(docs + "arr.plist", std::string(arr.begin(), arr.end()));
    EXPECT_EQ(fu->getValueVectorFromFile(docs + "arr.plist").size(), 3u);
    EXPECT_TRUE(fu->getValueMapFromFile(docs + "arr.plist").empty());
}

TEST_F(FileTest, MalformedBinaryListsGiveEmptyMaps) {
    BplistBuilder cyclic;
    const size_t key = cyclic.ascii("self");
    // The array starts out empty to obtain its number, because top can't be built without it.
    // Replacing its bytes afterwards closes the loop from top to self and back to top, which the
    // reader must detect or bound.
    const size_t self = cyclic.array({});
    const size_t top = cyclic.dict({key}, {self});
    cyclic.replace(self, cyclic.arrayBytes({top}));

    BplistBuilder good;
    const size_t g = good.dict({good.ascii("k")}, {good.integer(1)});
    const auto goodBytes = good.build(g);

    BplistBuilder badKey;
    // Its key is an integer object, while dictionary keys have to be strings.
    const size_t bk = badKey.dict({badKey.integer(1)}, {badKey.integer(2)});

    std::vector<std::vector<unsigned char>> cases = {
        cyclic.build(top),
        std::vector<unsigned char>(goodBytes.begin(), goodBytes.end() - 1), // truncated trailer
        std::vector<unsigned char>(goodBytes.begin(), goodBytes.begin() + 8),
        badKey.build(bk),
    };
    auto badTop = goodBytes;
    // The trailer ends with two 8-byte big-endian fields, the top object and the table offset. The
    // ninth byte from the end is thus the low byte of the top object, and 0x7F asks for object 127
    // where three were added.
    badTop[badTop.size() - 9] = 0x7F; // top object beyond the object count
    cases.push_back(badTop);
    auto badOffset = goodBytes;
    // The very last byte is the low byte of the table offset; 0xFF moves it to at least 255, past
    // the end of this short list.
    badOffset[badOffset.size() - 1] = 0xFF; // offset table outside the file
    cases.push_back(badOffset);
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_TRUE(mapFrom(fu, cases[i]).empty()) << i;
    // The unaltered bytes still parse, so the failures above come from the edits and not from the
    // builder.
    EXPECT_EQ(mapFrom(fu, goodBytes).size(), 1u);
}

TEST_F(FileTest, SharedObjectsCannotExpandWithoutBound) {
    // Each array refers twice to the next: 2^40 values if copied out.
    BplistBuilder b;
    size_t next = b.integer(1);
    // The input stays tiny, at 40 arrays of two references each, so its size gives no hint of the
    // expansion. The reader has to limit the values it produces and give up the whole map.
    for (int i = 0; i < 40; ++i) next = b.array({next, next});
    const size_t top = b.dict({b.ascii("bomb")}, {next});
    EXPECT_TRUE(mapFrom(fu, b.build(top)).empty());
}
