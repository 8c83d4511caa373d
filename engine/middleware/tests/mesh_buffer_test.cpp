// The shared mesh buffers against a real GL: sizes, pair switches, uploads
// and a producer's quad drawn through the device.
#include "MiddlewareTestSupport.h"

#include "engine/middleware/MeshBuffer.h"
#include "engine/platform/gl/GLDispatch.h"
#include "engine/renderer/gfx/DeviceGraphics.h"
#include "engine/renderer/gfx/IndexBuffer.h"
#include "engine/renderer/gfx/Program.h"
#include "engine/renderer/gfx/VertexBuffer.h"

#include <memory>

namespace {

using namespace engine;
using middleware::IOBuffer;
using middleware::MeshBuffer;
using middleware::MiddlewareManager;
using mwtest::FakeProducer;
using testsupport::bufferSize;
using Strings = std::vector<std::string>;

class MeshBufferTest : public mwtest::GLTest {};

// Four floats and four colour bytes: 16 + 4 = 20, with no padding, so the struct can be written to
// the buffer as it is.
struct Vertex5 {
    float x, y, u, v;
    uint8_t r, g, b, a;
};
static_assert(sizeof(Vertex5) == 20, "format 5 is 20 bytes a vertex");

// Asks for space before each single vertex, so a pair switch can fall between any two of them. The
// true argument keeps the vertices already staged when the buffer has to grow.
void writeVertices(MeshBuffer& mb, std::size_t count) {
    const Vertex5 v{0, 0, 0, 0, 1, 2, 3, 4};
    for (std::size_t i = 0; i < count; ++i) {
        mb.getVertexData().checkSpace(sizeof(v), true);
        mb.getVertexData().write(v);
    }
}

TEST_F(MeshBufferTest, StagingHoldsAFullPairWhileGLStoresStartWithRoomForAThousandQuads) {
    struct Case {
        int format;
        std::size_t vertexBytes;
    };
    // A full pair is 65535 vertices: 65535 x 20 = 1310700 bytes for format 5 and 65535 x 24 =
    // 1572840 for format 6.
    for (const Case& c : {Case{5, 1310700}, Case{6, 1572840}}) {
        MeshBuffer mb(c.format);
        EXPECT_EQ(mb.getVertexData().getCapacity(), c.vertexBytes);
        EXPECT_EQ(mb.getVertexData().getMaxSize(), c.vertexBytes);
        EXPECT_EQ(mb.getIndexData().getCapacity(), 1024000u);
        // A maximum of 0 means no limit, so indices grow and never cause a switch.
        EXPECT_EQ(mb.getIndexData().getMaxSize(), 0u);
        ASSERT_EQ(mb.getPairCount(), 1u);
        renderer::VertexBuffer* vb = mb.getVertexBuffer(0);
        renderer::IndexBuffer* ib = mb.getIndexBuffer(0);
        // 4096 vertices are 1024 quads of four, and 1024 quads of six indices give the 6144 below.
        EXPECT_EQ(vb->getCount(), 4096u);
        EXPECT_EQ(vb->getUsage(), GL_DYNAMIC_DRAW);
        EXPECT_EQ(vb->getFormat(), MeshBuffer::deviceFormat(c.format));
        EXPECT_EQ(ib->getCount(), 6144u);
        EXPECT_EQ(ib->getFormat(), GL_UNSIGNED_SHORT);
        EXPECT_EQ(ib->getUsage(), GL_STATIC_DRAW);
        // Dividing by 65535 recovers the bytes per vertex, so format 5 expects 4096 x 20 = 81920
        // and format 6 expects 98304.
        EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, vb->getHandle()), static_cast<int>(4096 * c.vertexBytes / 65535));
        // The device gives an index buffer no storage without data; the first
        // upload makes all of its store.
        EXPECT_EQ(bufferSize(GL_ELEMENT_ARRAY_BUFFER, ib->getHandle()), 0);
        // One index of two bytes is enough to make the whole store of 6144 x 2 = 12288 bytes.
        mb.getIndexData().writeUint16(0);
        mb.uploadIB();
        EXPECT_EQ(bufferSize(GL_ELEMENT_ARRAY_BUFFER, ib->getHandle()), 12288);
        EXPECT_EQ(ib->getCount(), 6144u);
        EXPECT_EQ(mb.getVertexBuffer(1), nullptr);
    }
}

