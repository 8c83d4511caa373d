// The label renderer over records in script array buffers: when it lays out
// again, what it writes into the node's assembler, hostile records, and a
// label drawn through the render flow and read back by pixels.
#include "TextTestSupport.h"

#include "engine/renderer/flow/CustomAssembler.h"
#include "engine/renderer/flow/RenderFlow.h"
#include "engine/renderer/tests/support/BatchTestSupport.h"
#include "engine/text/LabelRenderer.h"
#include "tests/support/LabelPixels.h"
#include "tests/support/OutputCapture.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace engine;
using renderer::Assembler;
using renderer::CustomAssembler;
using renderer::NodeProxy;

namespace {

const char kLabelFrag[] = R"(precision mediump float;
uniform sampler2D texture;
varying vec2 v_uv;
varying vec4 v_color;
void main() { gl_FragColor = vec4(v_color.rgb, v_color.a * texture2D(texture, v_uv).a); }
)";

using testsupport::LabelPixels;
using testsupport::PixelBox;

class LabelRendererTest : public batchtest::BatchTest {
protected:
    void SetUp() override {
        // Atlas textures and label mesh buffers are made on the process-wide
        // device: made in the middle of a test, it would reset GL state the
        // test's device has cached.
        ASSERT_TRUE(testsupport::ensureGLContext());
        ASSERT_NE(renderer::DeviceGraphics::getInstance(), nullptr);
        BatchTest::SetUp();
        if (HasFatalFailure()) return;
        renderer->getProgramLib()->define("label", batchtest::kTexturedVert, kLabelFrag, ValueVector());
        labelEffect = texttest::makeLabelEffect("label");
        owned.push_back(labelEffect);
        effectVariant = variant(7, labelEffect);
        ASSERT_TRUE(evalOk("var label = {string: 'Hi', fontPath: '" + texttest::dejavuSans() +
                           "', _cfg: new ArrayBuffer(12), _layout: new ArrayBuffer(60)};"
                           "var cfg = new DataView(label._cfg), lay = new DataView(label._layout);"));
        label = new LabelRenderer();
        ASSERT_TRUE(label->init(object("label"), object("label._cfg"), object("label._layout")));
        writeLabelConfigDefaults(label->getConfig());
        writeLabelLayoutDefaults(label->getLayoutInfo());
        custom = new CustomAssembler();
        owned.push_back(custom);
    }
    void TearDown() override {
        if (label != nullptr) label->release();
        label = nullptr;
        BatchTest::TearDown();
    }
    // The label bound to a node drawing with `custom`, with its effect.
    NodeProxy* bind() {
        NodeProxy* n = sprite(custom);
        label->bindNodeProxy(n);
        label->setEffect(effectVariant);
        return n;
    }
    int32_t flags() const { return label->getConfig()->updateFlags; }
    void setFlags(int32_t f) { label->getConfig()->updateFlags = f; }
    size_t letterCount() const {
        size_t n = 0;
        for (const TextLineInfo& l : label->getLayout()->getLines()) n += l.letters.size();
        return n;
    }

    LabelRenderer* label = nullptr;
    renderer::Effect* labelEffect = nullptr;
    renderer::EffectVariant* effectVariant = nullptr;
    CustomAssembler* custom = nullptr;
};

