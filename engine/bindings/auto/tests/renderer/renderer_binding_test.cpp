// The "renderer" classes for effects, node proxies and renderers, driven from
// script through the engine.
#include "engine/bindings/auto/tests/support/RendererBindingTest.h"
#include "engine/renderer/core/Camera.h"
#include "engine/renderer/flow/MemPool.h"

#include <string>

namespace {

using namespace renderertest;

// Quoted in every expected report of these tests, either joined in by hand or through Reports.
const char* const kSource = "engine/bindings/auto/jsb_renderer_auto";

// Pins the list of classes, their parents and the members of two base classes, so any change to
// what is registered shows up as a changed string.
TEST_F(RendererBindingTest, ClassesLiveInRendererWithTheirParents) {
    // Object.keys gives names in the order they were added, which makes this the registration
    // order as well. In this list each parent stands before its children, for example EffectBase
    // before EffectNative and EffectVariant.
    EXPECT_EQ(run("Object.keys(renderer).join()"),
              "ProgramLib,EffectBase,Camera,AssemblerBase,Assembler,AssemblerSprite,SimpleSprite3D,MemPool,NodeProxy,"
              "SimpleSprite2D,SlicedSprite3D,EffectNative,CustomAssembler,MeshAssembler,MaskAssembler,Light,"
              "NodeMemPool,TiledMapAssembler,Particle3DAssembler,Base,ForwardRenderer,View,RenderFlow,SlicedSprite2D,"
              "EffectVariant,Scene,RenderDataList");
    EXPECT_EQ(run("[new renderer.EffectNative() instanceof renderer.EffectBase,"
                  " new renderer.EffectVariant() instanceof renderer.EffectBase,"
                  " new renderer.ForwardRenderer() instanceof renderer.Base].join()"),
              "true,true,true");
    // Own names only, in property order. Methods that exist just on EffectNative, such as copy,
    // must not appear here.
    EXPECT_EQ(run("Object.getOwnPropertyNames(renderer.EffectBase.prototype).join()"),
              "getProperty,setStencilTest,getDefine,setCullMode,setBlend,setStencil,getPasses,setDepth,define,"
              "constructor");
    EXPECT_EQ(run("Object.getOwnPropertyNames(renderer.AssemblerBase.prototype).join()"),
              "disableDirty,reset,setUseModel,isDirty,setDirty,ctor,constructor");
}

// Registration has to cope with a global "renderer" that is already taken by something it can't
// add classes to.
TEST_F(RendererBindingTest, ANonObjectRendererGlobalIsReplaced) {
    stopEngine();
    // The first callback puts the number 3 in place before the renderer registers.
    ASSERT_TRUE(startEngine({[](se::Object* global) { return global->setProperty("renderer", se::Value(3)); },
                             register_all_gfx, register_all_renderer},
                            true));
    // If the number had stayed, renderer.Camera would be undefined and typeof would say so.
    EXPECT_EQ(run("typeof renderer.Camera"), "function");
}

// Covers both outcomes of the lookup made during registration: without engine.Class there is no
// extend, with it the script's own function is used.
TEST_F(RendererBindingTest, AssemblerBaseGetsTheScriptsExtendWhenItExists) {
    // Must be checked before the restart, while no engine.Class exists.
    EXPECT_EQ(run("typeof renderer.AssemblerBase.extend"), "undefined");
    stopEngine();
    ASSERT_TRUE(startEngine({[](se::Object*) {
                                 return se::ScriptEngine::getInstance()->evalString(
                                     "var engine = {Class: {extend: function (o) { return 'sub'; }}};");
                             },
                             register_all_gfx, register_all_renderer},
                            true));
    // Camera is checked alongside to show that extend is not handed to every class.
    EXPECT_EQ(run("[renderer.AssemblerBase.extend === engine.Class.extend, typeof renderer.Camera.extend].join()"),
              "true,undefined");
}

// Setters may be called with fewer arguments than they take; the missing trailing ones get fixed
// defaults, and without a pass index every pass is set.
TEST_F(RendererBindingTest, EffectStateSettersFillTrailingDefaults) {
    // Makes the effect as the script global "fx" and returns the native object behind it, so
    // script can change it while C++ reads the result.
    Effect* e = effectWithPasses("fx", 2);
    run("fx.setBlend()");
    for (Pass* p : e->getPasses()) {
        EXPECT_EQ(p->getOwnState(Pass::BLEND), 0);
        EXPECT_EQ(p->getOwnState(Pass::BLEND_EQ), 32774);
        EXPECT_EQ(p->getOwnState(Pass::BLEND_SRC), 1);
        EXPECT_EQ(p->getOwnState(Pass::BLEND_DST), 0);
        // Cast to unsigned so that a state read back as -1 still compares equal to the word with
        // all bits set.
        EXPECT_EQ(static_cast<uint32_t>(p->getOwnState(Pass::BLEND_COLOR)), 0xFFFFFFFFu);
    }
    // Here one argument is given and the rest default, so the checks below mix a passed value with
    // default ones.
    run("fx.setStencil(519)");
    for (Pass* p : e->getPasses()) {
        EXPECT_EQ(p->getOwnState(Pass::STENCIL_FUNC_FRONT), 519);
        EXPECT_EQ(p->getOwnState(Pass::STENCIL_REF_FRONT), 0);
        EXPECT_EQ(p->getOwnState(Pass::STENCIL_MASK_FRONT), 255);
        EXPECT_EQ(p->getOwnState(Pass::STENCIL_FAIL_OP_FRONT), 7680);
        EXPECT_EQ(p->getOwnState(Pass::STENCIL_WRITE_MASK_FRONT), 255);
    }
    // int32 arguments reach the pass as their low 16 bits; one pass by index.
    run("fx.setCullMode(65536 + 1029, 1); fx.setDepth(true, true, 515)");
    // 65536 + 1029 is 66565, and its low 16 bits are 1029 again.
    EXPECT_EQ(e->getPasses().at(1)->getOwnState(Pass::CULL_MODE), 1029);
    // The second argument named pass 1, so pass 0 must not have taken the value.
    EXPECT_NE(e->getPasses().at(0)->getOwnState(Pass::CULL_MODE), 1029);
    // setDepth was given no pass index, so the first pass has the new function too.
    EXPECT_EQ(e->getPasses().at(0)->getOwnState(Pass::DEPTH_FUNC), 515);
    run("fx.define('USE_X', true, 0)");
    // join() prints undefined and null as nothing. The unknown define, the unknown property and
    // the first element of getPasses() are therefore the empty places, while the array still has
    // length 2.
    EXPECT_EQ(run("[fx.getDefine('USE_X'), fx.getDefine('NONE'), fx.getProperty('none'), fx.getPasses().length,"
                  " fx.getPasses()[0]].join()"),
              "true,,,2,");
}

// Compares whole reports, so the wording, the line breaks and the function name all have to match.
// The names in the reports come from the native side: Base reports as BaseRenderer.
TEST_F(RendererBindingTest, CountAndConversionFailuresReportExactly) {
    effectWithPasses("fx", 1);
    // A conversion failure starts with this prefix, then the function name on the rest of the
    // line, then the message. N stands where the report has a line number.
    const std::string where = std::string("jsb: ERROR: File ") + kSource + ": Line: N, Function: ";
    // Builds the closing line that ends every report here. No line break separates it from a
    // conversion message before it, so the expected strings are joined directly.
    auto failed = [](const std::string& name) {
        return std::string("[ERROR] Failed to invoke ") + name + ", location: " + kSource + ":N\n";
    };
    // A wrong argument count has this shorter form, without the file prefix that conversion
    // failures carry.
    auto count = [](const std::string& text) { return std::string("[ERROR] (") + kSource + ", N): " + text + "\n"; };
    // Count messages come in two wordings: setBlend says how many arguments it was expecting,
    // while getPasses, init and others give just the number received. The last row borrows
    // Camera's getFov for an effect, which is reported as an invalid native object and not as a
    // bad argument.
    const struct {
        const char* call;
        std::string reports;
    } cases[] = {
        {"fx.setBlend(1,2,3,4,5,6,7,8,9,10)",
         count("wrong number of arguments: 10, was expecting 9") + failed("js_renderer_EffectBase_setBlend")},
        {"fx.getProperty('a', 'x')", where +
                                         "js_renderer_EffectBase_getProperty\n"
                                         "js_renderer_EffectBase_getProperty : Error processing arguments" +
                                         failed("js_renderer_EffectBase_getProperty")},
        {"fx.getPasses(1)", count("wrong number of arguments: 1") + failed("js_renderer_EffectBase_getPasses")},
        {"fx.copy(null)", where + "js_renderer_Effect_copy\njs_renderer_Effect_copy : Error processing arguments" +
                              failed("js_renderer_Effect_copy")},
        {"fx.copy(new renderer.Camera())",
         where + "js_renderer_Effect_copy\njs_renderer_Effect_copy : Error processing arguments" +
             failed("js_renderer_Effect_copy")},
        {"new renderer.Base().init(1)",
         count("wrong number of arguments: 1") + failed("js_renderer_BaseRenderer_init")},
        {"new renderer.NodeProxy(1, 2, 'id')",
         where + "js_renderer_NodeProxy_constructor\njs_renderer_NodeProxy_constructor : Error processing arguments" +
             failed("js_renderer_NodeProxy_constructor")},
        {"new renderer.AssemblerBase().setDirty({})",
         where +
             "js_renderer_AssemblerBase_setDirty\njs_renderer_AssemblerBase_setDirty : Error processing "
             "arguments" +
             failed("js_renderer_AssemblerBase_setDirty")},
        {"new renderer.ProgramLib(gfx.Device.getInstance())",
         where +
             "js_renderer_ProgramLib_constructor\njs_renderer_ProgramLib_constructor : Error processing "
             "arguments" +
             failed("js_renderer_ProgramLib_constructor")},
        {"new renderer.EffectVariant().setEffect(undefined)",
         where +
             "js_renderer_EffectVariant_setEffect\njs_renderer_EffectVariant_setEffect : Error processing "
             "arguments" +
             failed("js_renderer_EffectVariant_setEffect")},
        {"new renderer.MemPool().updateCommonData(1, 'x', null)",
         where +
             "js_renderer_MemPool_updateCommonData\njs_renderer_MemPool_updateCommonData : Error processing "
             "arguments" +
             failed("js_renderer_MemPool_updateCommonData")},
        {"new renderer.Camera().setStages(['a', 1])",
         where + "js_renderer_Camera_setStages\njs_renderer_Camera_setStages : Error processing arguments" +
             failed("js_renderer_Camera_setStages")},
        {"renderer.Camera.prototype.getFov.call(fx)",
         where + "js_renderer_Camera_getFov\njs_renderer_Camera_getFov : Invalid Native Object" +
             failed("js_renderer_Camera_getFov")},
    };
    // The rows share one fx, and the call text is printed with a mismatch to tell which row
    // failed.
    for (const auto& c : cases) EXPECT_EQ(reportsOf(c.call), c.reports) << c.call;
}

// A constructor that fails to make its native object still returns a script object and still calls
// _ctor, so script set-up code runs either way.
TEST_F(RendererBindingTest, FailedVariantConstructorStillCallsCtorHook) {
    // Two arguments match no form of the constructor. The hook sits on the prototype, so the
    // variants made further down run it too.
    EXPECT_EQ(reportsOf("renderer.EffectVariant.prototype._ctor = function () { this.hooked = arguments.length; };"
                        "var v = new renderer.EffectVariant(1, 2)"),
              std::string("[ERROR] (") + kSource + ", N): wrong number of arguments: 2\n" +
                  "[ERROR] Failed to invoke js_renderer_EffectVariant_constructor, location: " + kSource + ":N\n");
    // v exists despite the report, and the hook received both original arguments.
    EXPECT_EQ(run("v.hooked"), "2");
    // Having no native object, v is refused by every method that needs one; getEffect stands for
    // them here.
    EXPECT_NE(reportsOf("v.getEffect()").find("js_renderer_EffectVariant_getEffect : Invalid Native Object"),
              std::string::npos);
    // With an effect: the variant keeps it and answers the same script object.
    EXPECT_EQ(run("var e = new renderer.EffectNative(); var w = new renderer.EffectVariant(e);"
                  "[w.getEffect() === e, new renderer.EffectVariant().getEffect()].join()"),
              "true,");
}

// Sets fields through script and reads them back, first through the script getters and then, for
// colour and rectangle, from the native camera.
TEST_F(RendererBindingTest, CameraFieldsKeepTheirWidths) {
    // 257 comes back as 1 because the type keeps eight bits. 1.5 survives unchanged as it is exact
    // in a float, the negative priority keeps its sign, and an unset frame buffer joins as an
    // empty place.
    EXPECT_EQ(run("var c = new renderer.Camera(); c.setType(257); c.setClearFlags(7); c.setFov(1.5);"
                  "c.setStages(['opaque', 'transparent']); c.setPriority(-3);"
                  "[c.getType(), c.getClearFlags(), c.getFov(), c.getStages().join('|'), c.getPriority(),"
                  " c.getFrameBuffer()].join()"),
              "1,7,1.5,opaque|transparent,-3,");
    // The getter answers the same script object that was set, and null takes it off again.
    EXPECT_EQ(run("var fb = new gfx.FrameBuffer(gfx.Device.getInstance(), 4, 4, {}); c.setFrameBuffer(fb);"
                  "var same = c.getFrameBuffer() === fb; c.setFrameBuffer(null); [same, c.getFrameBuffer()].join()"),
              "true,");
    // Values that are exact in binary, so storing them as floats loses nothing.
    run("c.setColor(0.25, 0.5, 0.75, 1); c.setRect(0, 0, 0.5, 1)");
    // The cast is unchecked and relies on c still being the Camera made above.
    auto* camera = static_cast<engine::renderer::Camera*>(eval("c").toObject()->getPrivateData());
    EXPECT_FLOAT_EQ(camera->getColor().g, 0.5f);
    // The third argument of setRect is the width.
    EXPECT_FLOAT_EQ(camera->getRect().w, 0.5f);
}

// The dirty bits live in an array that script owns; the assembler reads and clears them there.
TEST_F(RendererBindingTest, AssemblerDirtyWordAndSubclassCtor) {
    // Before an array is set, isDirty answers false and disableDirty has no effect. Then 6 is 4 +
    // 2: disabling 2 leaves 4, and d[0] shows that the change was made in the script's array and
    // not in a copy.
    EXPECT_EQ(run("var a = new renderer.AssemblerBase(); var before = a.isDirty(4); a.disableDirty(4);"
                  "var d = new Uint32Array([6]); a.setDirty(d); a.disableDirty(2);"
                  "[before, a.isDirty(4), a.isDirty(2), d[0]].join()"),
              "false,true,false,4");
    // ctor gives the bare object its native part, and then setDirty works on it. The k set by
    // _ctor shows that the hook ran with the object as this.
    EXPECT_EQ(run("var o = Object.create(renderer.AssemblerBase.prototype); o._ctor = function () { this.k = 1; };"
                  "o.ctor(); o.setDirty(new Uint32Array([1])); [o.isDirty(1), o.k].join()"),
              "true,1");
    // A second ctor is refused, since o already has its native object.
    EXPECT_NE(reportsOf("o.ctor()").find("js_renderer_AssemblerBase_ctor : Error processing arguments"),
              std::string::npos);
}

// Brief runs through objects that other tests don't look at closely, checking mainly that calls in
// this order go through.
TEST_F(RendererBindingTest, NodeProxyAndRendererObjects) {
    // Five arguments are accepted here, while three are too few. After destroyImmediately the
    // proxy still answers calls: it is not valid and has no matrix.
    EXPECT_EQ(run("var p = new renderer.NodeProxy(0, 0, 'id', 'name', 'extra'); p.setName('n');"
                  "p.setAssembler(new renderer.AssemblerBase()); p.clearAssembler(); p.destroyImmediately();"
                  "[p.isValid(), p.getLocalMatrix()].join()"),
              "false,");
    // Asking for the library twice gives the same script object, not a new wrapper for each call.
    EXPECT_EQ(run("var r = new renderer.ForwardRenderer();"
                  "var ok = r.init(gfx.Device.getInstance(), [], null, 64, 32);"
                  "[ok, r.getProgramLib() === r.getProgramLib(), r.getProgramLib() instanceof renderer.ProgramLib]"
                  ".join()"),
              "true,true,true");
    // typeof only confirms that the script got past define() to its end; the program itself is not
    // examined.
    EXPECT_EQ(run("var lib = new renderer.ProgramLib(gfx.Device.getInstance(), []);"
                  "lib.define('p', 'void main(){}', 'void main(){}', []); typeof lib"),
              "object");
}

// Two kinds of ownership side by side: an object made by new in script is freed with its wrapper,
// while one that belongs to a native object must survive its wrapper being collected.
TEST_F(RendererBindingTest, PoolsGoWithTheirObjectsTheRenderersLibraryStaysWithIt) {
    // Asks for several rounds, because one collection need not finalize every unreachable object.
    auto collect = [] {
        for (int i = 0; i < 4; ++i) se::ScriptEngine::getInstance()->garbageCollect();
    };
    // A pool made by script goes with its object, the arrays it held with it.
    run("var pool = new renderer.MemPool(); pool.updateCommonData(1, new Uint32Array(4), new Uint32Array(8));"
        "pool = null;");
    // The pool's only script reference was set to null, so it can go now.
    collect();
    // The renderer's library outlives its collected wrapper and is answered again.
    run("var r = new renderer.ForwardRenderer(); r.init(gfx.Device.getInstance(), [], null, 8, 8);"
        "r.getProgramLib();");
    // Nothing in script kept the result of getProgramLib(), so its wrapper can be collected while
    // r stays alive.
    collect();
    // If collecting the wrapper had freed the library, this call would reach a dead object.
    EXPECT_EQ(run("r.getProgramLib() instanceof renderer.ProgramLib"), "true");
    // Now the renderer can go as well, and with it the library that has a wrapper once more. Both
    // must be released once, in whichever order the collector takes them.
    run("r = null");
    collect();
}

} // namespace

