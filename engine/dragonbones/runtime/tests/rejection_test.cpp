// Malformed skeleton data: each check has a small file that breaks it. A
// rejected file gives null, one log line naming the check, and keeps nothing.
#include "engine/dragonbones/runtime/core/BaseObject.h"
#include "engine/dragonbones/runtime/parser/BinaryDataParser.h"
#include "engine/dragonbones/runtime/parser/ObjectDataParser.h"
#include "engine/dragonbones/runtime/tests/support/DataWalker.h"
#include "engine/dragonbones/runtime/tests/support/Fixtures.h"
#include "tests/support/OutputCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace dragonBones;
using namespace dbtest;

namespace {

// A binary body from its six arrays, and the "offset" list that places them.
struct Body {
    std::vector<int16_t> ints;
    std::vector<float> floats;
    std::vector<int16_t> frameInts;
    std::vector<float> frameFloats;
    std::vector<int16_t> frames;
    std::vector<uint16_t> timelines;

    template <class T>
    static void append(std::string& bytes, std::vector<T> values, std::vector<std::size_t>& offsets) {
        // Pads an odd count of two-byte values with a zero, so the next array starts at a multiple
        // of 4 as floats need. The 7 ints of a plain mesh become 8, and the recorded size is 16
        // bytes. The vector is a copy, so the Body stays as it was.
        if (sizeof(T) == 2 && values.size() % 2 != 0) values.push_back(0);
        // Taken before the bytes are appended, so it is where this array starts.
        offsets.push_back(bytes.size());
        offsets.push_back(values.size() * sizeof(T));
        bytes.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
    }
    std::pair<std::string, std::string> build() const {
        std::string bytes;
        std::vector<std::size_t> offsets;
        // The calls fix both the byte layout and the order of the pairs, so entry 6 is always the
        // start of frameFloats and entry 10 the start of timelines. For translateBody the list is
        // 0,0,0,0,0,0,0,16,16,8,24,16 and the body has 40 bytes; several rows below rely on these
        // numbers.
        append(bytes, ints, offsets);
        append(bytes, floats, offsets);
        append(bytes, frameInts, offsets);
        append(bytes, frameFloats, offsets);
        append(bytes, frames, offsets);
        append(bytes, timelines, offsets);
        std::string list;
        for (std::size_t value : offsets) list += (list.empty() ? "" : ",") + std::to_string(value);
        return {bytes, list};
    }
};

// One armature "a" with bones "b" and "c", slots "s" and "t", and the
// given skin displays and animation.
std::string binaryFile(const Body& body, const std::string& displays, const std::string& animation,
                       const std::string& offsetList = "") {
    // The list that fits the body is used unless the caller passes its own, which lets a row
    // describe an intact body wrongly.
    const auto built = body.build();
    const std::string header =
        R"({"name":"d","version":"5.5","frameRate":24,"offset":[)" + (offsetList.empty() ? built.second : offsetList) +
        R"(],"armature":[{"name":"a","bone":[{"name":"b"},{"name":"c","parent":"b"}],)"
        R"("slot":[{"name":"s","parent":"b"},{"name":"t","parent":"c"}],"frameActions":[{"type":10,"name":"e"}],)"
        R"("skin":[{"slot":[{"name":"s","display":[)" +
        displays + R"(]}]}],"animation":[)" + animation + "]}]}";
    return makeBinary(header, built.first);
}

const char* const kMesh = R"({"type":"mesh","name":"m","offset":0})";

// A mesh record of 3 vertices and 1 triangle (floats 0..11), optionally
// weighted by a record at 7.
Body meshBody(bool weighted = false) {
    Body body;
    // The record is vertex count, triangle count, first float, position of the weight record (-1
    // for none), then the triangle's indices at 4 to 6. The rows below break it by changing single
    // positions.
    body.ints = {3, 1, 0, int16_t(weighted ? 7 : -1), 0, 1, 2};
    // Three vertices of two coordinates take 6 floats and their UVs another 6.
    body.floats.assign(12, 0.5f);
    // From position 7: bone count 2, first float 12, bone positions 0 and 1 at 9 and 10, then for
    // each vertex a pair of how many bones weight it and which one, at 11 to 16.
    if (weighted) {
        // Two bones (file positions 0 and 1), triples from float 12; every vertex weighted by bone 0.
        body.ints.insert(body.ints.end(), {2, 12, 0, 1, 1, 0, 1, 0, 1, 0});
        // One triple for each of the three vertices, floats 12 to 20.
        body.floats.insert(body.floats.end(), 9, 1.0f);
    }
    return body;
}

// An animation of 10 frames with one translate timeline on bone "b": two
// linear key frames at 0 and 10.
Body translateBody() {
    Body body;
    // An x and y pair for each key frame: (0, 0), then (5, 5).
    body.frameFloats = {0, 0, 5, 5};
    // Each key frame is its position followed by its tween type: 0 with type 1, then 10 with type
    // 0.
    body.frames = {0, 1, 10, 0};
    // Position 2 is the key-frame count, 3 the values per key frame, 4 where those values start,
    // and 5 onwards where each key frame starts in frames, here 0 and 2.
    body.timelines = {100, 0, 2, 2, 0, 0, 2};
    return body;
}
// A bone's list pairs a timeline type with where its header starts in timelines: type 11 at 0.
const char* const kTranslate = R"({"name":"go","duration":10,"offset":[0,0,0],"bone":{"b":[11,0]}})";

std::string jsonFile(const std::string& armature, const std::string& version = "5.5") {
    return R"({"name":"d","version":")" + version + R"(","armature":[)" + armature + "]}";
}

struct Row {
    std::string name;
    std::string bytes;
    bool binary;
    // "" for a file that parses (the table's controls).
    std::string error;
};

std::vector<Row> rows() {
    std::vector<Row> rows;
    const std::string translate = binaryFile(translateBody(), "", kTranslate);
    // The three controls prove that the unbroken bodies are accepted, so a later row fails because
    // of the one thing it changes.
    rows.push_back({"a translate timeline parses", translate, true, ""});
    rows.push_back({"a mesh parses", binaryFile(meshBody(), kMesh, ""), true, ""});
    rows.push_back({"a weighted mesh parses", binaryFile(meshBody(true), kMesh, ""), true, ""});

    rows.push_back({"only the marker", "DBDT", true, "preamble"});
    // Sent to the JSON parser, where three letters of the marker are simply not JSON.
    rows.push_back({"a truncated marker", "DBD", false, "JSON"});
    // Losing 20 of the 40 body bytes leaves 20, while the timelines are said to start at byte 24.
    rows.push_back({"truncated before the body", translate.substr(0, translate.size() - 20), true,
                    "entry 10 is not a byte position in the body"});
    std::string longHeader = translate;
    const uint32_t tooLong = uint32_t(translate.size());
    // The header length is the four bytes from byte 8. The whole file's size can't be right there,
    // since the header starts only after them.
    std::memcpy(&longHeader[8], &tooLong, 4);
    rows.push_back({"header past the end", longHeader, true, "header length"});
    std::string oddHeader = translate;
    // Not a multiple of 4, so the body after the header would start unaligned.
    const uint32_t odd = 6;
    std::memcpy(&oddHeader[8], &odd, 4);
    rows.push_back({"unaligned header length", oddHeader, true, "unaligned"});
    // The last pair says 20 bytes from 24, which ends at 44 in a body of 40.
    rows.push_back({"an offset pair outside the body",
                    binaryFile(translateBody(), "", kTranslate, "0,0,0,0,0,0,0,16,16,8,24,20"), true,
                    "timelineArray lies past the body"});
    // The seventh number puts frameFloats at byte 2, and a four-byte float needs a multiple of 4.
    rows.push_back({"a float array at an odd byte",
                    binaryFile(translateBody(), "", kTranslate, "0,0,0,0,0,0,2,16,20,8,28,16"), true,
                    "frameFloatArray is not aligned"});
    rows.push_back({"offset missing", makeBinary(R"({"version":"5.5","armature":[]})", ""), true, "\"offset\""});
    // Four numbers where six arrays need twelve.
    rows.push_back(
        {"offset short", makeBinary(R"({"version":"5.5","offset":[0,0,0,0],"armature":[]})", ""), true, "\"offset\""});

    Body body = meshBody();
    // Position 6 is the triangle's last index; with three vertices only 0 to 2 exist.
    body.ints[6] = 5;
    rows.push_back({"triangle index past the vertices", binaryFile(body, kMesh, ""), true, "triangle index 5"});
    body = meshBody();
    body.ints[2] = 4; // vertices and UVs would need floats 4..15
    rows.push_back({"mesh floats past the float array", binaryFile(body, kMesh, ""), true, "vertices and UVs"});
    body = meshBody();
    // 3000 triangles need 9000 indices from position 4, and the array holds 8 ints with its
    // padding.
    body.ints[1] = 3000;
    rows.push_back({"triangles past the int array", binaryFile(body, kMesh, ""), true, "triangle indices"});
    // The four leading fields of a record at 6 would reach position 9, past the array's 8 ints.
    rows.push_back({"mesh record past the int array", binaryFile(meshBody(), R"({"type":"mesh","offset":6})", ""), true,
                    "no record"});
    body = meshBody(true);
    body.ints[9] = 7; // a third bone position: the file has two bones
    rows.push_back({"weight names a missing bone", binaryFile(body, kMesh, ""), true, "weights bone 7"});
    body = meshBody(true);
    body.ints[12] = 2; // vertex 0 weighted by bone 2 of the weight's 2
    rows.push_back({"weight bone number past its list", binaryFile(body, kMesh, ""), true, "names bone 2 of 2"});
    body = meshBody(true);
    body.ints[8] = 16; // triples from float 16: three pairs need 9 floats
    rows.push_back({"weight floats past the float array", binaryFile(body, kMesh, ""), true, "weight values"});
    body = meshBody(true);
    // Cuts 17 ints to 14: vertex 0 keeps its pair, vertex 1 keeps only its count and vertex 2 has
    // nothing.
    body.ints.resize(14);
    rows.push_back({"weights cut short", binaryFile(body, kMesh, ""), true, "weights of mesh m"});

    body = translateBody();
    // Moves the second key frame to entry 40 of a frame array that has 4.
    body.timelines[6] = 40;
    rows.push_back({"key frame past the frame array", binaryFile(body, "", kTranslate), true, "frame array"});
    body = translateBody();
    // Nine key frames need nine starts at positions 5 to 13, and the padded array ends at 7.
    body.timelines[2] = 9;
    rows.push_back({"key-frame count past the header", binaryFile(body, "", kTranslate), true, "key-frame offsets"});
    // A header at 4 leaves 4 of the array's 8 entries, fewer than the five fields that come before
    // the key-frame starts.
    rows.push_back(
        {"timeline header past the array",
         binaryFile(translateBody(), "", R"({"name":"go","duration":10,"offset":[0,0,0],"bone":{"b":[11,4]}})"), true,
         "timeline header"});
    body = translateBody();
    // Two key frames of two values starting at 3 need floats 3 to 6, and only 0 to 3 exist.
    body.timelines[4] = 3;
    rows.push_back(
        {"values past the frame float array", binaryFile(body, "", kTranslate), true, "bone key-frame values"});
    body = translateBody();
    // The animation lasts 10 frames, so 10 is the last position a key frame may have.
    body.frames = {0, 1, 11, 0};
    rows.push_back({"key frame after the end", binaryFile(body, "", kTranslate), true, "position 11"});
    body = translateBody();
    body.frames = {0, 9, 10, 0};
    rows.push_back({"unknown tween type", binaryFile(body, "", kTranslate), true, "tween type 9"});
    body = translateBody();
    // Tween type 2 is followed by a sample count, here 30, in an array of only 6 entries.
    body.frames = {0, 2, 30, 0, 10, 0};
    rows.push_back({"curve samples past the frame array", binaryFile(body, "", kTranslate), true, "frame array"});
    body = translateBody();
    // This row spoils the key-frame values and the next one the mesh floats, so both float arrays
    // are covered.
    body.frameFloats[2] = std::numeric_limits<float>::quiet_NaN();
    rows.push_back({"NaN in a float array", binaryFile(body, "", kTranslate), true, "not finite"});
    body = meshBody();
    body.floats[3] = std::numeric_limits<float>::infinity();
    rows.push_back({"infinity in a float array", binaryFile(body, kMesh, ""), true, "not finite"});

    body = Body();
    // One key frame at 0 with one action, number 1. The header built by binaryFile lists a single
    // action, so only 0 exists.
    body.frames = {0, 1, 1};
    body.timelines = {100, 0, 1, 0, 0, 0};
    rows.push_back({"action index past the list",
                    binaryFile(body, "", R"({"name":"go","duration":10,"offset":[0,0,0],"action":0})"), true,
                    "names action 1 of 1"});
    body = Body();
    // At position 0, a list of 2 slots: 0 and 0. The armature's two slots need 0 and 1, in either
    // order.
    body.frames = {0, 2, 0, 0};
    body.timelines = {100, 0, 1, 0, 0, 0};
    rows.push_back({"draw order naming a slot twice",
                    binaryFile(body, "", R"({"name":"go","duration":10,"offset":[0,0,0],"zOrder":0})"), true,
                    "draw order"});
    body = Body();
    body.ints = {100, 100, 100, 100, 0, 0, 0, 0};
    // Points the colour at int 8, just past the eight ints, which end at 7.
    body.frameInts = {8};
    body.frames = {0, 0};
    body.timelines = {100, 0, 1, 1, 0, 0};
    rows.push_back({"colour record past the int array",
                    binaryFile(body, "", R"({"name":"go","duration":10,"offset":[0,0,0],"slot":{"s":[21,0]}})"), true,
                    "colour record"});
    body = meshBody();
    // The mesh has three vertices and so 6 coordinates, while the deform header counts 4.
    body.frameInts = {0, 4, 4, 0, 0};
    body.frames = {0, 0};
    body.frameFloats = {0, 0, 0, 0, 0, 0};
    body.timelines = {100, 0, 1, 0, 0, 0};
    rows.push_back({"deform header not fitting its mesh",
                    binaryFile(body, kMesh, R"({"name":"go","duration":10,"offset":[0,0,0],"slot":{"s":[22,0]}})"),
                    true, "deform header"});
    rows.push_back(
        {"a slot timeline under a bone",
         binaryFile(translateBody(), "", R"({"name":"go","duration":10,"offset":[0,0,0],"bone":{"b":[21,0]}})"), true,
         "timeline type 21"});

    // x hangs on y, y on z and z on x. Each parent exists, so looking for missing parents would
    // not find this; the circle has to be detected itself.
    const std::string bones =
        R"("bone":[{"name":"x","parent":"y"},{"name":"y","parent":"z"},{"name":"z","parent":"x"}])";
    rows.push_back({"bone parents in a circle", jsonFile("{\"name\":\"a\"," + bones + "}"), false, "form a circle"});
    rows.push_back({"a missing parent", jsonFile(R"({"name":"a","bone":[{"name":"x","parent":"q"}]})"), false,
                    "missing parent q"});
    rows.push_back({"a slot on a missing bone", jsonFile(R"({"name":"a","slot":[{"name":"s","parent":"q"}]})"), false,
                    "missing bone q"});
    rows.push_back(
        {"two bones of one name", jsonFile(R"({"name":"a","bone":[{"name":"x"},{"name":"x"}]})"), false, "two bones"});
    rows.push_back({"unknown version", jsonFile(R"({"name":"a"})", "3.3"), false, "version \"3.3\""});
    // 1e39 is an ordinary double, but the largest float is about 3.4e38.
    rows.push_back({"a number too large for a float",
                    jsonFile(R"({"name":"a","bone":[{"name":"x","transform":{"x":1e39}}]})"), false, "\"x\""});
    rows.push_back(
        {"a count over 32767", jsonFile(R"({"name":"a","animation":[{"duration":40000}]})"), false, "\"duration\""});
    // Four numbers make two vertices, so index 2 is one too many.
    rows.push_back({"a JSON triangle index past the vertices",
                    jsonFile(R"({"name":"a","bone":[{"name":"b"}],"slot":[{"name":"s","parent":"b"}],)"
                             R"("skin":[{"slot":[{"name":"s","display":[{"type":"mesh","name":"m",)"
                             R"("vertices":[0,0,1,1],"uvs":[0,0,1,1],"triangles":[0,1,2]}]}]}]})"),
                    false, "triangle index 2"});
    // The mesh gives weights and bone poses but no "vertices" at all, so the weights have nothing
    // to apply to.
    rows.push_back({"weights without vertices",
                    jsonFile(R"({"name":"a","bone":[{"name":"b"}],"slot":[{"name":"s","parent":"b"}],)"
                             R"("skin":[{"slot":[{"name":"s","display":[{"type":"mesh","name":"m",)"
                             R"("weights":[1,0,1],"bonePose":[0,1,0,0,1,0,0]}]}]}]})"),
                    false, "values past its vertices"});
    rows.push_back({"JSON cut short", R"({"name":"d","version":"5.5","armature":[)", false, "JSON"});
    return rows;
}

} // namespace

