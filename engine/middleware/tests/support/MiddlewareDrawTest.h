#pragma once

// Displays of a middleware format (Spine, DragonBones) drawn through the
// render flow: the process's device, one node carrying a custom assembler,
// and atlas pages whose middleware textures have GL textures.
#include "engine/middleware/Texture2D.h"
#include "engine/renderer/flow/CustomAssembler.h"
#include "engine/renderer/flow/RenderFlow.h"
#include "engine/renderer/tests/support/BatchTestSupport.h"

#include <cstdint>
#include <memory>

namespace middlewaretest {

// A middleware texture over a 1 x 1 GL texture, reporting the given size.
struct PageTexture {
    PageTexture(engine::renderer::DeviceGraphics* device, int wide, int high);
    ~PageTexture();
    uint32_t name() const;
    engine::middleware::Texture2D* texture;
};

class MiddlewareDrawTest : public batchtest::BatchTest {
protected:
    // `nodes` nodes in unit 0; the first, named `holderName`, carries the
    // assembler.
    MiddlewareDrawTest(int nodes, const char* holderName) : _nodes(nodes), _holderName(holderName) {}

    engine::renderer::DeviceGraphics* makeDevice() override;
    void SetUp() override;
    // Drops the pages, the flow and the middleware manager.
    void TearDown() override;

    // One frame of the render flow: the manager's update, then its render.
    void frame() { flow->render(holder, 0.016f, nullptr); }

    std::unique_ptr<engine::renderer::RenderFlow> flow;
    engine::renderer::EffectVariant* effect = nullptr;
    engine::renderer::NodeProxy* holder = nullptr;
    engine::renderer::CustomAssembler* assembler = nullptr;
    std::unique_ptr<PageTexture> pageA, pageB; // 16 x 16 each

private:
    int _nodes;
    const char* _holderName;
};

} // namespace middlewaretest
