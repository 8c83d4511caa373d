// The records labels share with scripts: defaults byte for byte and the field
// layouts published to scripts.
#include "engine/text/LabelRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Both buffers start out as 0xAB, so a byte that the writers skip cannot pass for a zero. This
// matters most for the fields that default to 0 and for the padding byte.
TEST(LabelRecords, DefaultsOfAFreshPair) {
    std::vector<uint8_t> cfg(12, 0xAB), layout(60, 0xAB);
    writeLabelConfigDefaults(cfg.data());
    writeLabelLayoutDefaults(layout.data());
    const auto* c = reinterpret_cast<const LabelRendererConfig*>(cfg.data());
    EXPECT_EQ(c->updateFlags, -1);
    EXPECT_EQ(c->fontSize, 20.0f);
    EXPECT_EQ(c->fontSizeRetina, 0.0f);

    // Little-endian bytes as scripts' DataView reads them.
    auto f32 = [&](int offset) {
        // Copying the bytes out reads a float at any offset without relying on the vector's
        // alignment.
        float v;
        std::memcpy(&v, layout.data() + offset, 4);
        return v;
    };
    int32_t blur;
    std::memcpy(&blur, layout.data() + 36, 4);
    EXPECT_EQ(f32(20), 0.5f);
    EXPECT_EQ(f32(24), 0.5f);
    EXPECT_EQ(blur, -1);
    EXPECT_EQ(layout[56], 1); // valign
    EXPECT_EQ(layout[57], 1); // halign
    for (int offset : {0, 4, 8, 12, 16, 28, 32}) EXPECT_EQ(f32(offset), 0.0f) << offset;
    // The colours and the flags are checked byte by byte, since zero is the only default in this
    // stretch.
    for (int offset = 40; offset < 56; ++offset) EXPECT_EQ(layout[size_t(offset)], 0) << offset;
    EXPECT_EQ(layout[58], 0); // overflow
    EXPECT_EQ(layout[59], 0); // padding, no field
}

TEST(LabelRecords, FlagBytesOtherThanZeroAndOneReadAsTrue) {
    std::vector<uint8_t> layout(60);
    writeLabelLayoutDefaults(layout.data());
    // Scripts can store any byte in a flag, so the accessors have to test for non-zero and not
    // compare with 1.
    layout[52] = 0xFF;
    layout[53] = 2;
    const auto* info = reinterpret_cast<const LabelLayoutInfo*>(layout.data());
    EXPECT_TRUE(info->isWrap());
    EXPECT_TRUE(info->isBold());
    EXPECT_FALSE(info->isItalic());
    EXPECT_FALSE(info->isUnderline());
}

TEST(LabelRecords, FieldLayoutTexts) {
    EXPECT_EQ(labelConfigFieldsJSON(), "{\"updateFlags\": {\"type\": \"int32\",\"offset\": 0,\"size\": 4},"
                                       "\"fontSize\": {\"type\": \"float\",\"offset\": 4,\"size\": 4},"
                                       "\"fontSizeRetina\": {\"type\": \"float\",\"offset\": 8,\"size\": 4}}");
    const std::string layout = labelLayoutFieldsJSON();
    // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
    // check.
    EXPECT_EQ(layout.rfind("{\"lineHeight\": {\"type\": \"float\",\"offset\": 0,\"size\": 4},", 0), 0u);
    EXPECT_NE(layout.find(",\"shadowColor\": {\"type\": \"Color4B\",\"offset\": 40,\"size\": 4},"), std::string::npos);
    EXPECT_NE(layout.find(",\"wrap\": {\"type\": \"bool\",\"offset\": 52,\"size\": 1},"), std::string::npos);
    const std::string tail = ",\"overflow\": {\"type\": \"int8\",\"offset\": 58,\"size\": 1}}";
    // Without this guard the subtraction below would wrap around for a short string.
    ASSERT_GT(layout.size(), tail.size());
    EXPECT_EQ(layout.substr(layout.size() - tail.size()), tail);

    size_t n = 0;
    const LabelRecordField* fields = labelLayoutFields(&n);
    ASSERT_EQ(n, 20u);
    // Back to back in record order, ending at the padding byte.
    int next = 0;
    // Each offset must equal the sum of the sizes before it, so a gap, an overlap or a swapped
    // pair fails here. The sum of 59 plus one padding byte makes the 60-byte record.
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(fields[i].offset, next) << fields[i].name;
        next += fields[i].size;
    }
    EXPECT_EQ(next, 59);
}

} // namespace
