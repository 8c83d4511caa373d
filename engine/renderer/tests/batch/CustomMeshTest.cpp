// Custom and mesh assemblers: input-assembler bookkeeping, GPU buffers made
// and refreshed from script arrays, draw ranges cut to those buffers, and
// hostile indexes and indices.
#include "engine/renderer/tests/support/BatchTestSupport.h"

#include "engine/renderer/core/InputAssembler.h"
#include "engine/renderer/flow/MeshAssembler.h"
#include "engine/renderer/gfx/IndexBuffer.h"
#include "engine/renderer/gfx/VertexBuffer.h"
#include "tests/support/OutputCapture.h"

using namespace batchtest;

// Exercises assemblers that draw from GPU buffers of their own instead of the batcher's mesh
// buffers. CustomAssembler is handed ready vertex and index buffers, while MeshAssembler makes
// them from script arrays in updateIAData() and refills them on later calls. The tests read the
// assembler's entries back, compare draw counts and pixels, and match the log output exactly where
// an index or an array is refused.
class CustomMeshTest : public BatchTest {
protected:
    // Mesh buffers are made on the process device, and a buffer's update
    // restores the bindings its own device drew with: draw on that one.
    DeviceGraphics* makeDevice() override {
        DeviceGraphics* process = DeviceGraphics::getInstance();
        // Adds a reference for the caller, whose release then leaves the process's own one in
        // place.
        process->retain();
        return process;
    }

    MeshAssembler* mesh(EffectVariant* e) {
        auto* m = new MeshAssembler();
        owned.push_back(m);
        m->updateEffect(0, e);
        return m;
    }
    // updateIAData of entry `index` with the arrays of a quads() result.
    void upload(MeshAssembler* m, size_t index, const std::string& data, VertexFormat* format) {
        m->updateIAData(index, format, object(data + ".v"), object(data + ".i"));
    }
};

TEST_F(CustomMeshTest, InputAssemblerIndexesEffectsAndReset) {
    auto* c = new CustomAssembler();
    owned.push_back(c);
    testsupport::OutputCapture capture;
    c->updateIABuffer(0, nullptr, nullptr);
    EXPECT_EQ(c->getIACount(), 1u);
    // One entry exists, so 1 is the next index that may be added; 2 would leave a gap.
    c->updateIABuffer(2, nullptr, nullptr);
    EXPECT_EQ(c->getIACount(), 1u);
    // Effects are a list of their own, still empty, so index 1 is refused although input assembler
    // 0 exists.
    c->updateEffect(1, variant(1));
    EXPECT_EQ(c->getEffectCount(), 0u);
    c->updateEffect(0, variant(1));
    EXPECT_EQ(c->getEffectCount(), 1u);
    const std::vector<std::string> got = testsupport::lines(capture.out());
    EXPECT_EQ(got, (std::vector<std::string>{"CustomAssembler:updateIA index:2 is out of range",
                                             "CustomAssembler:updateEffect index:1 out of range"}));

    // Reset keeps the record and the effect but uses neither.
    InputAssembler* record = c->adjustIA(0);
    // A range other than the default, so that the -1 read back below shows reset() cleared it.
    c->updateIARange(0, 3, 9);
    c->reset();
    EXPECT_EQ(c->getIACount(), 0u);
    EXPECT_EQ(c->getIA(0), nullptr);
    EXPECT_EQ(record->getCount(), -1);
    EXPECT_EQ(c->getEffectCount(), 1u);
    c->updateIABuffer(0, nullptr, nullptr);
    // Index 0 hands out the same record again, not a new one.
    EXPECT_EQ(c->getIA(0), record);
    EXPECT_EQ(c->getIACount(), 1u);
}

