/*
 * Checks the layouts computed by VertexFormat and the life of vertex and index buffers: creation,
 * growth, refused updates, replacement and destruction. Buffer tests make a change between
 * record() and recorded(), count the GL calls in between, then ask GL itself or GLStateCache for
 * the result. Expected log lines are compared as whole strings, so a changed message or number
 * breaks a test. Objects are reference counted, and a test releases what it creates.
 */
#include "GfxTestSupport.h"

#include "engine/renderer/gfx/GLStateCache.h"
#include "engine/renderer/gfx/IndexBuffer.h"
#include "engine/renderer/gfx/NameHash.h"
#include "engine/renderer/gfx/VertexBuffer.h"
#include "engine/renderer/gfx/VertexFormat.h"

#include <vector>

using namespace engine;
using namespace engine::renderer;
using gfxtest::GfxTest;

namespace {

// The format tests use plain TEST instead of this fixture, because a layout is computed without a
// device.
class BufferTest : public GfxTest {};

using testsupport::bufferSize;

TEST(VertexFormatTest, BuiltInFormatsHaveTheirOffsetsAndStrides) {
    struct Case {
        VertexFormat* format;
        std::vector<std::pair<const char*, uint64_t>> offsets;
        uint32_t bytes;
    };
    for (const Case& c :
         {Case{
              VertexFormat::PosUvColorColor0, {{"a_position", 0}, {"a_uv0", 8}, {"a_color", 16}, {"a_color0", 20}}, 24},
          Case{VertexFormat::PosUvColor, {{"a_position", 0}, {"a_uv0", 8}, {"a_color", 16}}, 20},
          Case{VertexFormat::PosColor, {{"a_position", 0}, {"a_color", 8}}, 12}}) {
        EXPECT_EQ(c.format->getBytes(), c.bytes);
        for (auto& [name, offset] : c.offsets) {
            const auto* e = c.format->getElement(hashName(name));
            ASSERT_NE(e, nullptr) << name;
            EXPECT_EQ(e->offset, offset) << name;
            EXPECT_EQ(e->stride, c.bytes);
            // Stream -1 means that no vertex stream has been given to the element; the constructor
            // sets it for every attribute.
            EXPECT_EQ(e->stream, -1);
        }
    }
    EXPECT_TRUE(VertexFormat::PosColor->getElement(hashName("a_color"))->normalize);
    EXPECT_EQ(VertexFormat::PosColor->getElement(hashName("a_uv0")), nullptr);
}

// The first a_x takes bytes 0 to 7, the second starts at 8 and takes 4, and a_h adds 3 * 0, so the
// vertex is 12 bytes. Looking up a_x finds the second one, while getNames still lists three
// entries.
TEST(VertexFormatTest, RepeatedNameKeepsTheLastElementAndUnknownTypeCountsZero) {
    testing::internal::CaptureStdout();
    VertexFormat* format =
        new VertexFormat({{"a_x", 2, GL_FLOAT}, {"a_x", 4, GL_UNSIGNED_BYTE, true}, {"a_h", 3, 5131}});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "W/renderer (47): Unknown ATTR_TYPE: 5131\n");
    EXPECT_EQ(format->getBytes(), 12u);
    EXPECT_EQ(format->getNames().size(), 3u);
    const auto* e = format->getElement(hashName("a_x"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->offset, 8u);
    EXPECT_EQ(e->bytes, 4u);
    EXPECT_EQ(e->stride, 12u);
    EXPECT_EQ(format->getElement(hashName("a_h"))->bytes, 0u);
    format->release();
}

TEST_F(BufferTest, VertexBufferRegrowsAtOffsetZeroAndRefusesPastTheEndElsewhere) {
    std::vector<uint8_t> data(400, 7);
    VertexBuffer* vb = new VertexBuffer();
    record();
    // Ten vertices of 20 bytes reserve 200 bytes, even with no data to copy.
    vb->init(device, VertexFormat::PosUvColor, GL_STATIC_DRAW, nullptr, 0, 10);
    EXPECT_EQ(vb->getBytes(), 200u);
    EXPECT_EQ(gl::countOf("glBufferData"), 1u);
    const GLuint name = vb->getHandle();
    recorded();
    EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, name), 200);

    record();
    // An update at offset 0 that is larger than the store reallocates it under the same GL name,
    // and the count follows: 400 / 20 = 20 vertices.
    vb->update(0, data.data(), 400);
    EXPECT_EQ(vb->getCount(), 20u);
    EXPECT_EQ(gl::countOf("glBufferData"), 1u);
    // 200 + 100 fits in 400, so the bytes are patched in place and the glBufferData count stays at
    // one.
    vb->update(200, data.data(), 100);
    EXPECT_EQ(gl::countOf("glBufferSubData"), 1u);
    testing::internal::CaptureStdout();
    // 300 + 200 = 500 passes the end of the 400 bytes. Away from offset 0 the store does not grow;
    // the update is logged and dropped.
    vb->update(300, data.data(), 200);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "E/renderer (88): Failed to update index buffer data, bytes exceed.\n");
    EXPECT_EQ(vb->getBytes(), 400u);
    // After an upload the cache names no array buffer.
    EXPECT_EQ(GLStateCache::boundArrayBuffer(), 0);
    recorded();
    EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, name), 400);

    vb->destroy();
    EXPECT_EQ(vb->getHandle(), 0u);
    EXPECT_EQ(vb->getFormat(), nullptr);
    testing::internal::CaptureStdout();
    // Using a destroyed buffer is harmless here: the update and the second destroy together print
    // a single line.
    vb->update(0, data.data(), 4);
    vb->destroy();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "E/renderer (81): The buffer is destroyed\n");
    vb->release();
}

