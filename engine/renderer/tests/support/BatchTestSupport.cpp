/*
 * Draws batched sprites from script-owned node arrays into an offscreen framebuffer and lets tests
 * check draw calls and pixels. Setup builds the device, renderer, scene, camera and batcher on top
 * of the script engine. The helpers then turn script vertex data into render data, assemblers and
 * node proxies, all proxies living in unit 0. A frame feeds the chosen nodes to the batcher,
 * renders the scene and returns the draw call count, after which pixels can be read back. Effects,
 * variants, render data and assemblers made here are kept in one list and released at teardown.
 */
#include "engine/renderer/tests/support/BatchTestSupport.h"

#include "engine/foundation/AutoreleasePool.h"
#include "engine/host/ImageInternal.h"
#include "engine/platform/gl/GLDispatch.h"
#include "engine/renderer/core/Pass.h"
#include "engine/renderer/core/Technique.h"
#include "engine/renderer/gfx/GLStateCache.h"
#include "engine/renderer/tests/support/EffectOfPass.h"
#include "engine/renderer/tests/support/NodeUnitScript.h"

#include "tests/support/TempDir.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace batchtest {

namespace {

// Maps world units 0 to 32 onto the whole view: x = 0 gives -1, 16 gives 0 and 32 gives 1. Depth
// is fixed at 0, so a node's z does not affect the picture.
const char kVert[] = R"(precision highp float;
attribute vec2 a_position;
attribute vec4 a_color;
uniform mat4 engine_matWorld;
varying vec4 v_color;
void main() {
    vec4 p = engine_matWorld * vec4(a_position, 0.0, 1.0);
    gl_Position = vec4(p.xy / 16.0 - 1.0, 0.0, 1.0);
    v_color = a_color;
}
)";

const char kFrag[] = R"(precision mediump float;
varying vec4 v_color;
void main() { gl_FragColor = v_color; }
)";

// Sprite helpers on top of the shared quad script.
const char kSpritePrelude[] = R"JS(
function spriteData(n, fpv, rgba, idx) {
  var stride = fpv + 1, buf = new ArrayBuffer(n * stride * 4);
  var f = new Float32Array(buf), b = new Uint8Array(buf);
  for (var k = 0; k < n; ++k) {
    f[k * stride + fpv - 2] = 0.25; f[k * stride + fpv - 1] = 0.75;
    b.set(rgba, (k * stride + fpv) * 4);
  }
  return {v: f, i: new Uint16Array(idx)};
}
function vert(d, k, fpv) { return Array.prototype.slice.call(d.v, k * (fpv + 1), k * (fpv + 1) + fpv).join(); }
var QUAD = [0, 1, 2, 1, 3, 2];
var GRID = [];
for (var r = 0; r < 3; ++r) for (var c = 0; c < 3; ++c) { var a = r * 4 + c; GRID.push(a, a + 1, a + 4, a + 1, a + 5, a + 4); }
)JS";

} // namespace

// Uses the same 32-unit mapping as the untextured shader, so expected pixel positions hold for
// both; x = 8 lands at -0.5.
const char kTexturedVert[] = R"(precision highp float;
attribute vec2 a_position;
attribute vec2 a_uv0;
attribute vec4 a_color;
uniform mat4 engine_matWorld;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    vec4 p = engine_matWorld * vec4(a_position, 0.0, 1.0);
    gl_Position = vec4(p.xy / 16.0 - 1.0, 0.0, 1.0);
    v_uv = a_uv0;
    v_color = a_color;
}
)";

