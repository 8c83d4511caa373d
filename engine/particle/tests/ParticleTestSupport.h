#pragma once

#include "engine/middleware/MeshBuffer.h"
#include "engine/particle/ParticleSimulator.h"
#include "engine/renderer/flow/CustomAssembler.h"
#include "engine/renderer/flow/RenderFlow.h"
#include "engine/renderer/tests/support/BatchTestSupport.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace particletest {

using engine::ParticleSimulator;
using engine::renderer::CustomAssembler;
using engine::renderer::NodeProxy;

// One vertex of format 5 as the mesh buffer holds it.
struct Vertex {
    float x, y, u, v;
    uint32_t rgba;
};

// A scene for simulators: a root "parent" node (unit 0) and emitter nodes
// below it (unit 1), each with a custom assembler, drawn by the render flow
// into the 32x32 test framebuffer; one effect for every simulator. The
// middleware manager is gone after every test.
class ParticleTest : public batchtest::BatchTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Mesh buffers live on the process device; frames must draw on it too.
    engine::renderer::DeviceGraphics* makeDevice() override;

    // The parent and `emitters` nodes below it, at the origin.
    void makeScene(int emitters);
    // Positions in pixels; the emitter turned by the quaternion (0, 0, qz, qw).
    void placeParent(float x, float y);
    void placeEmitter(int k, float x, float y, float qz = 0, float qw = 1);
    // A simulator on emitter k (released at tear-down), bound to its node,
    // the effect and full-texture UVs, and enabled; not started.
    ParticleSimulator* simulator(int k);
    // One frame of the render flow from the parent.
    void frame(float dt);

    engine::middleware::MeshBuffer* mesh() const;
    // The four vertices of quad q of input assembler `ia`, read from the
    // staging bytes (only the last pair of a frame is still there); fails the
    // test unless the quad's indices are b, b+1, b+2, b+1, b+3, b+2.
    std::array<Vertex, 4> quad(const CustomAssembler* assembler, size_t ia, size_t q);

    std::unique_ptr<engine::renderer::RenderFlow> flow;
    NodeProxy* parent = nullptr;
    std::vector<NodeProxy*> emitters;
    std::vector<CustomAssembler*> assemblers;
    engine::renderer::EffectVariant* effect = nullptr;
    std::vector<ParticleSimulator*> simulators;
};

std::string decimal(double v);

} // namespace particletest
