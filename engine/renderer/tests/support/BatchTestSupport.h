#pragma once

#include "engine/renderer/core/Camera.h"
#include "engine/renderer/core/Effect.h"
#include "engine/renderer/core/EffectVariant.h"
#include "engine/renderer/core/ForwardRenderer.h"
#include "engine/renderer/core/Scene.h"
#include "engine/renderer/flow/Assembler.h"
#include "engine/renderer/flow/ModelBatcher.h"
#include "engine/renderer/flow/RenderData.h"
#include "engine/renderer/gfx/DeviceGraphics.h"
#include "engine/renderer/gfx/VertexFormat.h"
#include "engine/renderer/tests/support/FlowTestSupport.h"
#include "tests/support/GLTestContext.h"

#include <memory>
#include <string>
#include <vector>

namespace batchtest {

using namespace engine::renderer;

// A vertex shader for BatchTest's view whose fragments also get the uv
// (v_uv) and colour (v_color) of the 20-byte format.
extern const char kTexturedVert[];

// Frames drawn the way the render flow draws them: nodes from script arrays,
// the batcher's begin, the proxies' visit, its end and the forward renderer,
// into the 32x32 test framebuffer. The vertex shader maps vertex positions
// in pixels (after engine_matWorld) onto the view, and colours come from
// the vertices.
//
// Script helpers: quads(rects, rgba) makes {v: Float32Array, i: Uint16Array}
// of one quad per [x0, y0, x1, y1] in the 20-byte format (position, uv,
// colour bytes); bytes(a) is the Uint8Array over an array's buffer.
class BatchTest : public flowtest::FlowTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // The device frames draw with (released at tear-down).
    virtual DeviceGraphics* makeDevice() { return new DeviceGraphics(); }

    // An effect of one pass of the vertex-colour program, owned by the test.
    Effect* effect(int32_t blendSrc = -1);
    // A variant of the shared effect with this hash (no hash: left at 0).
    EffectVariant* variant(double hash, Effect* base = nullptr);
    EffectVariant* variantUnhashed(Effect* base = nullptr);
    // A render data list over the script expressions' arrays.
    RenderDataList* renderData(const std::string& data, RenderDataList* list = nullptr, uint64_t index = 0);
    // An assembler in the 20-byte format over `data`, one range per effect,
    // every range drawing the whole of it.
    Assembler* assembler(const std::string& data, const std::vector<EffectVariant*>& effects,
                         VertexFormat* format = VertexFormat::PosUvColor);
    // A new node of unit 0 (made on first use) drawing with `a`, a root
    // unless a parent is given; its index is the number of sprites made
    // before it.
    NodeProxy* sprite(AssemblerBase* a, uint32_t cullingMask = 1, NodeProxy* parent = nullptr);
    void setCulling(uint64_t index, uint32_t mask);
    // Sets the node's trs position in script.
    void moveTo(NodeProxy* n, float x, float y);

    // One frame over the given roots; the draw calls it made.
    uint32_t frame(const std::vector<NodeProxy*>& roots);
    uint32_t frame() { return frame(roots); }
    testsupport::Rgba pixel(int x, int y);
    // The view as a PNG file (top row first) in a temporary folder.
    std::string viewPng(const std::string& name);
    static bool isColor(const testsupport::Rgba& p, int r, int g, int b);

    DeviceGraphics* device = nullptr;
    ForwardRenderer* renderer = nullptr;
    std::unique_ptr<Scene> scene;
    std::unique_ptr<ModelBatcher> batcher;
    Camera* camera = nullptr;
    std::vector<NodeProxy*> roots;
    std::vector<engine::Ref*> owned;
    int unitSize = 64;

private:
    Effect* _effect = nullptr;
    bool _unitMade = false;
    std::string _pngDir;
    uint64_t _nextIndex = 0;
};

} // namespace batchtest