// A producer that draws a little more every frame: the stores at least double
// when they grow, so the ramp to a full pair respecifies them a few times, and
// the vertex store stops at the pair.
TEST_F(MeshBufferTest, GLStoresDoubleAsFramesNeedMoreAndTheVertexStoreStopsAtAPair) {
    MeshBuffer mb(5);
    renderer::VertexBuffer* vb = mb.getVertexBuffer(0);
    renderer::IndexBuffer* ib = mb.getIndexBuffer(0);
    gl::clearCalls();
    gl::setMode(gl::Mode::Record);
    std::size_t vertices = 0;
    // Stops at 65500 vertices, the last multiple of 100 within a pair, so the ramp never switches
    // pairs.
    for (std::size_t frame = 0; vertices + 100 <= 65535; ++frame) {
        mb.reset();
        vertices += 100;
        writeVertices(mb, vertices);
        // Six indices for every four vertices: 150 in the first frame, 98250 in the last. Those
        // are 196500 bytes, well inside the 1024000 of staging, so no space has to be requested.
        for (std::size_t i = 0; i < vertices / 4 * 6; ++i) mb.getIndexData().writeUint16(0);
        mb.uploadVB();
        mb.uploadIB();
    }
    gl::setMode(gl::Mode::Off);
    // Vertices 4096 (made with the buffer) -> 8192 -> 16384 -> 32768 -> 65535,
    // indices (none until the first upload) 6144 -> ... -> 98304: nine new
    // stores in 655 frames, not one a frame.
    EXPECT_EQ(gl::countOf("glBufferData"), 9u) << gl::callsText();
    // 65500 vertices outgrow 32768. Doubling would give 65536, one more than a pair, so the store
    // is held to 65535 x 20 bytes.
    EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, vb->getHandle()), 1310700);
    EXPECT_EQ(vb->getCount(), 65535u);
    EXPECT_EQ(bufferSize(GL_ELEMENT_ARRAY_BUFFER, ib->getHandle()), 196608);
    EXPECT_EQ(ib->getCount(), 98304u);
    EXPECT_EQ(mb.getBufferIndex(), 0u);
}

TEST_F(MeshBufferTest, AStartSizedBufferGrowsWithItsWritesAndSwitchesOnlyPastAFullPair) {
    // The last two arguments are byte sizes: 1280 / 20 = 64 vertices and 192 / 2 = 96 indices.
    // They set where the buffers start; the vertex maximum is still a full pair.
    MeshBuffer mb(5, 1280, 192);
    EXPECT_EQ(mb.getVertexData().getCapacity(), 1280u);
    EXPECT_EQ(mb.getVertexData().getMaxSize(), 1310700u);
    EXPECT_EQ(mb.getIndexData().getCapacity(), 192u);
    EXPECT_EQ(mb.getVertexBuffer(0)->getCount(), 64u);
    EXPECT_EQ(mb.getIndexBuffer(0)->getCount(), 96u);
    EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, mb.getVertexBuffer(0)->getHandle()), 1280);

    writeVertices(mb, 100);
    mb.uploadVB();
    // 2000 bytes needed: the store doubles.
    EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, mb.getVertexBuffer(0)->getHandle()), 2560);
    // Nothing was reset, so these follow the 100 above and fill the pair exactly, which does not
    // switch yet.
    writeVertices(mb, 65535 - 100);
    EXPECT_EQ(mb.getBufferIndex(), 0u);
    EXPECT_FALSE(mb.getVertexData().isOutOfRange());
    writeVertices(mb, 1);
    EXPECT_EQ(mb.getBufferIndex(), 1u);
    // The switch uploaded pair 0, so its store now holds all 65535 vertices.
    EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, mb.getVertexBuffer(0)->getHandle()), 1310700);
    // A larger start than a pair is held to the pair.
    MeshBuffer big(5, 4u << 20, 0);
    EXPECT_EQ(big.getVertexData().getCapacity(), 1310700u);
}

