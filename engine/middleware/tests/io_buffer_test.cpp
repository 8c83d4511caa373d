// Growth, overflow and rewinding of the plain byte buffer.
#include "engine/middleware/IOBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using engine::middleware::IOBuffer;

// A buffer of `capacity` bytes with `written` bytes written, counting its callbacks.
struct Filled {
    Filled(std::size_t capacity, std::size_t maxSize, std::size_t written) : buffer(capacity) {
        buffer.setMaxSize(maxSize);
        std::vector<uint8_t> bytes(written);
        for (std::size_t i = 0; i < written; ++i) bytes[i] = static_cast<uint8_t>(i * 7);
        buffer.writeBytes(bytes.data(), bytes.size());
        buffer.setFullCallback([this] { ++fullCalls; });
        buffer.setResizeCallback([this] { ++resizeCalls; });
    }
    IOBuffer buffer;
    int fullCalls = 0;
    int resizeCalls = 0;
};

TEST(IOBufferTest, CheckSpaceRewindsPastTheMaximumAndGrowsToWholeKilobytes) {
    struct Case {
        std::size_t capacity, maxSize, written, n;
        std::size_t capacityAfter, writePosAfter;
        int fullCalls, resizeCalls;
    };
    const Case cases[] = {
        // Past the maximum: rewound, and still grown to the need before the rewind.
        {100, 100, 90, 20, 1024, 0, 1, 1},
        // Exactly at the maximum is not past it.
        {16, 100, 0, 100, 1024, 0, 0, 1},
        {1000, 0, 1000, 1, 1024, 1000, 0, 1},
        {1024, 0, 1000, 24, 1024, 1000, 0, 0},
        {1024, 0, 0, 1025, 2048, 0, 0, 1},
        // Above 2^24 bytes single precision would round below the need.
        {0, 0, 0, (1u << 24) + 1, (1u << 24) + 1024, 0, 0, 1},
    };
    for (const Case& c : cases) {
        Filled f(c.capacity, c.maxSize, c.written);
        f.buffer.checkSpace(c.n);
        const std::string where =
            std::to_string(c.capacity) + "/" + std::to_string(c.written) + "+" + std::to_string(c.n);
        EXPECT_EQ(f.buffer.getCapacity(), c.capacityAfter) << where;
        EXPECT_EQ(f.buffer.getWritePos(), c.writePosAfter) << where;
        EXPECT_EQ(f.fullCalls, c.fullCalls) << where;
        EXPECT_EQ(f.resizeCalls, c.resizeCalls) << where;
        EXPECT_GE(f.buffer.getCapacity(), f.buffer.getWritePos() + c.n) << where;
    }
}

TEST(IOBufferTest, GrowthKeepsTheWrittenBytesOnlyWhenAskedTo) {
    Filled f(8, 0, 8);
    f.buffer.checkSpace(4, true);
    ASSERT_EQ(f.buffer.getCapacity(), 1024u);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(f.buffer.getBuffer()[i], static_cast<uint8_t>(i * 7)) << i;
    EXPECT_EQ(f.buffer.getWritePos(), 8u);

    // Never shrinks.
    f.buffer.resize(16, false);
    EXPECT_EQ(f.buffer.getCapacity(), 1024u);
}

TEST(IOBufferTest, AFloatWithThreeBytesLeftSetsOutOfRangeUntilTheBufferGrows) {
    Filled f(1024, 0, 1021);
    f.buffer.writeFloat32(1.5f);
    EXPECT_TRUE(f.buffer.isOutOfRange());
    EXPECT_EQ(f.buffer.getWritePos(), 1021u);

    // reset rewinds but leaves the flag for the writer to report.
    f.buffer.reset();
    EXPECT_EQ(f.buffer.getWritePos(), 0u);
    EXPECT_TRUE(f.buffer.isOutOfRange());

    f.buffer.resize(2048, false);
    EXPECT_FALSE(f.buffer.isOutOfRange());
    f.buffer.writeFloat32(1.5f);
    f.buffer.writeUint16(7);
    EXPECT_EQ(f.buffer.getWritePos(), 6u);
    EXPECT_FALSE(f.buffer.isOutOfRange());
}

TEST(IOBufferTest, ReadsStopAtTheWritePosition) {
    IOBuffer buffer(16);
    buffer.writeUint32(0xDEADBEEF);
    buffer.writeFloat32(2.5f);
    uint32_t u = 0;
    float f = 0;
    ASSERT_TRUE(buffer.read(&u));
    ASSERT_TRUE(buffer.read(&f));
    EXPECT_EQ(u, 0xDEADBEEFu);
    EXPECT_EQ(f, 2.5f);
    EXPECT_FALSE(buffer.read(&u));
    EXPECT_EQ(buffer.getReadPos(), 8u);
    buffer.reset();
    EXPECT_EQ(buffer.getReadPos(), 0u);
}

} // namespace