// Sits outside the unnamed namespace, yet kSource and the renderertest names are still found,
// since an unnamed namespace's names are visible in the rest of its file.
TEST_F(RendererBindingTest, LightsScenesPoolsAndFlowsReportExactly) {
    const Reports r{kSource};
    // Short forms for the table. They hold r by reference, so r has to outlive them.
    auto count = [&](const std::string& name, const std::string& text) { return r.count(name, text); };
    auto conversion = [&](const std::string& name) { return r.conversion(name); };
    // All rows use these globals, so a failure here ends the test. The flow is made last because
    // it needs the device, the scene and the renderer.
    ASSERT_TRUE(evalOk("var dev = gfx.Device.getInstance(), l = new renderer.Light(), s = new renderer.Scene(),"
                       " pool = new renderer.NodeMemPool(), list = new renderer.RenderDataList(),"
                       " fr = new renderer.ForwardRenderer(), cam = new renderer.Camera();"
                       "var flow = new renderer.RenderFlow(dev, s, fr);"));
    // Null is treated differently from call to call: Scene.addCamera refuses it while removeCamera
    // and setDebugCamera take it, and RenderFlow.render accepts a null root but not a scene in its
    // place. updateNodeData wants all twelve arguments, with null allowed for each of the arrays.
    // A flow made without arguments gives two reports, one from the constructor and one from the
    // later call.
    const struct {
        const char* call;
        std::string reports;
    } cases[] = {
        {"l.setColor(1, 0.5)", count("js_renderer_Light_setColor", "wrong number of arguments: 2, was expecting 3")},
        {"l.setRange(NaN)", conversion("js_renderer_Light_setRange")},
        {"l.setIntensity('1')", conversion("js_renderer_Light_setIntensity")},
        {"l.update(null)", conversion("js_renderer_Light_update")},
        {"l.update(cam)", conversion("js_renderer_Light_update")},
        {"s.addCamera(null)", conversion("js_renderer_Scene_addCamera")},
        {"s.addLight(cam)", conversion("js_renderer_Scene_addLight")},
        {"s.addView(undefined)", conversion("js_renderer_Scene_addView")},
        {"s.getLight()", count("js_renderer_Scene_getLight", "wrong number of arguments: 0, was expecting 1")},
        {"pool.updateNodeData(0, null, null, null, null, null, null, null, null, null, null)",
         count("js_renderer_NodeMemPool_updateNodeData", "wrong number of arguments: 11, was expecting 12")},
        {"pool.updateNodeData(true, null, null, null, null, null, null, null, null, null, null, null)",
         conversion("js_renderer_NodeMemPool_updateNodeData")},
        {"pool.updateNodeData(0, 5, null, null, null, null, null, null, null, null, null, null)",
         conversion("js_renderer_NodeMemPool_updateNodeData")},
        {"list.updateMesh(0, [1, 2], null)", conversion("js_renderer_RenderDataList_updateMesh")},
        {"flow.render(null, 0, null, 1)",
         count("js_renderer_RenderFlow_render", "wrong number of arguments: 4, was expecting 3")},
        {"flow.render(s, 0)", conversion("js_renderer_RenderFlow_render")},
        {"flow.render(null, NaN)", conversion("js_renderer_RenderFlow_render")},
        {"new renderer.RenderFlow(dev, s)", conversion("js_renderer_RenderFlow_constructor")},
        {"new renderer.RenderFlow(dev, null, fr)", conversion("js_renderer_RenderFlow_constructor")},
        {"new renderer.RenderFlow(dev, pool, fr)", conversion("js_renderer_RenderFlow_constructor")},
        {"var bad = new renderer.RenderFlow(); bad.render(null, 0)",
         conversion("js_renderer_RenderFlow_constructor") +
             r.text("js_renderer_RenderFlow_render", "js_renderer_RenderFlow_render : Invalid Native Object")},
        {"fr.render(null, 0)", conversion("js_renderer_ForwardRenderer_render")},
        {"fr.render(undefined)", conversion("js_renderer_ForwardRenderer_render")},
        {"fr.renderCamera(cam, null)", conversion("js_renderer_ForwardRenderer_renderCamera")},
        {"fr.renderCamera(null, s)", conversion("js_renderer_ForwardRenderer_renderCamera")},
        {"new renderer.Assembler().updateMeshIndex(0)",
         count("js_renderer_Assembler_updateMeshIndex", "wrong number of arguments: 1, was expecting 2")},
        {"new renderer.Assembler().setRenderDataList(l)", conversion("js_renderer_Assembler_setRenderDataList")},
        // Calls that succeed write nothing.
        {"s.removeCamera(null); s.setDebugCamera(null); flow.render(null, 0); l.setType(true);"
         "pool.updateNodeData(0, null, null, null, null, null, null, null, null, null, null, null);"
         "list.updateMesh(0, new Float32Array(4), undefined); list.clear()",
         ""},
        // A renderer never given a device draws nothing and reports nothing.
        {"s.addCamera(cam); fr.render(s, 0.5); fr.renderCamera(cam, s); s.removeCamera(cam)", ""},
    };
    // Rows change the shared objects, so a new row must leave the light's type and the scene's
    // counts as the check after the loop expects them.
    for (const auto& c : cases) EXPECT_EQ(reportsOf(c.call), c.reports) << c.call;
    // The type is 1 because setType took true as a number. The camera that was added has been
    // removed again, the refused ones were not counted, and the script Scene has no getViews.
    EXPECT_EQ(run("[l.getType(), s.getCameraCount(), s.getLightCount(), s.getViews ? 1 : 0].join()"), "1,0,0,0");
}

