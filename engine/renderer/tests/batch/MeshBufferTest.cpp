// The per-format staging buffers: growth of the CPU arrays, pairs of at most
// 65535 vertices, and one upload per pair per frame.
#include "engine/renderer/tests/support/BatchTestSupport.h"

#include "engine/platform/gl/GLDispatch.h"
#include "engine/renderer/flow/MeshBuffer.h"
#include "engine/renderer/gfx/VertexBuffer.h"
#include "tests/support/GLRecorder.h"
#include "tests/support/OutputCapture.h"

#include <string>

using namespace batchtest;

// Exercises one staging buffer at its limits, first through direct request() calls and then
// through a walked node whose mesh is too large for one pair. The direct tests put their requests
// between the batcher's beginFrame and endFrame and read the offsets, capacities and pair index in
// between. The last test takes the recorded GL calls before rendering, so its upload counts cover
// only filling and flushing the buffer, and then draws to check that both pairs reach the screen.
class MeshBufferTest : public BatchTest, public testsupport::GLRecorder {
protected:
    MeshBuffer* buffer() { return batcher->getMeshBuffer(VertexFormat::PosUvColor); }
};

// Capacity is counted in 4-byte words, five to a vertex: 81,920 words hold exactly 16,384
// vertices. The second request needs 81,925 words and 24,577 indices, one step over each limit, so
// both arrays double once.
TEST_F(MeshBufferTest, ArraysGrowByDoubling) {
    batcher->beginFrame();
    MeshBuffer* mb = buffer();
    // 20-byte vertices: 16,384 fit at first.
    EXPECT_EQ(mb->getVertexCapacity(), 20u * 4096u);
    EXPECT_EQ(mb->getIndexCapacity(), 24576u);
    ASSERT_NE(mb->request(16384, 24576), nullptr);
    EXPECT_EQ(mb->getVertexCapacity(), 20u * 4096u);
    EXPECT_EQ(mb->getIndexCapacity(), 24576u);
    // Puts the offsets back to zero so the next request is measured alone. On top of the first it
    // would need 32,769 vertices, or 163,845 words, which is more than a single doubling gives.
    mb->reset();
    ASSERT_NE(mb->request(16385, 24577), nullptr);
    EXPECT_EQ(mb->getVertexCapacity(), 2u * 20u * 4096u);
    EXPECT_EQ(mb->getIndexCapacity(), 49152u);
    EXPECT_EQ(batcher->getCurrentBuffer(), mb);
    batcher->endFrame();
}

TEST_F(MeshBufferTest, PairHoldsAtMost65535Vertices) {
    batcher->beginFrame();
    MeshBuffer* mb = buffer();
    const MeshBuffer::OffsetInfo* info = mb->request(65534, 6);
    ASSERT_NE(info, nullptr);
    // The returned offsets say where the reserved range begins, not where it ends, so this one
    // starts right behind the 65,534 vertices and 6 indices already taken and fills the pair to
    // exactly 65,535.
    info = mb->request(1, 3);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->vertexOffset, 65534);
    EXPECT_EQ(info->vByteOffset, 65534 * 20);
    EXPECT_EQ(info->indexOffset, 6);
    EXPECT_EQ(mb->getPairIndex(), 0u);
    // One more vertex switches: every offset starts again.
    info = mb->request(1, 3);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(mb->getPairIndex(), 1u);
    EXPECT_EQ(mb->getPairCount(), 2u);
    EXPECT_EQ(info->vertexOffset, 0);
    EXPECT_EQ(info->vByteOffset, 0);
    EXPECT_EQ(info->indexOffset, 0);
    EXPECT_EQ(mb->getIndexStart(), 0);
    // The new pair's vertex buffer is given the whole capacity up front.
    ASSERT_NE(mb->getVertexBuffer(), nullptr);
    // The capacity is in 4-byte words and the buffer size in bytes, hence the factor of 4.
    EXPECT_EQ(mb->getVertexBuffer()->getBytes(), mb->getVertexCapacity() * 4);
    batcher->endFrame();
    // The pair stays for later frames; a frame starts at pair 0.
    batcher->beginFrame();
    EXPECT_EQ(mb->getPairIndex(), 0u);
    EXPECT_EQ(mb->getPairCount(), 2u);
    batcher->endFrame();
}

TEST_F(MeshBufferTest, RequestOverOnePairIsRefused) {
    batcher->beginFrame();
    MeshBuffer* mb = buffer();
    testsupport::OutputCapture capture;
    EXPECT_EQ(mb->request(65536, 6), nullptr);
    EXPECT_NE(capture.out().find("65536 vertices"), std::string::npos);
    // A refused request must leave no trace: the offsets stay at zero and the arrays are not
    // grown.
    EXPECT_EQ(mb->getByteOffset(), 0);
    EXPECT_EQ(mb->getIndexOffset(), 0);
    EXPECT_EQ(mb->getVertexCapacity(), 20u * 4096u);
    batcher->endFrame();
}

TEST_F(MeshBufferTest, OneVertexAndOneIndexUploadPerPairPerFrame) {
    // Twice 10,000 quads: 80,000 vertices over two pairs.
    ASSERT_TRUE(evalOk("var rects = []; for (var k = 0; k < 10000; ++k) rects.push([0, 0, 1, 1]);"
                       "var big = quads(rects, [0, 0, 255, 255]);"));
    EffectVariant* e = variant(1);
    sprite(assembler("big", {e, e}));
    // The second frame meets buffers that already exist, and must still upload once per pair.
    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(f);
        record();
        batcher->beginFrame();
        NodeProxy::visit(roots[0], batcher.get(), scene.get());
        batcher->endFrame();
        EXPECT_EQ(engine::gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
        int arrayUploads = 0, indexUploads = 0;
        const std::vector<std::string> calls = recorded();
        for (const std::string& call : calls) {
            // Calls that carry data; making a buffer's store alone carries none.
            const bool upload = (call.rfind("glBufferData(", 0) == 0 && call.find(", null,") == std::string::npos) ||
                                call.rfind("glBufferSubData(", 0) == 0;
            // Recorded calls show GL enums as decimals: 34962 is GL_ARRAY_BUFFER and 34963 is
            // GL_ELEMENT_ARRAY_BUFFER. Further down, 35048 is GL_DYNAMIC_DRAW and 35044 is
            // GL_STATIC_DRAW.
            if (upload && call.find("(34962") != std::string::npos) ++arrayUploads;
            if (upload && call.find("(34963") != std::string::npos) ++indexUploads;
            // Vertices are dynamic, indices static.
            const bool vertexStore = call.rfind("glBufferData(34962", 0) == 0;
            const bool indexStore = call.rfind("glBufferData(34963", 0) == 0;
            EXPECT_TRUE(!vertexStore || call.find(", 35048)") != std::string::npos) << call;
            EXPECT_TRUE(!indexStore || call.find(", 35044)") != std::string::npos) << call;
        }
        EXPECT_EQ(arrayUploads, 2);
        EXPECT_EQ(indexUploads, 2);
        device->resetDrawCalls();
        renderer->render(scene.get(), 0);
        // Both halves use the same effect, so it is the change of pair that splits them into two
        // draws.
        EXPECT_EQ(device->getDrawCalls(), 2u);
        EXPECT_TRUE(isColor(pixel(0, 0), 0, 0, 255));
    }
}
