// jsb.LabelRenderer driven wholly from script: its records written and read
// through DataView at the offsets the class publishes, the update flags a
// render clears, and a label with a shadow drawn by the render flow and
// read back from the view.
#include "engine/bindings/auto/jsb_engine_auto.h"
#include "engine/bindings/auto/tests/support/FrameScript.h"
#include "engine/bindings/auto/tests/support/RendererBindingTest.h"
#include "engine/bindings/manual/jsb_engine_manual.h"
#include "engine/bindings/manual/jsb_gfx_manual.h"
#include "engine/bindings/manual/jsb_renderer_manual.h"
#include "engine/renderer/tests/support/NodeUnitScript.h"
#include "tests/support/LabelPixels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Field access by name through the class's field tables.
const char kFields[] = R"JS(
function fieldView(rec, table, name) {
  var f = table[name];
  if (!f) throw new Error('no field ' + name);
  return {f: f, v: new DataView(rec)};
}
function get(rec, table, name) {
  var a = fieldView(rec, table, name), f = a.f, v = a.v;
  if (f.type === 'float') return v.getFloat32(f.offset, true);
  if (f.type === 'int32') return v.getInt32(f.offset, true);
  if (f.type === 'Color4B') return '[' + Array.prototype.slice.call(new Uint8Array(rec, f.offset, 4)) + ']';
  return v.getInt8(f.offset);
}
function set(rec, table, name, value) {
  var a = fieldView(rec, table, name), f = a.f, v = a.v;
  if (f.type === 'float') v.setFloat32(f.offset, value, true);
  else if (f.type === 'int32') v.setInt32(f.offset, value, true);
  else if (f.type === 'Color4B') new Uint8Array(rec, f.offset, 4).set(value);
  else v.setInt8(f.offset, value);
}
var CFG = jsb.LabelRenderer._cfgFields, LAYOUT = jsb.LabelRenderer._layoutFields;
function cfg(l, name) { return get(l._cfg, CFG, name); }
)JS";

// The label's program: glyph coverage times the vertex colour, positions in
// pixels of the 32x32 view.
const char kLabelProgram[] = R"JS(
var extraPrograms = [{name: 'label', defines: [],
  vert: 'precision highp float; attribute vec2 a_position; attribute vec2 a_uv0; attribute vec4 a_color;' +
    'uniform mat4 engine_matWorld; varying vec2 v_uv; varying vec4 v_color;' +
    'void main() { vec4 p = engine_matWorld * vec4(a_position, 0.0, 1.0);' +
    ' gl_Position = vec4(p.xy / 16.0 - 1.0, 0.0, 1.0); v_uv = a_uv0; v_color = a_color; }',
  frag: 'precision mediump float; uniform sampler2D texture; varying vec2 v_uv; varying vec4 v_color;' +
    ' void main() { gl_FragColor = vec4(v_color.rgb, v_color.a * texture2D(texture, v_uv).a); }'}];
)JS";

// One node at (16, 16) drawing through a custom assembler that the label
// fills: a white full block over a red shadow moved by (2, -2).
const char kScene[] = R"JS(
// Label quads wind clockwise: no culling.
var labelEffect = new renderer.EffectNative();
labelEffect.init([{_name: 'label', _passes: [{_programName: 'label', _stage: 'opaque', _cullMode: 0, _blend: true,
  _blendSrc: 770, _blendDst: 771, _blendSrcAlpha: 770, _blendDstAlpha: 771, _properties: {texture: {type: 29}}}]}]);
var look = new renderer.EffectVariant(labelEffect);
look.updateHash(2);

var unit = attachUnit(0, 1);
unit.culling[0] = 1;
unit.dirty[0] |= 0x80;
var labelNode = node(0, 0, null);
var custom = new renderer.CustomAssembler();
labelNode.setAssembler(custom);
moveTo(0, 16, 16);