// Like the variant's constructor, the flow's passes its original arguments on to _ctor even when
// it could not convert them.
TEST_F(RendererBindingTest, FailedFlowConstructorStillCallsCtorHook) {
    // Must start before the constructor runs, or the report would not be captured.
    testsupport::OutputCapture capture;
    // The hook compares with === so that a 1 turned into a string or a boolean on the way would
    // fail.
    EXPECT_EQ(run("renderer.RenderFlow.prototype._ctor = function (a, b) { this.got = [a === 1, b].join(); };"
                  "new renderer.RenderFlow(1, 'x').got"),
              "true,x");
    // Looks for part of the text only; the full report is compared in the table above.
    EXPECT_NE(capture.err().find("js_renderer_RenderFlow_constructor : Error processing arguments"), std::string::npos);
}

// Getters return the very objects script added, found by identity, and removal closes the gap in
// the list.
TEST_F(RendererBindingTest, SceneAnswersTheScriptObjectsItWasGiven) {
    // Two lookups go past the end, light 1 of one and camera 4294967295, the largest 32-bit index.
    // Both give an empty place in the joined string.
    EXPECT_EQ(run("var s = new renderer.Scene(), l = new renderer.Light(), c = new renderer.Camera();"
                  "var empty = s.getLights().length + s.getCameras().length;"
                  "s.addLight(l); s.addCamera(c); s.addCamera(new renderer.Camera());"
                  "[empty, s.getLights()[0] === l, s.getLight(0) === l, s.getCameras()[0] === c,"
                  " s.getCamera(0) === c, s.getCameraCount(), s.getLight(1), s.getCamera(4294967295)].join()"),
              "0,true,true,true,true,2,,");
    // With the first camera gone, the second moves to index 0. Script kept no variable for it, yet
    // it is still a Camera object.
    EXPECT_EQ(run("s.removeLight(l); s.removeCamera(c); [s.getLightCount(), s.getCameraCount(),"
                  " s.getCameras()[0] instanceof renderer.Camera].join()"),
              "0,1,true");
    // reset() does not remove cameras: the one left from before is still counted.
    EXPECT_EQ(run("var v = new renderer.View(); s.addView(v); s.removeView(v); s.reset(); s.sortCameras();"
                  "s.getCameraCount()"),
              "1");
}