TEST_F(CustomMeshTest, MeshBuffersAreMadeOnceAndUpdatedInPlace) {
    ASSERT_TRUE(evalOk("var red = quads([[0, 0, 8, 8], [16, 16, 24, 24]], [255, 0, 0, 255]);"
                       "var green = quads([[0, 0, 8, 8], [16, 16, 24, 24]], [0, 255, 0, 255]);"));
    MeshAssembler* m = mesh(variant(1));
    EXPECT_TRUE(m->getUseModel());
    upload(m, 0, "red", VertexFormat::PosUvColor);
    InputAssembler* ia = m->getIA(0);
    ASSERT_NE(ia, nullptr);
    IndexBuffer* ib = ia->getIndexBuffer();
    VertexBuffer* vb = ia->getVertexBuffer();
    ASSERT_NE(ib, nullptr);
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ(ib->getCount(), 12u); // 24 index bytes
    EXPECT_EQ(ib->getUsage(), GL_STATIC_DRAW);
    EXPECT_EQ(vb->getCount(), 8u);
    EXPECT_EQ(ia->getCount(), 12);
    sprite(m);
    EXPECT_EQ(frame(), 1u);
    EXPECT_TRUE(isColor(pixel(4, 4), 255, 0, 0));
    EXPECT_TRUE(isColor(pixel(20, 20), 255, 0, 0));

    // The format is only used to make the buffers.
    upload(m, 0, "green", nullptr);
    // Refilled, not replaced, so pointers to the buffers taken earlier still hold.
    EXPECT_EQ(ia->getIndexBuffer(), ib);
    EXPECT_EQ(ia->getVertexBuffer(), vb);
    EXPECT_EQ(frame(), 1u);
    EXPECT_TRUE(isColor(pixel(4, 4), 0, 255, 0));
    EXPECT_TRUE(isColor(pixel(20, 20), 0, 255, 0));

    // Fewer indices than before draw only the new ones.
    ASSERT_TRUE(evalOk("var one = quads([[0, 0, 8, 8]], [0, 0, 255, 255]);"));
    upload(m, 0, "one", nullptr);
    EXPECT_EQ(ia->getCount(), 6);
    EXPECT_EQ(frame(), 1u);
    EXPECT_TRUE(isColor(pixel(4, 4), 0, 0, 255));
    EXPECT_TRUE(isColor(pixel(20, 20), 0, 0, 0));

    // Reset drops the render data and the buffers.
    m->reset();
    EXPECT_EQ(m->getRenderDatas().size(), 0u);
    // No native hold on the script array is left, so the collector may take it once script drops
    // it too.
    EXPECT_EQ(nativeRoots("one.v"), 0u);
    EXPECT_EQ(frame(), 0u);
}

TEST_F(CustomMeshTest, SetNodeDrawsAtThatNodesMatrix) {
    ASSERT_TRUE(evalOk("var q = quads([[0, 0, 4, 4]], [255, 255, 0, 255]);"));
    MeshAssembler* m = mesh(variant(1));
    upload(m, 0, "q", VertexFormat::PosUvColor);
    NodeProxy* drawn = sprite(m);
    moveTo(drawn, 10, 0);
    NodeProxy* other = sprite(nullptr);
    moveTo(other, 20, 20);
    // other is left out of roots, so it is not visited and only lends its matrix.
    roots = {drawn};
    EXPECT_EQ(frame({other, drawn}), 1u);
    EXPECT_TRUE(isColor(pixel(12, 2), 255, 255, 0));
    m->setNode(other);
    EXPECT_EQ(frame({other, drawn}), 1u);
    EXPECT_TRUE(isColor(pixel(22, 22), 255, 255, 0));
    EXPECT_TRUE(isColor(pixel(12, 2), 0, 0, 0));
    m->setNode(nullptr);
    EXPECT_EQ(frame({other, drawn}), 1u);
    EXPECT_TRUE(isColor(pixel(12, 2), 255, 255, 0));
}

// A range that continues a model batch's range still starts a batch of its
// own when it draws without a model: the model's matrix would move it.
TEST_F(CustomMeshTest, PlainRangeAfterAModelRangeKeepsItsPlace) {
    ASSERT_TRUE(evalOk("var three = quads([[0, 0, 4, 4], [4, 4, 8, 8], [8, 8, 12, 12]], [255, 0, 255, 255]);"));
    // Never put on a sprite: it just makes the buffers that the three custom assemblers share.
    MeshAssembler* source = mesh(variant(1));
    upload(source, 0, "three", VertexFormat::PosUvColor);
    const InputAssembler* ia = source->getIA(0);
    ASSERT_NE(ia, nullptr);
    auto custom = [&](int32_t start, bool useModel) {
        auto* c = new CustomAssembler();
        owned.push_back(c);
        c->updateEffect(0, variant(1));
        c->updateIABuffer(0, ia->getVertexBuffer(), ia->getIndexBuffer());
        c->updateIARange(0, start, 6);
        c->setUseModel(useModel);
        return c;
    };
    NodeProxy* moved = sprite(custom(0, true));
    moveTo(moved, 16, 16);
    sprite(custom(6, false));
    sprite(custom(12, false));
    // Indices 0 to 5 draw with the model, and 6 to 11 and 12 to 17 merge into a second draw. Had
    // the second quad joined the model batch, the move by 16 would put it at 20 to 24 and light
    // pixel (21, 21).
    EXPECT_EQ(frame(), 2u);
    EXPECT_TRUE(isColor(pixel(17, 17), 255, 0, 255));
    EXPECT_TRUE(isColor(pixel(5, 5), 255, 0, 255));
    EXPECT_TRUE(isColor(pixel(9, 9), 255, 0, 255));
    EXPECT_TRUE(isColor(pixel(21, 21), 0, 0, 0));
}

