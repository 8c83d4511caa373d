// Binary data against JSON: the reference encoder writes each JSON fixture as
// "DBDT", and both parse to the same records and arrays.
#include "engine/dragonbones/runtime/model/AnimationData.h"
#include "engine/dragonbones/runtime/model/ArmatureData.h"
#include "engine/dragonbones/runtime/model/DisplayData.h"
#include "engine/dragonbones/runtime/model/SkinData.h"
#include "engine/dragonbones/runtime/parser/BinaryDataParser.h"
#include "engine/dragonbones/runtime/tests/support/DataDump.h"
#include "engine/dragonbones/runtime/tests/support/DataWalker.h"
#include "engine/dragonbones/runtime/tests/support/Fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace dragonBones;
using namespace dbtest;
using ::testing::ElementsAre;

namespace {

// The intArray with what the two forms write differently made comparable:
// mesh entry 3 and weight entry 0 (binary files only) are cleared, and the
// weight's bones (sorted positions in JSON, file positions in binary) become
// the bones' name hashes.
std::vector<long> comparableInts(const DragonBonesData& data) {
    // Works on a copy, so the parsed data stay as they were for the later comparisons. Entries are
    // reached with at(), which throws on an offset outside the array instead of writing past it.
    std::vector<long> ints(data.intArray, data.intArray + data.intArrayLength);
    for (const auto& armature : data.armatures) {
        for (const auto& skin : armature.second->skins) {
            for (const auto& slot : skin.second->displays) {
                for (const DisplayData* display : slot.second) {
                    if (display == nullptr || display->type != DisplayType::Mesh) continue;
                    const VerticesData& vertices = static_cast<const MeshDisplayData*>(display)->vertices;
                    // Cleared before the weight test below, so meshes without weights are covered
                    // too. Meshes may share one vertex record; clearing it twice does no harm.
                    ints.at(vertices.offset + BinaryOffset::MeshWeightOffset) = 0;
                    if (vertices.weight == nullptr) continue;
                    const WeightData& weight = *vertices.weight;
                    ints.at(weight.offset + BinaryOffset::WeightBoneCount) = 0;
                    // The new value comes from the resolved bone, not from the entry it replaces,
                    // so visiting a shared weight record again writes the same number. The mask
                    // keeps 31 bits, which fit a long of any platform without a sign.
                    for (std::size_t i = 0; i < weight.bones.size(); ++i) {
                        ints.at(weight.offset + BinaryOffset::WeightBoneIndices + i) =
                            long(std::hash<std::string>()(weight.bones[i]->name) & 0x7fffffff);
                    }
                }
            }
        }
    }
    return ints;
}

// The tolerance is absolute up to 1 and relative above it: 0.5 may differ by 0.00001, 200 by
// 0.002. A length mismatch ends this helper only; the calling test goes on with its other checks.
void expectSameFloats(const float* a, std::size_t aLength, const float* b, std::size_t bLength, const char* what) {
    ASSERT_EQ(aLength, bLength) << what;
    for (std::size_t i = 0; i < aLength; ++i) {
        EXPECT_NEAR(a[i], b[i], 1e-5 * std::max(1.0f, std::abs(a[i]))) << what << " entry " << i;
    }
}

class JsonAgainstBinary : public ::testing::TestWithParam<const char*> {};

} // namespace