TEST_F(MeshBufferTest, OneVertexPastAFullPairUploadsItAndContinuesInTheNext) {
    MeshBuffer mb(5);
    writeVertices(mb, 65535);
    EXPECT_EQ(mb.getBufferIndex(), 0u);
    EXPECT_EQ(mb.getVertexData().getWritePos(), 65535u * 20);
    // Gives pair 0 something to upload from the index side, which is why its index store is
    // created during the switch.
    mb.getIndexData().writeUint16(65534);

    gl::clearCalls();
    gl::setMode(gl::Mode::Record);
    writeVertices(mb, 1);
    gl::setMode(gl::Mode::Off);
    // Pair 0 went to its GL buffers, vertices (a full pair: one new store
    // with the data), then indices; pair 1 got its first vertex store.
    ASSERT_EQ(gl::countOf("glBufferData"), 3u) << gl::callsText();
    // The single sub-upload is the index, copied into its newly made store. Pair 1's index buffer
    // adds no call, since it gets no storage before its first upload.
    EXPECT_EQ(gl::countOf("glBufferSubData"), 1u) << gl::callsText();
    EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, mb.getVertexBuffer(0)->getHandle()), 1310700);
    EXPECT_EQ(mb.getBufferIndex(), 1u);
    ASSERT_EQ(mb.getPairCount(), 2u);
    // The new pair's vertices start again at 0.
    EXPECT_EQ(mb.getVertexData().getWritePos(), 20u);
    EXPECT_EQ(mb.getIndexData().getWritePos(), 0u);
    EXPECT_FALSE(mb.getVertexData().isOutOfRange());

    // reset returns to pair 0 and keeps the second pair for reuse.
    renderer::VertexBuffer* second = mb.getVertexBuffer(1);
    mb.reset();
    EXPECT_EQ(mb.getBufferIndex(), 0u);
    EXPECT_EQ(mb.getVertexData().getWritePos(), 0u);
    EXPECT_EQ(mb.getPairCount(), 2u);
    // One vertex more than a pair, so the buffer switches again and must come back to the same
    // second vertex buffer.
    writeVertices(mb, 65536);
    EXPECT_EQ(mb.getBufferIndex(), 1u);
    EXPECT_EQ(mb.getVertexBuffer(1), second);
}

TEST_F(MeshBufferTest, IndicesGrowPastTheirFirstCapacityInsteadOfSwitching) {
    MeshBuffer mb(6);
    IOBuffer& indices = mb.getIndexData();
    const std::vector<uint8_t> block(1024000, 0);
    // Exactly the current capacity, so this request does not grow the buffer; the one for two more
    // bytes does.
    indices.checkSpace(block.size(), true);
    indices.writeBytes(block.data(), block.size());
    indices.checkSpace(2, true);
    indices.writeUint16(9);
    // 1024002 bytes are needed, which rounds up to 1001 kilobytes.
    EXPECT_EQ(indices.getCapacity(), 1025024u);
    EXPECT_EQ(mb.getBufferIndex(), 0u);
    mb.uploadIB();
    // Twice the initial 6144 indices is far below the need, so the store is made for exactly
    // (1024000 + 2) / 2 indices.
    EXPECT_EQ(mb.getIndexBuffer(0)->getCount(), 512001u);
    EXPECT_EQ(bufferSize(GL_ELEMENT_ARRAY_BUFFER, mb.getIndexBuffer(0)->getHandle()), 1024002);
}

TEST_F(MeshBufferTest, OnlyFormatsFiveAndSixAreServed) {
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    // Refused formats must also leave no buffer behind, which the count below checks.
    for (int format : {0, 4, 7, -1}) EXPECT_EQ(manager->getMeshBuffer(format), nullptr) << format;
    EXPECT_EQ(manager->getMeshBufferCount(), 0u);
    MeshBuffer* five = manager->getMeshBuffer(5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(manager->getMeshBuffer(5), five);
    EXPECT_EQ(five->getVertexFormat(), 5);
}

// Every producer writes its bytes; the manager uploads indices then vertices,
// formats in ascending order, and skips what nobody wrote.
TEST_F(MeshBufferTest, RenderUploadsIndicesThenVerticesFormatByFormat) {
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    std::vector<std::string> log;
    FakeProducer producer("a", &log);
    producer.onRender = [manager] {
        // Format 6 is written before 5, and the buffers are also created in that order, so an
        // ascending upload order cannot come from either.
        for (int format : {6, 5}) {
            MeshBuffer* mb = manager->getMeshBuffer(format);
            const std::vector<uint8_t> vertex(mb->getBytesPerVertex() * 3, 1);
            mb->getVertexData().checkSpace(vertex.size());
            mb->getVertexData().writeBytes(vertex.data(), vertex.size());
            mb->getIndexData().checkSpace(6);
            for (uint16_t i : {0, 1, 2}) mb->getIndexData().writeUint16(i);
        }
    };
    manager->addMiddleware(&producer);
    manager->getMeshBuffer(6);
    manager->getMeshBuffer(5);

    // Keeps the target and the byte size of each sub-upload and leaves out the offset.
    auto uploads = [] {
        Strings out;
        for (const auto& call : gl::calls()) {
            if (std::string(call.name) == "glBufferSubData") out.push_back(call.args[0] + " " + call.args[2]);
        }
        return out;
    };
    gl::clearCalls();
    gl::setMode(gl::Mode::Record);
    manager->render(0.016f);
    gl::setMode(gl::Mode::Off);
    // 34963 is GL_ELEMENT_ARRAY_BUFFER and 34962 is GL_ARRAY_BUFFER. Three indices take 6 bytes;
    // three vertices take 60 bytes in format 5 and 72 in format 6.
    EXPECT_EQ(uploads(), (Strings{"34963 6", "34962 60", "34963 6", "34962 72"})) << gl::callsText();

    manager->removeMiddleware(&producer);
    gl::clearCalls();
    gl::setMode(gl::Mode::Record);
    // With no producer nothing is staged, and the bytes of the previous frame must not be uploaded
    // again.
    manager->render(0.016f);
    gl::setMode(gl::Mode::Off);
    EXPECT_EQ(uploads(), Strings{});
}

// Multiplying a_uv0 by zero keeps the attribute referenced without changing the colour.
const char* kVS = R"(
attribute vec2 a_position;
attribute vec2 a_uv0;
attribute vec4 a_color;
varying vec4 v_color;
void main() { gl_Position = vec4(a_position, 0.0, 1.0); v_color = a_color + vec4(a_uv0 * 0.0, 0.0, 0.0); }
)";
const char* kFS = R"(
precision mediump float;
varying vec4 v_color;
void main() { gl_FragColor = v_color; }
)";