TEST_F(CustomMeshTest, DrawRangesAreCutToTheBuffers) {
    ASSERT_TRUE(evalOk("var two = quads([[0, 0, 8, 8], [16, 16, 24, 24]], [0, 255, 255, 255]);"));
    struct Case {
        const char* name;
        int32_t start, count;
        uint32_t draws;
        bool first, second;
    };
    // Two quads have 12 indices. From 6, a count of 1000 is cut to the 6 that are left. A start of
    // -5 becomes 0 while the count stays 6, so the first quad is drawn whole. A count of -1 takes
    // all 12, and from 100 nothing is left.
    const Case cases[] = {
        {"second quad, count past the end", 6, 1000, 1, false, true},
        {"negative start", -5, 6, 1, true, false},
        {"negative count: to the end", 0, -1, 1, true, true},
        {"start past the end", 100, 6, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        roots.clear();
        MeshAssembler* m = mesh(variant(1));
        upload(m, 0, "two", VertexFormat::PosUvColor);
        // Must follow the upload, which sets the entry's count to that of the new data.
        m->updateIARange(0, c.start, c.count);
        NodeProxy* n = sprite(m);
        EXPECT_EQ(frame(), c.draws);
        EXPECT_EQ(isColor(pixel(4, 4), 0, 255, 255), c.first);
        EXPECT_EQ(isColor(pixel(20, 20), 0, 255, 255), c.second);
        n->clearAssembler();
    }
}

TEST_F(CustomMeshTest, HostileMeshDataDrawsNothing) {
    ASSERT_TRUE(evalOk("var q = quads([[0, 0, 8, 8]], [255, 0, 0, 255]);"
                       "var stray = {v: q.v, i: new Uint16Array([0, 1, 2, 0, 2, 4])};"));
    MeshAssembler* m = mesh(variant(1));
    NodeProxy* n = sprite(m);
    {
        testsupport::OutputCapture capture;
        upload(m, 0, "stray", VertexFormat::PosUvColor);
        EXPECT_EQ(capture.out(), "MeshAssembler:updateIAData index:0 refers to vertex 4 of 4\n");
    }
    ASSERT_NE(m->getIA(0), nullptr);
    // The count has to be 0: -1 would mean up to the end and draw the refused indices.
    EXPECT_EQ(m->getIA(0)->getCount(), 0);
    EXPECT_EQ(frame(), 0u);
    // Good data afterwards draws again.
    upload(m, 0, "q", nullptr);
    // The null format is enough because the refused upload had already made the buffers.
    EXPECT_EQ(frame(), 1u);
    n->clearAssembler();

    MeshAssembler* fresh = mesh(variant(1));
    {
        testsupport::OutputCapture capture;
        // The index is refused before anything is stored, so neither the render data nor the list
        // of input assemblers grows.
        fresh->updateIAData(static_cast<size_t>(1e15), VertexFormat::PosUvColor, object("q.v"), object("q.i"));
        EXPECT_EQ(capture.out(), "CustomAssembler:updateIA index:1000000000000000 is out of range\n");
    }
    EXPECT_EQ(fresh->getRenderDatas().size(), 0u);
    EXPECT_EQ(fresh->getIACount(), 0u);
    {
        testsupport::OutputCapture capture;
        upload(fresh, 0, "q", nullptr);
        EXPECT_EQ(capture.out(), "MeshAssembler:updateIAData index:0 has no vertex format\n");
    }
    // The entry is added even though the format is missing, so it exists with a count of 0 and no
    // vertex buffer.
    EXPECT_EQ(fresh->getIA(0)->getCount(), 0);
    EXPECT_EQ(fresh->getIA(0)->getVertexBuffer(), nullptr);
    sprite(fresh);
    roots = {roots.back()};
    EXPECT_EQ(frame(), 0u);
}