// Covers stored fields first and then the matrix, which depends on a node and not on the value
// script sets.
TEST_F(RendererBindingTest, LightFieldsAndMatrices) {
    // The matrix can be read under two method names. Each call gives an array of its own, so m and
    // n differ as objects while all 16 numbers agree. The colour parts and the intensity are exact
    // in binary and can be compared as text.
    EXPECT_EQ(run("var l = new renderer.Light(); l.setType(2); l.setColor(1, 0.5, 0.25); l.setIntensity(2);"
                  "l.setShadowResolution(512); l.setFrustumEdgeFalloff(3); l.setSpotAngle(1);"
                  "var c = l.getColor(), m = l.getViewProjMatrix(), n = l.getViewPorjMatrix();"
                  "[l.getType(), c.r, c.g, c.b, l.getIntensity(), l.getShadowResolution(), l.getFrustumEdgeFalloff(),"
                  " m !== n, m.length, m.every(function (x, i) { return x === n[i]; }), l.getShadowMap(),"
                  " typeof l.getDirectionUniform().z].join()"),
              "2,1,0.5,0.25,2,512,3,true,16,true,,number");
    // Without a node the light's world matrix stays the identity.
    EXPECT_EQ(run("var w = new Float32Array(16); w[0] = w[5] = w[10] = w[15] = 1; w[12] = 7;"
                  "l.setWorldMatrix(w); l.update(gfx.Device.getInstance()); l.getWorldMatrix().join()"),
              "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1");
}