// The 16-bit arrays must match exactly, apart from the entries comparableInts evens out. Float
// arrays go through a tolerance, since decimal text and stored floats can differ in the last
// digits.
TEST_P(JsonAgainstBinary, BothParseToTheSameData) {
    const std::string name = GetParam();
    const DataHandle json = parseJson(readFixture(name + ".json"));
    const DataHandle binary = parseBinary(readFixture(name + ".dbbin"));
    ASSERT_NE(json, nullptr);
    ASSERT_NE(binary, nullptr) << BinaryDataParser::getInstance()->getLastError();

    EXPECT_EQ(dumpData(*json), dumpData(*binary));
    EXPECT_EQ(comparableInts(*json), comparableInts(*binary));
    EXPECT_EQ(arrayOf(json->frameIntArray, json->frameIntArrayLength),
              arrayOf(binary->frameIntArray, binary->frameIntArrayLength));
    EXPECT_EQ(arrayOf(json->frameArray, json->frameArrayLength), arrayOf(binary->frameArray, binary->frameArrayLength));
    EXPECT_EQ(arrayOf(json->timelineArray, json->timelineArrayLength),
              arrayOf(binary->timelineArray, binary->timelineArrayLength));
    expectSameFloats(json->floatArray, json->floatArrayLength, binary->floatArray, binary->floatArrayLength,
                     "floatArray");
    expectSameFloats(json->frameFloatArray, json->frameFloatArrayLength, binary->frameFloatArray,
                     binary->frameFloatArrayLength, "frameFloatArray");
    EXPECT_EQ(json->frameIndices, binary->frameIndices);
    EXPECT_EQ(walkData(*json), "");
    EXPECT_EQ(walkData(*binary), "");
}

// Each name needs both a .json and a .dbbin fixture that hold the same skeleton; a new name is run
// through the whole comparison with no further code.
INSTANTIATE_TEST_SUITE_P(Fixtures, JsonAgainstBinary, ::testing::Values("fixture", "mesh", "anim", "curves"));

TEST(BinaryTest, BodyOfTheSwingFixtureIsReadInPlace) {
    const std::string bytes = readFixture("fixture.dbbin");
    const DataHandle data = parseBinary(bytes);
    ASSERT_NE(data, nullptr);
    uint32_t headerLength = 0;
    // The header length is the four bytes at offset 8, so the header begins at 12. memcpy reads
    // them without asking the string's bytes to be aligned for a 32-bit value.
    std::memcpy(&headerLength, bytes.data() + 8, 4);
    // With 12 bytes in front, a header length divisible by 4 puts the body on a multiple of 4 from
    // the start of the block, as reading its floats in place requires.
    EXPECT_EQ(headerLength % 4, 0u);
    EXPECT_EQ(bytes.size() - 12 - headerLength, 104u);
    EXPECT_THAT(arrayOf(data->timelineArray, 7), ElementsAre(100, 0, 2, 2, 0, 0, 2));
    EXPECT_THAT(arrayOf(data->frameArray, 4), ElementsAre(0, 1, 30, 0));
    EXPECT_THAT(arrayOf(data->frameFloatArray, 4), ElementsAre(0, 0, 60, 0));
    // The arrays lie in one block the data owns, not in the caller's bytes.
    EXPECT_FALSE(data->binary >= bytes.data() && data->binary < bytes.data() + bytes.size());
}

TEST(BinaryTest, AGivenBlockIsKeptAndFreedWithTheData) {
    const std::string bytes = readFixture("mesh.dbbin");
    std::unique_ptr<char[]> block(new char[bytes.size()]);
    std::memcpy(block.get(), bytes.data(), bytes.size());
    // Noted before the move below, after which the unique_ptr is null and the address could no
    // longer be asked for.
    const char* start = block.get();
    DataHandle data(BinaryDataParser::getInstance()->parseDragonBonesData(std::move(block), bytes.size()));
    ASSERT_NE(data, nullptr);
    // The header length is worked out backwards: what remains after the 12 leading bytes and the
    // two arrays is header. A file of 100 bytes with 10 ints and 5 floats would have 100 - 12 -
    // (20 + 20) = 48 header bytes and its body at start + 60. This holds only while the fixture's
    // body consists of the int and float arrays alone.
    EXPECT_EQ(data->binary, start + 12 + (bytes.size() - 12 - (data->intArrayLength * 2 + data->floatArrayLength * 4)));
    EXPECT_EQ(walkData(*data), "");
    // Freed with the data: the sanitizer build reports a leak otherwise.
}