TEST(RejectionTest, EachBrokenCheckGivesNullAndOneLine) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        // Counted before the parse, so the equal count at the end shows that a rejected file gave
        // back whatever was built before the failure.
        const std::size_t inUse = objectsInUse();
        // The row chooses the parser, not the bytes. Both parsers are shared instances, so
        // getLastError has to be read before the next row parses.
        DataParser* parser =
            row.binary ? static_cast<DataParser*>(BinaryDataParser::getInstance()) : ObjectDataParser::getInstance();
        // Starts just before the parse, so that the lines counted below come from this row.
        testsupport::OutputCapture capture;
        DataHandle data(parser->parseDragonBonesData(row.bytes.data(), row.bytes.size()));
        const std::vector<std::string> lines = testsupport::lines(capture.out());
        if (row.error.empty()) {
            ASSERT_NE(data, nullptr) << parser->getLastError();
            EXPECT_TRUE(lines.empty());
            EXPECT_EQ(walkData(*data), "");
            // A control is still held by its handle here, so the in-use comparison is only for
            // rejected files.
            continue;
        }
        EXPECT_EQ(data, nullptr);
        EXPECT_NE(parser->getLastError().find(row.error), std::string::npos) << parser->getLastError();
        // An ASSERT because the next line reads lines[0], which must exist.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "DragonBones data rejected: " + parser->getLastError());
        EXPECT_EQ(objectsInUse(), inUse);
    }
}