TEST_F(MeshBufferTest, AProducersQuadIsDrawnFromTheUploadedPair) {
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    std::vector<std::string> log;
    FakeProducer filler("filler", &log), quad("quad", &log);
    std::size_t indexStart = 0, pair = 0;
    // Something written before the quad, so its indices are offset.
    filler.onRender = [&] { writeVertices(*manager->getMeshBuffer(5), 2); };
    quad.onRender = [&] {
        MeshBuffer* mb = manager->getMeshBuffer(5);
        IOBuffer& vertices = mb->getVertexData();
        IOBuffer& indices = mb->getIndexData();
        const Vertex5 corners[4] = {{-0.5f, -0.5f, 0, 0, 0, 255, 0, 255},
                                    {0.5f, -0.5f, 1, 0, 0, 255, 0, 255},
                                    {0.5f, 0.5f, 1, 1, 0, 255, 0, 255},
                                    {-0.5f, 0.5f, 0, 1, 0, 255, 0, 255}};
        // Space is requested before the positions are read, because checkSpace may switch to the
        // next pair and rewind. A first vertex or pair number taken earlier would then point into
        // the wrong buffer.
        vertices.checkSpace(sizeof(corners));
        indices.checkSpace(12);
        // The filler left 2 vertices, 40 bytes, so this is 40 / 20 = 2.
        const auto first = static_cast<uint16_t>(vertices.getWritePos() / mb->getBytesPerVertex());
        pair = mb->getBufferIndex();
        // In indices, not bytes, since draw counts that way and each index takes two bytes.
        indexStart = indices.getWritePos() / 2;
        vertices.writeBytes(corners, sizeof(corners));
        // Indices count from the start of the pair, so with first = 2 the triangles are 2, 3, 4
        // and 2, 4, 5.
        for (uint16_t i : {0, 1, 2, 0, 2, 3}) indices.writeUint16(static_cast<uint16_t>(first + i));
    };
    manager->addMiddleware(&filler);
    manager->addMiddleware(&quad);
    manager->render(0.016f);
    ASSERT_EQ(log, (Strings{"rfiller", "rquad"}));

    renderer::DeviceGraphics* device = renderer::DeviceGraphics::getInstance();
    auto* program = new renderer::Program();
    program->init(device, kVS, kFS);
    program->link();
    ASSERT_TRUE(program->isLinked());
    gl::ClearColor(0, 0, 0, 1);
    gl::Clear(GL_COLOR_BUFFER_BIT);
    MeshBuffer* mb = manager->getMeshBuffer(5);
    device->setViewport(0, 0, testsupport::kViewSize, testsupport::kViewSize);
    // render has already uploaded the staged bytes, so the draw reads the GL buffers of the pair
    // noted in the callback.
    device->setVertexBuffer(0, mb->getVertexBuffer(pair));
    device->setIndexBuffer(mb->getIndexBuffer(pair));
    device->setProgram(program);
    device->setPrimitiveType(GL_TRIANGLES);
    device->draw(indexStart, 6);
    program->release();

    // The quad spans -0.5 to 0.5 in clip space, the middle half of the view: the centre is inside
    // it and pixel (1, 1) must stay as cleared.
    const testsupport::Rgba centre = testsupport::readPixel(testsupport::kViewSize / 2, testsupport::kViewSize / 2);
    const testsupport::Rgba corner = testsupport::readPixel(1, 1);
    EXPECT_EQ(centre.g, 255);
    EXPECT_EQ(centre.r, 0);
    EXPECT_EQ(corner.g, 0);
}

} // namespace