// The methods of the parent class must reach the derived pool, and the native singleton must be
// the pool that script created.
TEST_F(RendererBindingTest, ANodeMemPoolHasThePoolMethods) {
    EXPECT_EQ(run("var p = new renderer.NodeMemPool();"
                  "[p instanceof renderer.MemPool, typeof p.updateCommonData, typeof p.removeCommonData].join()"),
              "true,function,function");
    // Compares native pointers: the constructor called from script has made its object the one
    // getInstance() answers.
    EXPECT_EQ(engine::renderer::NodeMemPool::getInstance(),
              static_cast<engine::renderer::NodeMemPool*>(eval("p").toObject()->getPrivateData()));
    // Row 0 is added and removed through the inherited methods, and removeNodeData is then called
    // for a row that never had node data. Reaching 'ok' means that the script ran to its end.
    EXPECT_EQ(run("p.updateCommonData(0, new Uint16Array(2), new Uint16Array(8)); p.removeCommonData(0);"
                  "p.removeNodeData(0); 'ok'"),
              "ok");
}

// Goes through the calls that set up an Assembler row by row, then repeats the plain-object ctor
// path for this class.
TEST_F(RendererBindingTest, AssemblerRowsAndSubclassCtor) {
    // The list is attached before the range, mesh and effect calls, which all address row 0. Only
    // the opacity flag is read back: false at first, true once ignoreOpacityFlag has been called.
    EXPECT_EQ(run("var a = new renderer.Assembler(); var before = a.isIgnoreOpacityFlag(); a.ignoreOpacityFlag();"
                  "a.ignoreWorldMatrix(); a.setRenderDataList(new renderer.RenderDataList()); a.setVertexFormat(null);"
                  "a.updateVerticesRange(0, 0, 4); a.updateIndicesRange(0, 0, 6); a.updateMeshIndex(0, 0);"
                  "a.updateEffect(0, new renderer.EffectVariant()); a.updateEffect(0, null);"
                  "[before, a.isIgnoreOpacityFlag(), a instanceof renderer.AssemblerBase, typeof a.setDirty].join()"),
              "false,true,true,function");
    // The argument 5 arrives in _ctor, and the flag can be set afterwards because ctor has
    // attached the native object.
    EXPECT_EQ(run("var o = Object.create(renderer.Assembler.prototype); o._ctor = function (x) { this.k = x; };"
                  "o.ctor(5); o.ignoreOpacityFlag(); [o.isIgnoreOpacityFlag(), o.k].join()"),
              "true,5");
}