var label = new jsb.LabelRenderer();
label.init();
label.string = '\u2588';
label.fontPath = FONT;
set(label._cfg, CFG, 'fontSize', 10);
set(label._layout, LAYOUT, 'shadowBlur', 0);
set(label._layout, LAYOUT, 'shadowX', 2);
set(label._layout, LAYOUT, 'shadowY', -2);
set(label._layout, LAYOUT, 'shadowColor', [255, 0, 0, 255]);
set(label._layout, LAYOUT, 'color', [255, 255, 255, 255]);
)JS";

using testsupport::LabelPixels;

class LabelFrameTest : public renderertest::RendererBindingTest {
protected:
    void SetUp() override {
        RendererBindingTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(evalOk(kFields, "fields.js"));
        ASSERT_TRUE(evalOk(std::string("var FONT = '") + LABEL_TEST_FONT + "';"));
    }
    std::vector<se::ScriptEngine::RegisterCallback> registrations() override {
        return {register_all_engine,     register_all_engine_manual, register_all_gfx,
                register_all_gfx_manual, register_all_renderer,      register_all_renderer_manual};
    }
    bool startScene() {
        return evalOk(flowtest::nodeUnitScript(), "unit.js") && evalOk(flowtest::nodeMatrixScript(), "matrix.js") &&
               evalOk(flowtest::quadScript(), "quad.js") && evalOk(kLabelProgram, "program.js") &&
               evalOk(renderertest::frameScript(), "frame.js") && evalOk(kScene, "scene.js");
    }
};

TEST_F(LabelFrameTest, NewRecordsHoldTheDefaultsAtThePublishedOffsets) {
    ASSERT_TRUE(evalOk("var l = new jsb.LabelRenderer(); l.init();"));
    // Every field of both records, read by its published type and offset.
    EXPECT_EQ(run("Object.keys(CFG).map(function (n) { return n + '=' + cfg(l, n); }).join(' ')"),
              "updateFlags=-1 fontSize=20 fontSizeRetina=0");
    EXPECT_EQ(run("Object.keys(LAYOUT).map(function (n) { return n + '=' + get(l._layout, LAYOUT, n); }).join(' ')"),
              "lineHeight=0 outlineSize=0 spaceX=0 width=0 height=0 anchorX=0.5 anchorY=0.5 shadowX=0 shadowY=0 "
              "shadowBlur=-1 shadowColor=[0,0,0,0] color=[0,0,0,0] outlineColor=[0,0,0,0] wrap=0 bold=0 italic=0 "
              "underline=0 valign=1 halign=1 overflow=0");
    // The tables cover both records byte for byte, without overlaps: the
    // layout leaves only its last byte free.
    const char* coverage = "function cover(table, bytes) {"
                           "  var used = new Uint8Array(bytes);"
                           "  Object.keys(table).forEach(function (n) {"
                           "    for (var k = 0; k < table[n].size; ++k) used[table[n].offset + k]++; });"
                           "  return Array.prototype.join.call(used, ''); }";
    ASSERT_TRUE(evalOk(coverage));
    EXPECT_EQ(run("cover(CFG, l._cfg.byteLength)"), std::string(12, '1'));
    EXPECT_EQ(run("cover(LAYOUT, l._layout.byteLength)"), std::string(59, '1') + "0");
    // The export objects: one per record, each field {type, offset, size}.
    EXPECT_EQ(run("Object.keys(LAYOUT).map(function (n) { var f = LAYOUT[n];"
                  " return n + ':' + f.type + '@' + f.offset + '/' + f.size; }).join(' ')"),
              "lineHeight:float@0/4 outlineSize:float@4/4 spaceX:float@8/4 width:float@12/4 height:float@16/4 "
              "anchorX:float@20/4 anchorY:float@24/4 shadowX:float@28/4 shadowY:float@32/4 shadowBlur:int32@36/4 "
              "shadowColor:Color4B@40/4 color:Color4B@44/4 outlineColor:Color4B@48/4 wrap:bool@52/1 bold:bool@53/1 "
              "italic:bool@54/1 underline:bool@55/1 valign:int8@56/1 halign:int8@57/1 overflow:int8@58/1");
    // Each label has records of its own.
    EXPECT_EQ(run("var m = new jsb.LabelRenderer(); m.init(); set(m._cfg, CFG, 'fontSize', 33);"
                  " cfg(l, 'fontSize') + ' ' + cfg(m, 'fontSize') + ' ' + (l._cfg !== m._cfg)"),
              "20 33 true");
}