TEST_F(BufferTest, FirstUploadShorterThanTheStoreNeverReadsPastTheData) {
    // Ten vertices of storage but data for two: GL must copy only the two.
    std::vector<uint8_t> data(40, 1);
    VertexBuffer* vb = new VertexBuffer();
    record();
    vb->init(device, VertexFormat::PosUvColor, GL_STATIC_DRAW, data.data(), 40, 10);
    gl::setMode(gl::Mode::Off);
    std::vector<std::string> names;
    for (const auto& call : gl::calls()) names.push_back(call.name);
    ASSERT_EQ(names, (std::vector<std::string>{"glGenBuffers", "glBindBuffer", "glBufferData", "glBufferSubData",
                                               "glBindBuffer"}));
    // The store is allocated with a null pointer and the 40 bytes follow in glBufferSubData.
    // Handing the data to glBufferData with a size of 200 would make GL read 160 bytes beyond the
    // vector.
    EXPECT_EQ(gl::calls()[2].args[2], "null");
    EXPECT_EQ(gl::calls()[3].args[2], "40");
    gl::clearCalls();
    EXPECT_EQ(vb->getBytes(), 200u);
    EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, vb->getHandle()), 200);
    vb->release();
}

// setFormat takes a reference of its own, and releasing the buffer must return it even though init
// never ran and there is no GL buffer to delete.
TEST_F(BufferTest, ABufferWithoutAGLNameGivesItsFormatBack) {
    VertexFormat* format = new VertexFormat(std::vector<VertexFormat::Info>{});
    VertexBuffer* vb = new VertexBuffer();
    vb->setFormat(format);
    EXPECT_EQ(format->getReferenceCount(), 2u);
    vb->release();
    EXPECT_EQ(format->getReferenceCount(), 1u);
    format->release();
}

TEST_F(BufferTest, ASecondInitReplacesTheGLBuffer) {
    std::vector<uint8_t> data(16, 1);
    VertexBuffer* vb = new VertexBuffer();
    vb->init(device, VertexFormat::PosColor, GL_STATIC_DRAW, data.data(), 16, 2);
    const GLuint first = vb->getHandle();
    // A handle read before init must not be kept across it: the second call yields a new name and
    // deletes the old buffer.
    vb->init(device, VertexFormat::PosColor, GL_STATIC_DRAW, data.data(), 16, 2);
    EXPECT_NE(vb->getHandle(), first);
    EXPECT_EQ(gl::IsBuffer(first), GL_FALSE);
    IndexBuffer* ib = new IndexBuffer();
    ib->init(device, GL_UNSIGNED_SHORT, GL_STATIC_DRAW, data.data(), 16, 8);
    const GLuint firstIndex = ib->getHandle();
    ib->init(device, GL_UNSIGNED_SHORT, GL_STATIC_DRAW, data.data(), 16, 8);
    EXPECT_EQ(gl::IsBuffer(firstIndex), GL_FALSE);
    ib->release();
    vb->release();
}