void BatchTest::SetUp() {
    FlowTest::SetUp();
    // A fatal assertion in the base setup only returns from that function, so it has to be checked
    // before the script engine is used.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(testsupport::ensureGLContext()) << "no surfaceless EGL context";
    testsupport::hostFramebuffer().bind();
    engine::gl::setMode(engine::gl::Mode::Off);
    // The cache is static and may remember state from earlier GL work, so it is emptied before
    // this test's device is made.
    GLStateCache::invalidate();
    ASSERT_TRUE(evalOk(flowtest::quadScript(), "batch-prelude.js"));
    ASSERT_TRUE(evalOk(kSpritePrelude, "batch-sprite-prelude.js"));
    device = makeDevice();
    renderer = new ForwardRenderer();
    ProgramLib::Template t;
    t.name = "vcolor";
    t.vert = kVert;
    t.frag = kFrag;
    const int size = testsupport::kViewSize;
    // The only template is "vcolor", the name that passes made by effect() ask for.
    renderer->init(device, {t}, nullptr, size, size);
    scene = std::make_unique<Scene>();
    camera = new Camera();
    camera->setStages({"opaque"});
    // All bits are set, so the camera shares a bit with every nonzero sprite mask.
    camera->setCullingMask(-1);
    camera->setColor(0, 0, 0, 1);
    camera->setClearFlags(1 | 2 | 4);
    scene->addCamera(camera);
    batcher = std::make_unique<ModelBatcher>(device, scene.get());
}

// The order matters: the batcher was given a raw pointer to the scene and so goes first, and the
// device goes after the objects that may still hold GL resources. The null checks cover a setup
// that stopped early.
void BatchTest::TearDown() {
    batcher.reset();
    scene.reset();
    roots.clear();
    // Newest first, so an assembler is released before the variants it was built from, and a
    // variant before its effect.
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) (*it)->release();
    owned.clear();
    if (camera != nullptr) camera->release();
    if (renderer != nullptr) renderer->release();
    // Drops objects still waiting in the autorelease pool while the device exists.
    engine::AutoreleasePoolStack::getInstance()->getCurrentPool()->clear();
    if (device != nullptr) device->release();
    device = nullptr;
    engine::gl::setMode(engine::gl::Mode::Off);
    engine::gl::clearCalls();
    // GetError reports one flag per call, so it is called until none is left and the next test
    // does not inherit an old error.
    while (engine::gl::GetError() != GL_NO_ERROR) {
    }
    if (!_pngDir.empty()) testsupport::removeTree(_pngDir);
    FlowTest::TearDown();
}

Effect* BatchTest::effect(int32_t blendSrc) {
    auto* pass = new Pass("vcolor");
    pass->setStage("opaque");
    // Zero is a valid blend factor (GL_ZERO), so only a negative value means no blending.
    if (blendSrc >= 0)
        pass->setBlend(true, GL_FUNC_ADD, static_cast<uint16_t>(blendSrc), GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD,
                       static_cast<uint16_t>(blendSrc), GL_ONE_MINUS_SRC_ALPHA, 0xffffffff);
    Effect* e = rendertest::effectOfPass(pass);
    owned.push_back(e);
    return e;
}

// Without a base, variants share one default effect, made on first use. No hash is set here;
// variant() adds it.
EffectVariant* BatchTest::variantUnhashed(Effect* base) {
    if (base == nullptr) {
        if (_effect == nullptr) _effect = effect();
        base = _effect;
    }
    auto* v = new EffectVariant(base);
    owned.push_back(v);
    return v;
}

EffectVariant* BatchTest::variant(double hash, Effect* base) {
    EffectVariant* v = variantUnhashed(base);
    v->updateHash(hash);
    return v;
}

// `data` is a script expression for an object with vertices in `v` and indices in `i`. Passing an
// existing list with another index gives that list a further mesh; only a list created here is
// added to `owned`.
RenderDataList* BatchTest::renderData(const std::string& data, RenderDataList* list, uint64_t index) {
    if (list == nullptr) {
        list = new RenderDataList();
        owned.push_back(list);
    }
    list->updateMesh(index, object(data + ".v"), object(data + ".i"));
    return list;
}

// Each effect is paired with mesh 0, so several effects draw the same geometry.
Assembler* BatchTest::assembler(const std::string& data, const std::vector<EffectVariant*>& effects,
                                VertexFormat* format) {
    auto* a = new Assembler();
    owned.push_back(a);
    a->setVertexFormat(format);
    a->setRenderDataList(renderData(data));
    for (size_t i = 0; i < effects.size(); ++i) {
        a->updateEffect(i, effects[i]);
        a->updateMeshIndex(i, 0);
    }
    return a;
}