TEST_F(LabelRendererTest, RecordsAreKeptWhileAttachedAndRefusedWhenUnfit) {
    // The two buffers stay rooted while the renderer reads them.
    EXPECT_EQ(nativeRoots("label._cfg"), 1u);
    EXPECT_EQ(nativeRoots("label._layout"), 1u);
    ASSERT_TRUE(evalOk("var small = new ArrayBuffer(59), other = new ArrayBuffer(12), view = new Uint8Array(60);"));
    // Initialising again with unfit records lets the old ones go and attaches nothing.
    const struct {
        const char* cfg;
        const char* layout;
    } unfit[] = {{"other", "small"}, {"other", "view"}, {"null", "label._layout"}, {"label", "label._layout"}};
    for (const auto& c : unfit) {
        SCOPED_TRACE(std::string(c.cfg) + " " + c.layout);
        EXPECT_FALSE(label->init(object("label"), object(c.cfg), object(c.layout)));
        EXPECT_EQ(label->getConfig(), nullptr);
        EXPECT_EQ(label->getLayoutInfo(), nullptr);
        EXPECT_EQ(nativeRoots("label._cfg"), 0u);
        EXPECT_EQ(nativeRoots("other"), 0u);
        label->render(); // nothing to read: nothing happens
    }
    // The same buffers again: kept once, not twice.
    ASSERT_TRUE(label->init(object("label"), object("label._cfg"), object("label._layout")));
    ASSERT_TRUE(label->init(object("label"), object("label._cfg"), object("label._layout")));
    EXPECT_EQ(nativeRoots("label._cfg"), 1u);
    // Script writes are seen in place.
    ASSERT_TRUE(evalOk("cfg.setInt32(0, 5, true); cfg.setFloat32(4, 33.5, true); lay.setInt8(58, 2);"));
    EXPECT_EQ(flags(), 5);
    EXPECT_EQ(label->getConfig()->fontSize, 33.5f);
    EXPECT_EQ(label->getLayoutInfo()->overflow, 2);
    label->release();
    label = nullptr;
    EXPECT_EQ(nativeRoots("label._cfg"), 0u);
    EXPECT_EQ(nativeRoots("label._layout"), 0u);
}

TEST_F(LabelRendererTest, FirstRenderBuildsAndWritesThenFlagsAreCleared) {
    bind();
    EXPECT_EQ(flags(), -1); // the defaults, with the effect's rebuild bit or-ed in
    label->render();
    EXPECT_EQ(flags(), 0);
    ASSERT_NE(label->getLayout(), nullptr);
    EXPECT_EQ(letterCount(), 2u);
    EXPECT_EQ(custom->getIACount(), 1u);
    EXPECT_TRUE(custom->getUseModel());
    // Nothing flagged: nothing laid out or written again.
    custom->reset();
    label->render();
    EXPECT_EQ(custom->getIACount(), 0u);
}

TEST_F(LabelRendererTest, TextFlagRelaysOutTheSameLayoutAndRebuildFlagsMakeANewOne) {
    bind();
    // A shrink layout sets a shrink scale that a layout object keeps.
    label->getLayoutInfo()->overflow = 2;
    label->getLayoutInfo()->width = 10;
    label->getLayoutInfo()->height = 10;
    label->render();
    const float shrunk = label->getLayout()->getShrinkScale();
    ASSERT_LT(shrunk, 1.0f);
    label->getLayoutInfo()->overflow = 0;

    ASSERT_TRUE(evalOk("label.string = 'Hello';"));
    setFlags(1);
    label->render();
    EXPECT_EQ(letterCount(), 5u);
    EXPECT_EQ(label->getLayout()->getShrinkScale(), shrunk); // the same object
    EXPECT_EQ(flags(), 0);

    for (const int32_t rebuild : {2, 4, 3}) {
        SCOPED_TRACE(rebuild);
        label->getLayoutInfo()->overflow = 2;
        setFlags(2);
        label->render();
        label->getLayoutInfo()->overflow = 0;
        ASSERT_LT(label->getLayout()->getShrinkScale(), 1.0f);
        setFlags(rebuild);
        label->render();
        EXPECT_EQ(label->getLayout()->getShrinkScale(), 1.0f); // a fresh object
        EXPECT_EQ(flags(), 0);
    }
}

TEST_F(LabelRendererTest, ARebuildAtTheSameFontAndSizeKeepsTheAtlasWithItsGlyphs) {
    bind();
    label->render();
    const std::weak_ptr<TTFLabelAtals> first = label->getLayout()->getAtlas();
    ASSERT_FALSE(first.expired());
    const size_t glyphs = first.lock()->getFontAtlas()->letterCount();
    for (const int32_t rebuild : {2, 4}) {
        SCOPED_TRACE(rebuild);
        setFlags(rebuild);
        label->render();
        EXPECT_EQ(label->getLayout()->getAtlas(), first.lock());
    }
    EXPECT_EQ(first.lock()->getFontAtlas()->letterCount(), glyphs);
    // At another size the old atlas goes with the layout that held it.
    const float size = label->getLayout()->getAtlasFontSize();
    label->getConfig()->fontSize *= 2;
    setFlags(2);
    label->render();
    EXPECT_NE(label->getLayout()->getAtlasFontSize(), size);
    EXPECT_TRUE(first.expired());
}

