// A frame made wholly from script: node arrays, sprite and mask assemblers
// through their script classes, the render flow, and the pixels read back.
#include "engine/bindings/auto/tests/support/FrameScript.h"
#include "engine/bindings/auto/tests/support/RendererBindingTest.h"
#include "engine/bindings/manual/jsb_gfx_manual.h"
#include "engine/bindings/manual/jsb_renderer_manual.h"
#include "engine/renderer/tests/support/NodeUnitScript.h"

#include <cstdlib>
#include <string>

namespace {

using namespace renderertest;

// On top of the shared frame script: a new effect variant per assembler.
const char kScene[] = R"JS(
var hash = 1;
function newVariant() {
  var e = new renderer.EffectNative();
  e.init([{_name: 't', _passes: [{_programName: 'vcolor', _stage: 'opaque'}]}]);
  var v = new renderer.EffectVariant(e);
  v.updateHash(hash++);
  return v;
}
// n vertices of position, uv and colour bytes.
function mesh(n, rgba, idx) {
  var buf = new ArrayBuffer(n * 20), b = new Uint8Array(buf);
  for (var k = 0; k < n; ++k) b.set(rgba, k * 20 + 16);
  return {v: new Float32Array(buf), i: new Uint16Array(idx)};
}
function setUp(a, data, local) {
  var list = new renderer.RenderDataList();
  list.updateMesh(0, data.v, data.i);
  a.setVertexFormat(fmt); a.setRenderDataList(list); a.updateEffect(0, newVariant());
  a.setDirty(new Uint32Array([2]));
  if (local) a.setLocalData(new Float32Array(local));
  return a;
}
var GRID = [];
for (var r = 0; r < 3; ++r) for (var c = 0; c < 3; ++c) { var q = r * 4 + c; GRID.push(q, q + 1, q + 4, q + 1, q + 5, q + 4); }

var unit = attachUnit(0, 5);
unit.culling.fill(1);
var nodes = [];
for (var i = 0; i < 5; ++i) nodes.push(new renderer.NodeProxy(0, i, 'n' + i, 'n' + i));
// 0 root; 1 an inverted mask over the right half; 2 its child, a sliced
// sprite over the whole view; 3 a simple sprite after the mask, moved.
function under(i, p) { unit.parent[i * 2] = 0; unit.parent[i * 2 + 1] = p; nodes[i].notifyUpdateParent(); }
nodes[0].notifyUpdateParent();
under(1, 0); under(2, 1); under(3, 0);
var mask = setUp(new renderer.MaskAssembler(), mesh(4, [255, 255, 255, 255], [0, 1, 2, 1, 3, 2]), [16, 0, 32, 32]);
var clearData = mesh(4, [0, 0, 0, 255], [0, 1, 2, 1, 3, 2]);
[[0, 0], [32, 0], [0, 32], [32, 32]].forEach(function (p, k) { clearData.v.set(p, k * 5); });
mask.setClearSubHandle(setUp(new renderer.Assembler(), clearData));
mask.setMaskInverted(true); mask.setImageStencil(true);
var panel = setUp(new renderer.SlicedSprite2D(), mesh(16, [0, 255, 0, 255], GRID), [0, 0, 4, 4, 28, 28, 32, 32]);
var tileData = mesh(4, [255, 0, 0, 255], [0, 1, 2, 1, 3, 2]);
var tile = setUp(new renderer.SimpleSprite2D(), tileData, [0, 0, 8, 8]);
unit.trs[3 * 10] = 20; unit.trs[3 * 10 + 1] = 20;
nodes[1].setAssembler(mask); nodes[2].setAssembler(panel); nodes[3].setAssembler(tile);
unit.dirty[1] |= 0x80 | 0x200; unit.dirty[2] |= 0x80; unit.dirty[3] |= 0x80;
)JS";

// Renders one frame of a script-built scene and checks single pixels of it. The helper scripts run
// first, since kScene uses names such as attachUnit, fmt and flow that it does not define; kScene
// then fills the node arrays, meshes and assemblers, and flow.render draws from the root node. The
// checks look at the framebuffer and then at the script's own vertex array, which the sprites fill
// with world positions.
class AssemblerFrameTest : public RendererBindingTest {
protected:
    std::vector<se::ScriptEngine::RegisterCallback> registrations() override {
        // Each manual registration follows the generated one of the same module, and gfx comes
        // before the renderer.
        return {register_all_gfx, register_all_gfx_manual, register_all_renderer, register_all_renderer_manual};
    }
    // Reads one pixel and allows each channel to be off by 8, so 247 still passes for 255. Alpha
    // is not compared.
    bool isColor(int x, int y, int r, int g, int b) {
        // A pixel read takes from whichever framebuffer is bound, and rendering may have left
        // another one bound.
        testsupport::hostFramebuffer().bind();
        const testsupport::Rgba p = testsupport::readPixel(x, y);
        return std::abs(p.r - r) <= 8 && std::abs(p.g - g) <= 8 && std::abs(p.b - b) <= 8;
    }
};

// The scripts share one global scope and build on each other, so each step is asserted: after a
// failure, the next script would only fail on missing names.
TEST_F(AssemblerFrameTest, SpritesAndAnInvertedMaskFromScript) {
    ASSERT_TRUE(evalOk(flowtest::nodeUnitScript(), "unit.js"));
    ASSERT_TRUE(evalOk(flowtest::nodeMatrixScript(), "node-matrix.js"));
    ASSERT_TRUE(evalOk(flowtest::quadScript(), "quad.js"));
    ASSERT_TRUE(evalOk(frameScript(), "frame-prelude.js"));
    // A vertex takes 20 bytes: two floats of position, two of uv, then four colour bytes at offset
    // 16. That is five floats, hence the k * 5 steps in the script. The panel's GRID has nine
    // cells of six indices, 54 in all, over 4 by 4 vertices.
    ASSERT_TRUE(evalOk(kScene, "frame.js"));
    ASSERT_TRUE(evalOk("flow.render(nodes[0], 0);"));
    // The mask covers x from 16 to 32 and is inverted, so its child shows where x is below 16.
    EXPECT_TRUE(isColor(4, 4, 0, 255, 0));   // the panel, left of the mask
    EXPECT_TRUE(isColor(12, 28, 0, 255, 0)); // its corner cell
    // x = 18 lies inside the mask's rectangle, where the inverted mask hides the panel.
    EXPECT_TRUE(isColor(18, 4, 0, 0, 0));    // clipped by the inverted mask
    // The tile spans 0 to 8 and its node is moved by 20, so it covers 20 to 28. It lies within the
    // mask's half but is still drawn, because its node is the mask's sibling and not its child.
    EXPECT_TRUE(isColor(24, 24, 255, 0, 0)); // the tile, drawn after the mask
    // The sprites wrote world corners into their script arrays.
    EXPECT_EQ(run("[tileData.v[0], tileData.v[1], tileData.v[15], tileData.v[16]].join()"), "20,20,28,28");
}

} // namespace