TEST_F(BufferTest, IndexBufferSizesAndRestoresTheDevicesIndexBuffer) {
    std::vector<uint32_t> indices(12, 0);
    IndexBuffer* ib = new IndexBuffer();
    // Six indices of 4 bytes reserve 24 bytes.
    ib->init(device, GL_UNSIGNED_INT, GL_STATIC_DRAW, nullptr, 0, 6);
    EXPECT_EQ(ib->getBytes(), 24u);
    EXPECT_EQ(ib->getBytesPerIndex(), 4u);
    record();
    // 48 bytes exceed the 24 in place, so the store regrows at offset 0 and now holds 48 / 4 = 12
    // indices.
    ib->update(0, indices.data(), 48);
    EXPECT_EQ(ib->getCount(), 12u);
    EXPECT_EQ(gl::countOf("glBufferData"), 1u);
    // A zero-length update makes no upload: both counts below still cover everything since
    // record().
    ib->update(0, indices.data(), 0);
    EXPECT_EQ(gl::countOf("glBufferData"), 1u);
    EXPECT_EQ(gl::countOf("glBufferSubData"), 0u);
    recorded();
    // The device has no current index buffer: the element binding goes to 0.
    EXPECT_EQ(GLStateCache::boundElementArrayBuffer(), 0);

    testing::internal::CaptureStdout();
    // 40 + 16 = 56 is past the 48 bytes, so this is refused; the update after destroy gives the
    // second log line.
    ib->update(40, indices.data(), 16);
    ib->destroy();
    ib->update(0, indices.data(), 4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "E/renderer (94): Failed to update index buffer data, bytes exceed.\n"
              "E/renderer (85): The buffer is destroyed\n");
    ib->release();
}

// The script GL binding reads a draw's highest index from its copy of an
// element buffer's data; the copy goes with every other upload and with the
// buffer itself.
TEST_F(BufferTest, ElementDataCopiesGoWithOtherUploadsAndWithTheBuffer) {
    const uint16_t small[] = {0, 1, 2};
    IndexBuffer* ib = new IndexBuffer();
    ib->init(device, GL_UNSIGNED_SHORT, GL_STATIC_DRAW, small, sizeof(small), 3);
    const GLuint name = ib->getHandle();
    // With the last argument true the call replaces the whole copy; with false, as further down,
    // it patches bytes inside it.
    GLStateCache::recordElementData(name, 0, sizeof(small), small, true);
    ASSERT_NE(GLStateCache::elementData(name), nullptr);
    EXPECT_EQ(GLStateCache::elementData(name)->size(), sizeof(small));
    const uint16_t large[] = {9000, 1, 2};
    // The new data has the same size but holds index 9000. A copy left over from before would
    // still report 2 as the highest index, so update has to drop it.
    ib->update(0, large, sizeof(large));
    EXPECT_EQ(GLStateCache::elementData(name), nullptr);

    GLStateCache::recordElementData(name, 0, 4, nullptr, true);
    // Bytes never given read as the highest index.
    EXPECT_EQ(*GLStateCache::elementData(name), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    // Only bytes 2 and 3 change, to the two zero bytes of small[0]; the unknown bytes before them
    // stay 0xFF.
    GLStateCache::recordElementData(name, 2, 2, small, false);
    EXPECT_EQ(*GLStateCache::elementData(name), (std::vector<uint8_t>{0xFF, 0xFF, 0, 0}));
    // Past the end: no change.
    GLStateCache::recordElementData(name, 3, 2, small, false);
    EXPECT_EQ(*GLStateCache::elementData(name), (std::vector<uint8_t>{0xFF, 0xFF, 0, 0}));
    ib->destroy();
    EXPECT_EQ(GLStateCache::elementData(name), nullptr);
    ib->release();
}

// GL_FLOAT is no index type, so the size per index is 0 and six indices reserve 0 bytes. The
// update still stores its 10 bytes, and the count stays 0 instead of being divided by zero.
TEST_F(BufferTest, UnknownIndexTypeHasNoBytesPerIndex) {
    std::vector<uint8_t> data(10, 0);
    IndexBuffer* ib = new IndexBuffer();
    ib->init(device, GL_FLOAT, GL_STATIC_DRAW, nullptr, 0, 6);
    EXPECT_EQ(ib->getBytesPerIndex(), 0u);
    EXPECT_EQ(ib->getBytes(), 0u);
    ib->update(0, data.data(), 10);
    EXPECT_EQ(ib->getBytes(), 10u);
    EXPECT_EQ(ib->getCount(), 0u);
    ib->release();
}

} // namespace