TEST_F(LabelRendererTest, EffectChangesAskForARebuildOnlyWhenTheEffectDiffers) {
    bind();
    label->render();
    ASSERT_EQ(flags(), 0);
    label->setEffect(effectVariant);
    EXPECT_EQ(flags(), 0);
    label->setEffect(variant(8, labelEffect));
    EXPECT_EQ(flags(), 4);
    // Without an effect nothing happens and the flags stay.
    label->setEffect(nullptr);
    EXPECT_EQ(flags(), 4);
    custom->reset();
    label->render();
    EXPECT_EQ(flags(), 4);
    EXPECT_EQ(custom->getIACount(), 0u);
}

TEST_F(LabelRendererTest, MissingTextOrFontDoesNothingAndAFailedFontDrawsNothing) {
    bind();
    for (const char* script : {"label.string = '';", "label.string = 7;", "delete label.string;",
                               "label.string = 'Hi'; label.fontPath = '';", "delete label.fontPath;"}) {
        SCOPED_TRACE(script);
        ASSERT_TRUE(evalOk(script));
        label->render();
        EXPECT_EQ(flags(), -1);
        EXPECT_EQ(label->getLayout(), nullptr);
    }
    ASSERT_TRUE(evalOk("label.fontPath = '/nonexistent/font.ttf';"));
    testsupport::OutputCapture capture;
    label->render();
    EXPECT_EQ(flags(), 0);
    ASSERT_NE(label->getLayout(), nullptr); // it stays, without an atlas
    EXPECT_EQ(label->getLayout()->getAtlas(), nullptr);
    EXPECT_EQ(custom->getIACount(), 0u);
    // A text change on it draws nothing either.
    setFlags(1);
    label->render();
    EXPECT_EQ(flags(), 0);
    EXPECT_EQ(custom->getIACount(), 0u);
}

TEST_F(LabelRendererTest, OnlyACustomAssemblerIsWrittenInto) {
    // A node whose assembler copies script render data: left as it is.
    ASSERT_TRUE(evalOk("var red = quads([[0, 0, 4, 4]], [255, 0, 0, 255]);"));
    Assembler* plain = assembler("red", {variant(1)});
    NodeProxy* n = sprite(plain);
    label->bindNodeProxy(n);
    label->setEffect(effectVariant);
    label->render();
    EXPECT_EQ(flags(), 0);
    ASSERT_NE(label->getLayout(), nullptr); // laid out all the same
    EXPECT_FALSE(plain->getUseModel());
    // Without a node the layout is updated too, and nothing written.
    label->bindNodeProxy(nullptr);
    ASSERT_TRUE(evalOk("label.string = 'Hello';"));
    setFlags(1);
    label->render();
    EXPECT_EQ(letterCount(), 5u);
    EXPECT_EQ(flags(), 0);
    // Bound again to a custom node, the next change writes there.
    n->setAssembler(custom);
    label->bindNodeProxy(n);
    setFlags(1);
    label->render();
    EXPECT_EQ(custom->getIACount(), 1u);
}