TEST_F(LabelFrameTest, RenderClearsTheFlagsOnlyWhenItUpdated) {
    ASSERT_TRUE(startScene());
    // Without a node and an effect nothing is built and the flags stay.
    ASSERT_TRUE(evalOk("var unbound = new jsb.LabelRenderer(); unbound.init(); unbound.string = 'x';"
                       " unbound.fontPath = FONT; unbound.render();"));
    EXPECT_EQ(run("cfg(unbound, 'updateFlags')"), "-1");

    const struct {
        const char* script;
        const char* draws; // after the render
    } cases[] = {
        {"", "2"}, // the first render: all of it
        {"set(label._cfg, CFG, 'updateFlags', 1); label.string = '\\u2588\\u2588';", "2"},              // text changed
        {"set(label._cfg, CFG, 'updateFlags', 2); set(label._layout, LAYOUT, 'shadowBlur', -1);", "1"}, // no shadow
        {"set(label._cfg, CFG, 'updateFlags', 4);", "1"}, // rebuilt as it was
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        ASSERT_TRUE(
            evalOk(std::string(c.script) + " label.bindNodeProxy(labelNode); label.setEffect(look); label.render();"));
        EXPECT_EQ(run("cfg(label, 'updateFlags')"), "0");
        EXPECT_EQ(run("draw(labelNode)"), c.draws);
    }
    // Another effect asks for a rebuild; the same one again does not.
    EXPECT_EQ(run("var other = new renderer.EffectVariant(labelEffect); other.updateHash(3); label.setEffect(other);"
                  " cfg(label, 'updateFlags')"),
              "4");
    EXPECT_EQ(run("label.render(); label.setEffect(other); cfg(label, 'updateFlags') + ' ' + draw(labelNode)"), "0 1");
    // Flags the script sets after a render wait for the next one.
    ASSERT_TRUE(evalOk("set(label._cfg, CFG, 'updateFlags', 1);"));
    EXPECT_EQ(run("draw(labelNode) + ' ' + cfg(label, 'updateFlags')"), "1 1");
    EXPECT_EQ(run("label.render(); cfg(label, 'updateFlags')"), "0");
}

TEST_F(LabelFrameTest, ALabelWithAShadowDrawnFromScriptReadsBack) {
    ASSERT_TRUE(startScene());
    ASSERT_TRUE(evalOk("label.bindNodeProxy(labelNode); label.setEffect(look); label.render();"));
    EXPECT_EQ(run("draw(labelNode)"), "2"); // the shadow, then the text
    const LabelPixels first = testsupport::scanLabelPixels();
    // The block sits at the node; the shadow shows 2 right of and 2 below it.
    EXPECT_LE(first.white.minX, 16);
    EXPECT_GE(first.white.maxX, 15);
    EXPECT_GE(first.white.maxY - first.white.minY + 1, 8);
    EXPECT_TRUE(testsupport::shadowRightAndBelow(first, 2, 2));
    renderertest::expectViewMatchesGolden("engine/bindings/manual/tests/engine/golden/label-shadow.png");

    // Moving the node moves the quads without a new layout.
    ASSERT_TRUE(evalOk("moveTo(0, 10, 16);"));
    EXPECT_EQ(run("draw(labelNode) + ' ' + cfg(label, 'updateFlags')"), "2 0");
    const LabelPixels moved = testsupport::scanLabelPixels();
    EXPECT_EQ(moved.white.minX, first.white.minX - 6);
    EXPECT_EQ(moved.white.minY, first.white.minY);
    EXPECT_TRUE(testsupport::shadowRightAndBelow(moved, 2, 2));
}

} // namespace