TEST(RejectionTest, TheParseReadsNothingPastTheLength) {
    // Valid text followed by bytes that are not part of it: given the full
    // length the trailing bytes break the JSON, given the text's own length
    // they are never read.
    const std::string text = readFixture("fixture.json");
    const std::string padded = text + "garbage";
    EXPECT_EQ(parseJson(padded), nullptr);
    // Same buffer as above, but with the length of the real text; the handle frees the parsed data
    // at the end of the statement.
    EXPECT_NE(DataHandle(ObjectDataParser::getInstance()->parseDragonBonesData(padded.data(), text.size())), nullptr);
    // A binary file one byte short of its body.
    const std::string binary = readFixture("fixture.dbbin");
    EXPECT_EQ(parseBinary(binary.substr(0, binary.size() - 1)), nullptr);
    EXPECT_NE(parseBinary(binary), nullptr);
}

TEST(RejectionTest, FrameIndicesHaveACeiling) {
    // 600 two-key-frame timelines over 32767 frames would need 19.7 million entries.
    std::string bones, timelines;
    // Each timeline is small in the file but spans the whole animation: 600 times about 32768
    // frames gives the 19.7 million. No single number in the file is out of range, so only the
    // total can be refused.
    for (int i = 0; i < 600; ++i) {
        const std::string name = "b" + std::to_string(i);
        bones += std::string(i == 0 ? "" : ",") + R"({"name":")" + name + R"("})";
        timelines += std::string(i == 0 ? "" : ",") + R"({"name":")" + name +
                     R"(","translateFrame":[{"duration":16000},{"duration":0}]})";
    }
    const std::string file = jsonFile(R"({"name":"a","bone":[)" + bones +
                                      R"(],"animation":[{"duration":32767,"bone":[)" + timelines + "]}]}");
    // Holds back the log line that this expected rejection writes.
    testsupport::OutputCapture capture;
    EXPECT_EQ(parseJson(file), nullptr);
    EXPECT_NE(ObjectDataParser::getInstance()->getLastError().find("frame indices"), std::string::npos);
}