TEST_F(LabelRendererTest, HostileRecordsEndCleanly) {
    bind();
    const char* cases[] = {
        "cfg.setFloat32(4, NaN, true);",
        "cfg.setFloat32(4, Infinity, true);",
        "cfg.setFloat32(4, -20, true);",
        "cfg.setFloat32(4, 1e30, true);",
        "cfg.setFloat32(8, 1e30, true);",
        "cfg.setFloat32(8, NaN, true);",
        "lay.setUint8(52, 0xFF); lay.setUint8(53, 0xFF); lay.setUint8(54, 0xFF); lay.setUint8(55, 0xFF);",
        "lay.setInt8(56, 7); lay.setInt8(57, -9); lay.setInt8(58, 7);",
        "lay.setInt8(58, 2); lay.setFloat32(12, 0, true); lay.setFloat32(16, 0, true);",
        "lay.setInt8(58, 1); lay.setFloat32(12, NaN, true); lay.setFloat32(16, -Infinity, true);",
        "lay.setFloat32(0, 1e30, true); lay.setFloat32(8, -1e30, true); lay.setFloat32(20, NaN, true);",
        "lay.setInt32(36, 3, true); lay.setFloat32(28, NaN, true); lay.setFloat32(32, 1e38, true);",
        "lay.setFloat32(4, NaN, true); lay.setInt32(36, 0, true);",
        "lay.setFloat32(4, 1e30, true);",
        "label.string = '\\u0000\\uFFFF\\uD800x\\n\\r\\t';",
        "label.string = new Array(20001).join('a'); lay.setInt32(36, 0, true);",
    };
    for (const char* script : cases) {
        SCOPED_TRACE(script);
        ASSERT_TRUE(evalOk(std::string("label.string = 'Hi'; cfg.setInt32(0, -1, true); cfg.setFloat32(4, 20, true);"
                                       "cfg.setFloat32(8, 0, true); new Uint8Array(label._layout).fill(0);"
                                       "lay.setFloat32(20, 0.5, true); lay.setFloat32(24, 0.5, true);"
                                       "lay.setInt32(36, -1, true); lay.setInt8(56, 1); lay.setInt8(57, 1);") +
                           script));
        testsupport::OutputCapture capture;
        label->render();
        EXPECT_EQ(flags(), 0);
        EXPECT_LE(custom->getIACount(), 2u);
        setFlags(1);
        label->render();
        frame();
    }
}

TEST_F(LabelRendererTest, ALabelWithAShadowDrawnThroughTheFlowReadsBack) {
    unitSize = 4;
    NodeProxy* n = bind();
    auto flow = std::make_unique<renderer::RenderFlow>(device, scene.get(), renderer);
    // A full block, white, over a red shadow at (2, -2).
    ASSERT_TRUE(evalOk("label.string = '\\u2588';"
                       "cfg.setFloat32(4, 10, true);"
                       "lay.setInt32(36, 0, true); lay.setFloat32(28, 2, true); lay.setFloat32(32, -2, true);"
                       "new Uint8Array(label._layout).set([255, 0, 0, 255, 255, 255, 255, 255], 40);"));
    moveTo(n, 16, 16);
    label->render();
    ASSERT_EQ(custom->getIACount(), 2u);
    device->resetDrawCalls();
    flow->render(n, 0.016f, nullptr);
    EXPECT_EQ(device->getDrawCalls(), 2u); // the shadow, then the text

    const LabelPixels first = testsupport::scanLabelPixels();
    const PixelBox& white = first.white;
    ASSERT_FALSE(white.empty());
    // The block sits around the node; the shadow shows right of and below it.
    EXPECT_GE(white.maxX - white.minX + 1, 4);
    EXPECT_GE(white.maxY - white.minY + 1, 8);
    EXPECT_LE(white.minX, 16);
    EXPECT_GE(white.maxX, 15);
    EXPECT_TRUE(testsupport::shadowRightAndBelow(first, 2, 2));
    EXPECT_TRUE(isColor(pixel(white.maxX + 1, (white.minY + white.maxY) / 2), 255, 0, 0));
    EXPECT_TRUE(isColor(pixel(white.maxX + 2, white.maxY), 0, 0, 0) ||
                isColor(pixel(white.maxX + 2, white.maxY - 1), 0, 0, 0));

    // The quads follow the node's world matrix without a new layout.
    moveTo(n, 8, 16);
    flow->render(n, 0.016f, nullptr);
    const PixelBox moved = testsupport::scanLabelPixels().white;
    EXPECT_EQ(moved.minX, white.minX - 8);
    EXPECT_EQ(moved.maxY, white.maxY);

    // Italic leans the block: its top row moves right of its bottom row.
    ASSERT_TRUE(evalOk("lay.setUint8(54, 1); lay.setInt32(36, -1, true);"));
    setFlags(2);
    label->render();
    ASSERT_EQ(custom->getIACount(), 1u); // no shadow now
    flow->render(n, 0.016f, nullptr);
    PixelBox top, bottom;
    for (int x = 0; x < testsupport::kViewSize; ++x) {
        if (pixel(x, moved.maxY - 1).g > 200) top.add(x, 0);
        if (pixel(x, moved.minY + 1).g > 200) bottom.add(x, 0);
    }
    ASSERT_FALSE(top.empty());
    ASSERT_FALSE(bottom.empty());
    EXPECT_GE(top.minX - bottom.minX, 2);
}

} // namespace
