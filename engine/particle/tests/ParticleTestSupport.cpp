/*
 * Builds the scene the particle tests draw and reads back what the simulators wrote. makeScene
 * creates the nodes and their assemblers, simulator binds a new emitter to one of them, frame
 * renders from the parent, and quad then decodes vertices from the shared mesh buffer's staging
 * bytes. The scene must exist before a simulator is made, and the staging bytes are worth reading
 * only after a frame.
 */
#include "ParticleTestSupport.h"

#include "engine/middleware/MiddlewareManager.h"
#include "engine/renderer/core/InputAssembler.h"

#include <cstdio>
#include <cstring>

namespace particletest {

using engine::middleware::MiddlewareManager;

std::string decimal(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

engine::renderer::DeviceGraphics* ParticleTest::makeDevice() {
    engine::renderer::DeviceGraphics* process = engine::renderer::DeviceGraphics::getInstance();
    process->retain();
    return process;
}

void ParticleTest::SetUp() {
    ASSERT_TRUE(testsupport::ensureGLContext());
    ASSERT_NE(engine::renderer::DeviceGraphics::getInstance(), nullptr);
    BatchTest::SetUp();
    // A failed ASSERT in BatchTest::SetUp only leaves that function, so without this check the
    // flow would be built on a half-made fixture.
    if (HasFatalFailure()) return;
    flow = std::make_unique<engine::renderer::RenderFlow>(device, scene.get(), renderer);
    effect = variant(1);
}

void ParticleTest::TearDown() {
    // The simulators are released before the manager they joined in onEnable is destroyed.
    for (ParticleSimulator* s : simulators) s->release();
    simulators.clear();
    flow.reset();
    MiddlewareManager::destroyInstance();
    BatchTest::TearDown();
}

// Emitter k is node k of unit 1, the index placeEmitter passes to setTRS. The lists only grow, so
// that match holds for one call per test.
void ParticleTest::makeScene(int count) {
    makeUnit(0, 1);
    parent = node(0, 0, "parent");
    makeUnit(1, count);
    for (int k = 0; k < count; ++k) {
        NodeProxy* n = node(1, static_cast<uint64_t>(k), "emitter" + std::to_string(k), parent);
        auto* a = new CustomAssembler();
        owned.push_back(a);
        n->setAssembler(a);
        emitters.push_back(n);
        assemblers.push_back(a);
    }
}

void ParticleTest::placeParent(float x, float y) {
    ASSERT_TRUE(evalOk("setTRS(units[0], 0, [" + decimal(x) + ", " + decimal(y) + ", 0], [0, 0, 0, 1], [1, 1, 1]);"));
}

void ParticleTest::placeEmitter(int k, float x, float y, float qz, float qw) {
    ASSERT_TRUE(evalOk("setTRS(units[1], " + std::to_string(k) + ", [" + decimal(x) + ", " + decimal(y) +
                       ", 0], [0, 0, " + decimal(qz) + ", " + decimal(qw) + "], [1, 1, 1]);"));
}

ParticleSimulator* ParticleTest::simulator(int k) {
    auto* s = new ParticleSimulator();
    simulators.push_back(s);
    s->bindNodeProxy(emitters.at(static_cast<size_t>(k)));
    s->setEffect(effect);
    s->updateUVs({0, 1, 1, 1, 0, 0, 1, 0});
    s->onEnable();
    return s;
}

void ParticleTest::frame(float dt) { flow->render(parent, dt, nullptr); }

engine::middleware::MeshBuffer* ParticleTest::mesh() const {
    return MiddlewareManager::getInstance()->getMeshBuffer(5);
}

std::array<Vertex, 4> ParticleTest::quad(const CustomAssembler* assembler, size_t ia, size_t q) {
    std::array<Vertex, 4> out{};
    const engine::renderer::InputAssembler* record = assembler->getIA(ia);
    if (record == nullptr) {
        ADD_FAILURE() << "no input assembler " << ia;
        return out;
    }
    engine::middleware::IOBuffer& indices = mesh()->getIndexData();
    engine::middleware::IOBuffer& vertices = mesh()->getVertexData();
    // Byte offset of the quad's first index: with a start of 12 and q = 2 it is (12 + 2 * 6) * 2 =
    // 48.
    const size_t first = (static_cast<size_t>(record->getStart()) + q * 6) * sizeof(uint16_t);
    if (first + 12 > indices.getWritePos()) {
        ADD_FAILURE() << "quad " << q << " of input assembler " << ia << " is past the written indices";
        return out;
    }
    uint16_t six[6];
    std::memcpy(six, indices.getBuffer() + first, sizeof six);
    const uint16_t b = six[0];
    EXPECT_EQ(std::vector<uint16_t>(six, six + 6),
              (std::vector<uint16_t>{b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3),
                                     uint16_t(b + 2)}));
    // A vertex takes 20 bytes, so a quad with base 8 needs (8 + 4) * 20 = 240 written bytes. The
    // base counts from the start of the vertex buffer, not from one input assembler's part.
    if ((size_t(b) + 4) * sizeof(Vertex) > vertices.getWritePos()) {
        ADD_FAILURE() << "quad " << q << " reaches past the written vertices";
        return out;
    }
    std::memcpy(out.data(), vertices.getBuffer() + size_t(b) * sizeof(Vertex), sizeof out);
    return out;
}

} // namespace particletest