// The first sprite creates unit 0, so unitSize has to be set before that. Indices rise by one per
// sprite and must stay below unitSize, because script drops writes past the end of a typed array
// without an error.
NodeProxy* BatchTest::sprite(AssemblerBase* a, uint32_t cullingMask, NodeProxy* parent) {
    const uint64_t index = _nextIndex++;
    if (!_unitMade) {
        makeUnit(0, unitSize);
        _unitMade = true;
    }
    NodeProxy* n = node(0, index, "n" + std::to_string(index), parent);
    // Or-ing keeps the bits already in the word: 0x24 becomes 0xa4.
    EXPECT_TRUE(evalOk("units[0].dirty[" + std::to_string(index) + "] |= 0x80;"));
    setCulling(index, cullingMask);
    n->setAssembler(a);
    if (parent == nullptr) roots.push_back(n);
    return n;
}

void BatchTest::setCulling(uint64_t index, uint32_t mask) {
    EXPECT_TRUE(evalOk("units[0].culling[" + std::to_string(index) + "] = " + std::to_string(mask) + ";"));
}

// Rewrites the whole transform: z becomes 0, rotation identity and scale 1, so an earlier scale or
// rotation is lost. The node must belong to unit 0.
void BatchTest::moveTo(NodeProxy* n, float x, float y) {
    EXPECT_TRUE(evalOk("setTRS(units[0], " + std::to_string(n->getIndex()) + ", [" + std::to_string(x) + ", " +
                       std::to_string(y) + ", 0], [0, 0, 0, 1], [1, 1, 1]);"));
}

uint32_t BatchTest::frame(const std::vector<NodeProxy*>& nodes) {
    batcher->beginFrame();
    for (NodeProxy* n : nodes) NodeProxy::visit(n, batcher.get(), scene.get());
    batcher->endFrame();
    // Reset after batching, so the returned count covers the render alone.
    device->resetDrawCalls();
    renderer->render(scene.get(), 0);
    return device->getDrawCalls();
}

testsupport::Rgba BatchTest::pixel(int x, int y) {
    // Rendering may have left another framebuffer bound, so the one to read is bound again.
    testsupport::hostFramebuffer().bind();
    return testsupport::readPixel(x, y);
}

std::string BatchTest::viewPng(const std::string& name) {
    const int size = testsupport::kViewSize;
    std::vector<unsigned char> rows(size_t(size) * size * 4);
    testsupport::hostFramebuffer().bind();
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // GL counts rows from the bottom and the image from the top, so output row 0 reads y =
            // size - 1.
            const testsupport::Rgba p = testsupport::readPixel(x, size - 1 - y);
            unsigned char* out = &rows[(size_t(y) * size + x) * 4];
            out[0] = static_cast<unsigned char>(p.r);
            out[1] = static_cast<unsigned char>(p.g);
            out[2] = static_cast<unsigned char>(p.b);
            // Alpha is forced to opaque, whatever the framebuffer holds.
            out[3] = 255;
        }
    }
    // The directory is made on the first call and shared by later ones; teardown removes it.
    if (_pngDir.empty()) _pngDir = testsupport::makeTempDir("batch-png-");
    const std::string path = _pngDir + name;
    FILE* fp = std::fopen(path.c_str(), "wb");
    EXPECT_NE(fp, nullptr) << path;
    // EXPECT_NE does not stop the function, so a failed open must return before the file is
    // written. The caller gets the path either way.
    if (fp == nullptr) return path;
    EXPECT_TRUE(engine::image_detail::writePng(fp, rows.data(), size, size, true));
    std::fclose(fp);
    return path;
}

// Allows 8 steps per channel for rounding: for an expected 128, 136 passes and 137 fails. Alpha is
// not compared.
bool BatchTest::isColor(const testsupport::Rgba& p, int r, int g, int b) {
    return std::abs(p.r - r) <= 8 && std::abs(p.g - g) <= 8 && std::abs(p.b - b) <= 8;
}

} // namespace batchtest
