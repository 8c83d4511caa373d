// The hand-written "renderer" functions: the stage registry, effect
// properties and initialisation, node proxies of lights and cameras, and the
// vectors written into objects the script passes.
#include "engine/bindings/auto/tests/support/RendererBindingTest.h"
#include "engine/bindings/manual/jsb_gfx_manual.h"
#include "engine/bindings/manual/jsb_renderer_manual.h"
#include "engine/renderer/core/Pass.h"

#include <string>

namespace {

using namespace renderertest;

// The gfx bindings are registered along with the renderer ones, and each test builds its own
// objects by script. Variables declared with var in one script stay global, so later scripts of
// the same test reuse them.
class RendererManualTest : public RendererBindingTest {
protected:
    std::vector<se::ScriptEngine::RegisterCallback> registrations() override {
        // The generated classes come before the hand-written functions, because those are added to
        // prototypes that must already exist.
        return {register_all_gfx, register_all_gfx_manual, register_all_renderer, register_all_renderer_manual};
    }
};

TEST_F(RendererManualTest, FunctionsGoWhereTheGeneratedClassesAre) {
    // Object.keys gives string names in the order they were added, so the last four are the
    // newest. One more enumerable name added to the renderer object after these breaks the match.
    EXPECT_EQ(run("Object.keys(renderer).slice(-4).join()"), "Config,addStage,stageIDs,stageID");
    // Own property names also come in insertion order, so the hand-written methods must follow
    // "constructor". The View list is complete, while Camera shows just its last five. The typeof
    // checks look through the prototype chain, so an inherited method passes them too.
    EXPECT_EQ(run("[Object.getOwnPropertyNames(renderer.EffectNative.prototype).join(),"
                  " Object.getOwnPropertyNames(renderer.Camera.prototype).slice(-5).join(),"
                  " Object.getOwnPropertyNames(renderer.View.prototype).join(),"
                  " typeof renderer.Light.prototype.extractView, typeof renderer.EffectVariant.prototype.setProperty,"
                  " typeof renderer.Config.addStage].join('|')"),
              "clear,switchTechnique,copy,constructor,self,init|constructor,setNode,getNode,screenToWorld,"
              "worldToScreen|constructor,getForward,getPosition|function|function|function");
}

TEST_F(RendererManualTest, StagesByName) {
    // A stage ID is a single bit, which a & (a - 1) === 0 proves, and -1 stands for a name not yet
    // added. If a is 4 and b is 8, stageIDs gives 12. The >>> 0 keeps the script's OR unsigned,
    // since JavaScript makes it negative once bit 31 is set. An empty list gives 0.
    EXPECT_EQ(run("var before = renderer.stageID('manual-test-a'); renderer.addStage('manual-test-a');"
                  "renderer.Config.addStage('manual-test-b');"
                  "var a = renderer.stageID('manual-test-a'), b = renderer.stageID('manual-test-b');"
                  "[before, a > 0 && (a & (a - 1)) === 0, b === a * 2 || b === 1,"
                  " renderer.stageIDs(['manual-test-a', 'manual-test-b']) === ((a | b) >>> 0),"
                  " renderer.stageIDs([])].join()"),
              "-1,true,true,true,0");
}

TEST_F(RendererManualTest, FailuresReportExactly) {
    // The helper builds each expected report from this file path, the function's name and the
    // message. Line numbers appear as N in the expected text, so moving code within the bindings
    // does not upset a row.
    const Reports r{"engine/bindings/manual/jsb_renderer_manual"};
    // The rows below share these four objects. The effect has one pass with no properties, so the
    // name 'none' and pass 7 both miss in the last row.
    ASSERT_TRUE(evalOk("var fx = new renderer.EffectNative(), cam = new renderer.Camera(),"
                       " light = new renderer.Light(), view = new renderer.View();"
                       "fx.init([{_name: 't', _passes: [{_programName: 'p', _properties: {}}]}]);"));
    // Rows run in order and their effects last. The screenToWorld row without a node works only
    // while no earlier row has given cam one; the setNode rows before it all fail.
    const struct {
        const char* call;
        // The whole text must match, in order. A bad Vec3 gives two reports, first the
        // conversion's own and then the binding's; an empty string means the call must stay
        // silent.
        std::string reports;
    } cases[] = {
        {"renderer.addStage('x', 'y')",
         r.count("js_renderer_addStage", "wrong number of arguments: 2, was expecting 1")},
        {"renderer.stageID()", r.count("js_renderer_getStageID", "wrong number of arguments: 0, was expecting 1")},
        {"renderer.stageIDs(['a', 1])", r.text("js_renderer_getStageIDs", "Convert arg0 failed!")},
        {"fx.setProperty('a', 1, -1)",
         r.count("js_renderer_EffectBase_setProperty", "wrong number of arguments: 3, was expecting 4")},
        {"fx.setProperty('a', 1, 'x', false)",
         r.text("js_renderer_EffectBase_setProperty", "js_renderer_EffectBase_setProperty : passIdx Error")},
        {"fx.init()", r.conversion("js_renderer_Effect_init")},
        {"renderer.EffectNative.prototype.init.call(cam, [])", r.conversion("js_renderer_Effect_init")},
        {"renderer.EffectNative.prototype.self.call({})",
         r.text("js_renderer_Effect_self", "js_renderer_Effect_self : Invalid Native Object")},
        {"cam.setNode({})",
         r.text("js_renderer_Camera_setNode", "js_renderer_Camera_setNode : Cannot find node proxy form Node")},
        {"light.setNode(3)",
         r.text("js_renderer_Light_setNode", "js_renderer_Light_setNode : Cannot find node proxy form Node")},
        {"cam.setNode({_proxy: {}})",
         r.text("js_renderer_Camera_setNode", "js_renderer_Camera_setNode : Invalid Node Proxy")},
        {"light.setNode({_proxy: new renderer.Scene()})",
         r.text("js_renderer_Light_setNode", "js_renderer_Light_setNode : Invalid Node Proxy")},
        {"cam.setNode()", r.count("js_renderer_Camera_setNode", "wrong number of arguments: 0, was expecting 1")},
        {"light.extractView(null, [])", r.text("js_renderer_Light_extractView", "Convert arg0 failed!")},
        {"light.extractView(view, [1])", r.text("js_renderer_Light_extractView", "Convert arg1 failed!")},
        {"cam.worldToScreen(1, {x: 0, y: 0, z: 0}, 4, 4)",
         r.text("js_renderer_Camera_worldToScreen", "Convert arg0 failed!")},
        {"cam.worldToScreen({}, 5, 4, 4)",
         "jsb: ERROR: File engine/bindings/manual/jsb_conversions_math: Line: N, Function: seval_to_Vec3\n"
         "Convert parameter to Vec3 failed!" +
             r.text("js_renderer_Camera_worldToScreen", "Convert arg1 failed!")},
        {"cam.screenToWorld({}, {x: 0, y: 0, z: 0}, 'w', 4)",
         r.text("js_renderer_Camera_screenToWorld", "Convert arg2 failed!")},
        {"cam.screenToWorld({}, {x: 0, y: 0, z: 0}, 4, {})",
         r.text("js_renderer_Camera_screenToWorld", "Convert arg3 failed!")},
        // Without a node there is no pose to convert with.
        {"cam.screenToWorld({}, {x: 0, y: 0, z: 0}, 4, 4)", r.conversion("js_renderer_Camera_screenToWorld")},
        {"view.getForward()", r.count("js_renderer_View_getForward", "wrong number of arguments: 0, was expecting 1")},
        {"view.getPosition(null)", r.text("js_renderer_View_getPosition", "Convert arg0 failed!")},
        // What succeeds writes nothing.
        {"fx.setProperty('none', 1, -1, false); fx.setProperty('none', 1, 7, true); cam.setNode({_proxy: null});"
         "light.extractView(view, ['opaque']); renderer.addStage('manual-test-c')",
         ""},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the call text
    // tells which row it was.
    for (const auto& c : cases) EXPECT_EQ(reportsOf(c.call), c.reports) << c.call;
}

TEST_F(RendererManualTest, EffectsFromScriptTechniquesAndTheirProperties) {
    // The id must stay the same across calls on one effect and differ between two live effects.
    EXPECT_EQ(run("var fx = new renderer.EffectNative(), other = new renderer.EffectNative();"
                  "var id = fx.self(); [id === fx.self(), id !== other.self(), typeof id].join()"),
              "true,true,number");
    // The second pass leaves out both _stage and _properties, which init must accept.
    ASSERT_TRUE(evalOk(
        "fx.init([{_name: 't', _passes: [{_programName: 'p', _stage: 'opaque',"
        " _properties: {tint: {type: 16, value: new Float32Array([1, 0.5, 0.25, 1])}}}, {_programName: 'q'}]}]);"));
    EXPECT_EQ(run("fx.getPasses().length"), "2");
    // The native effect is taken from its script object without a type check, so fx must really be
    // an Effect. The pointer is borrowed and lasts while the global fx keeps its script object
    // alive.
    auto* effect = static_cast<Effect*>(eval("fx").toObject()->getPrivateData());
    // Looking at the native pass shows that the script's property reached it, not just that the
    // script can read it back.
    ASSERT_NE(effect->getPasses().at(0)->getProperty("tint"), nullptr);
    // Index -1 names no single pass, yet the write takes effect: tint goes from 1,0.5,0.25,1 to
    // 0,1,0,1.
    run("fx.setProperty('tint', new Float32Array([0, 1, 0, 1]), -1, false)");
    EXPECT_EQ(run("fx.getProperty('tint').value.join()"), "0,1,0,1");
    // A pass index that names no pass changes nothing.
    EXPECT_EQ(reportsOf("fx.setProperty('tint', new Float32Array([1, 1, 1, 1]), 5, false)"), "");
    // With two passes the valid indices are 0 and 1, so writing 1,1,1,1 at index 5 must leave pass
    // 0 at 0,1,0,1.
    EXPECT_EQ(run("fx.getProperty('tint', 0).value.join()"), "0,1,0,1");
}

TEST_F(RendererManualTest, CamerasFollowTheirNodes) {
    // One unit of two nodes, with ten floats of trs per node: position, rotation quaternion,
    // scale. Node 0 sits at (10, 20) and node 1 at the origin. The arrays are script globals, so
    // they stay reachable while the pool uses them. The owner and proxy refer to each other, since
    // setNode reads _proxy and getNode needs _owner.
    ASSERT_TRUE(evalOk(R"JS(
var pool = new renderer.NodeMemPool();
var n = 2, header = new Uint16Array(2), slots = new Uint16Array(n * 2);
header[1] = n; slots[1] = slots[3] = 1;
var trs = new Float32Array(n * 10), a = {};
for (var i = 0; i < n; ++i) trs.set([0, 0, 0, 0, 0, 0, 1, 1, 1, 1], i * 10);
trs[0] = 10; trs[1] = 20;
a.dirty = new Uint32Array(n).fill(0x4 | 0x20); a.local = new Float32Array(n * 16);
a.world = new Float32Array(n * 16); a.parent = new Uint32Array(n * 2).fill(0xFFFFFFFF);
pool.updateCommonData(0, header, slots);
pool.updateNodeData(0, a.dirty, trs, a.local, a.world, a.parent, new Int32Array(n), new Uint32Array(n),
                    new Uint8Array(n).fill(255), new Uint8Array(n), new Uint32Array(n * 2), new Float32Array(n * 2));
var proxy = new renderer.NodeProxy(0, 0, 'cam', 'cam');
var owner = {_proxy: proxy}; proxy._owner = owner;
var cam = new renderer.Camera(); cam.setType(1); cam.setOrthoHeight(8);
)JS"));
    EXPECT_EQ(run("cam.getNode()"), "null");
    // getNode returns the very object given to setNode, found through the proxy's _owner, not a
    // new wrapper.
    EXPECT_EQ(run("cam.setNode(owner); cam.getNode() === owner"), "true");
    // The world pose comes from the node data: a script world matrix at (10, 20).
    ASSERT_TRUE(evalOk("a.world.set([1,0,0,0, 0,1,0,0, 0,0,1,0, 10,20,0,1], 0);"));
    // The world matrix was written after setNode and without another updateNodeData, so the camera
    // must read the pool's arrays at call time. The point (10, 20) lies on the camera's axis and
    // lands in the middle of the 16 by 16 view, at (8, 8), whatever the ortho height. Rounding to
    // four decimals absorbs float error.
    EXPECT_EQ(run("var out = {}; var back = cam.worldToScreen(out, {x: 10, y: 20, z: 0}, 16, 16);"
                  "[back === out, Math.round(out.x * 1e4) / 1e4, Math.round(out.y * 1e4) / 1e4, typeof out.z].join()"),
              "true,8,8,number");
    // The inverse of the step above: the middle of the view, (8, 8), goes back to (10, 20). The
    // depth result is left unchecked.
    EXPECT_EQ(run("var w = cam.screenToWorld({}, {x: 8, y: 8, z: 0}, 16, 16); [w.x, w.y].map(Math.round).join()"),
              "10,20");
    // A proxy whose script object has no "_owner" gives null.
    EXPECT_EQ(run("var bare = new renderer.NodeProxy(0, 1, 'b', 'b'); cam.setNode({_proxy: bare}); cam.getNode()"),
              "null");
    // A new View has no set pose here, so the test checks only that the passed objects come back
    // with numeric fields, not their values.
    EXPECT_EQ(run("var v = new renderer.View(), f = {}, p = {};"
                  "[v.getForward(f) === f, v.getPosition(p) === p, typeof f.z, typeof p.x].join()"),
              "true,true,number,number");
}

} // namespace
