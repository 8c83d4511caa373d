// "middleware.ParticleSimulator" driven from script: its surface and
// defaults, the reports of bad calls, the callbacks, derived classes, and one
// particle drawn through the render flow into the 32x32 framebuffer.
#include "engine/bindings/auto/jsb_engine_editor_support_auto.h"
#include "engine/bindings/auto/jsb_engine_particle_auto.h"
#include "engine/bindings/auto/tests/support/FrameScript.h"
#include "engine/bindings/auto/tests/support/RendererBindingTest.h"
#include "engine/bindings/manual/jsb_gfx_manual.h"
#include "engine/bindings/manual/jsb_renderer_manual.h"
#include "engine/middleware/MiddlewareManager.h"
#include "engine/particle/ParticleSimulator.h"
#include "engine/renderer/tests/support/NodeUnitScript.h"

#include <limits>
#include <string>

namespace {

using engine::ParticleSimulator;
using namespace renderertest;

// Drives middleware.ParticleSimulator from script and checks it in three ways: by the strings
// scripts return, by the fields of the native simulator, and by pixels read from the framebuffer.
// Tests that need frames call scene(), which loads the helper scripts and then kScene and leaves
// the globals p, root and flow; frames(n) then advances p by rendering n frames of 0.025 seconds.
// The other tests make a bare simulator of their own. kReports and kPrefix build the expected
// error output of bad calls.
const Reports kReports{"engine/bindings/auto/jsb_engine_particle_auto"};
// Methods append their name and setters append "set_" and the property, as in
// js_engine_particle_ParticleSimulator_set_emissionRate.
const std::string kPrefix = "js_engine_particle_ParticleSimulator_";

// A simulator `p` on node 1 (below the root, node 0) of the shared frame
// scene, with a custom assembler, the scene's effect and full UVs; not
// started, not enabled.
const char kScene[] = R"JS(
var unit = attachUnit(0, 2);
unit.culling.fill(1);
var root = node(0, 0), emitter = node(0, 1, root);
unit.dirty[1] |= 0x80;
var assembler = new renderer.CustomAssembler();
emitter.setAssembler(assembler);
var p = new middleware.ParticleSimulator();
p.bindNodeProxy(emitter);
p.setEffect(variant);
p.updateUVs([0, 1, 1, 1, 0, 0, 1, 0]);
function frames(n) { for (var i = 0; i < n; ++i) flow.render(root, 0.025); }
)JS";

class ParticleBindingTest : public RendererBindingTest {
protected:
    std::vector<se::ScriptEngine::RegisterCallback> registrations() override {
        // The order shows in the scripts: editor support adds MiddlewareManager and Texture2D to
        // the middleware namespace before the particle binding adds its class, and a test below
        // compares that list.
        return {register_all_gfx,
                register_all_gfx_manual,
                register_all_renderer,
                register_all_renderer_manual,
                register_all_engine_editor_support,
                register_all_engine_particle};
    }
    // The base class stops first, so script objects are let go while the manager still exists. The
    // manager is a singleton and would otherwise last into the next test.
    void TearDown() override {
        RendererBindingTest::TearDown();
        engine::middleware::MiddlewareManager::destroyInstance();
    }
    // The order is fixed, since kScene uses what the scripts before it define, such as attachUnit,
    // node, variant and flow. A failed ASSERT leaves only this function, so a caller has to check
    // HasFatalFailure() before it goes on.
    void scene() {
        ASSERT_TRUE(evalOk(flowtest::nodeUnitScript(), "unit.js"));
        ASSERT_TRUE(evalOk(flowtest::nodeMatrixScript(), "node-matrix.js"));
        ASSERT_TRUE(evalOk(flowtest::quadScript(), "quad.js"));
        ASSERT_TRUE(evalOk(frameScript(), "frame.js"));
        ASSERT_TRUE(evalOk(kScene, "particle-scene.js"));
    }
    // Gives nullptr when the script's value is not an object. The cast is unchecked, so the script
    // has to name a simulator.
    ParticleSimulator* native(const std::string& script) {
        se::Value v = eval(script);
        return v.isObject() ? static_cast<ParticleSimulator*>(v.toObject()->getPrivateData()) : nullptr;
    }
};

TEST_F(ParticleBindingTest, TheClassListsItsSettingsThenItsMethods) {
    EXPECT_EQ(run("Object.keys(middleware).join()"), "MiddlewareManager,Texture2D,ParticleSimulator");
    // Unlike Object.keys, getOwnPropertyNames also lists names that are not enumerable, so
    // constructor has to be filtered out. The comparison is exact: a new, renamed or moved setting
    // or method changes this text.
    EXPECT_EQ(run("Object.getOwnPropertyNames(middleware.ParticleSimulator.prototype)"
                  ".filter(function (n) { return n !== 'constructor'; }).join()"),
              "positionType,emissionRate,totalParticles,duration,emitterMode,life,lifeVar,startSize,"
              "startSizeVar,endSize,endSizeVar,startSpin,startSpinVar,endSpin,endSpinVar,angle,angleVar,speed,"
              "speedVar,radialAccel,radialAccelVar,tangentialAccel,tangentialAccelVar,rotationIsDir,startRadius,"
              "startRadiusVar,endRadius,endRadiusVar,rotatePerS,rotatePerSVar,aspectRatio,setGravity,render,"
              "setSourcePos,onEnable,setEffect,setPosVar,setEndColorVar,getParticleCount,setStartColorVar,"
              "emitParticle,stop,update,active,updateUVs,setStartColor,reset,onDisable,bindNodeProxy,setEndColor,"
              "setFinishedCallback,setStopCallback,ctor");
}

TEST_F(ParticleBindingTest, ANewSimulatorHasTheDefaults) {
    EXPECT_EQ(run("var p = new middleware.ParticleSimulator();"
                  "[p.duration, p.aspectRatio, p.positionType, p.totalParticles, p.active(), p.emissionRate,"
                  " p.emitterMode, p.life, p.startSize, p.endRadius, p.rotationIsDir, p.getParticleCount()].join()"),
              "-1,1,0,0,false,0,0,0,0,0,false,0");
    ParticleSimulator* p = native("p");
    ASSERT_NE(p, nullptr);
    // The colours have setters but no script properties, so their defaults can only be read on the
    // native object.
    EXPECT_EQ(p->startColorVar.r, 255);
    EXPECT_EQ(p->endColor.a, 255);
    EXPECT_TRUE(p->getUVs().empty());
}

TEST_F(ParticleBindingTest, BadCallsReportAndChangeNothing) {
    // Gravity and emission rate get values other than their defaults, so that a reset by a failed
    // call would show as well as a wrong value.
    ASSERT_TRUE(evalOk("var p = new middleware.ParticleSimulator(); p.setGravity(1, 2, 3); p.emissionRate = 4;"));
    ParticleSimulator* p = native("p");
    ASSERT_NE(p, nullptr);
    struct Case {
        const char* script;
        std::string reports;
    };
    const std::string setGravity = kPrefix + "setGravity";
    const std::string setRate = kPrefix + "set_emissionRate";
    const std::string setEffect = kPrefix + "setEffect";
    // Several cases fail at an argument after a good one, such as the 'x' after 1, 2, 3 in
    // setStartColor. The checks after the loop then show that the good ones were not stored
    // either. The object from Object.create has the methods of the class but no simulator behind
    // it.
    const Case cases[] = {
        {"p.setGravity(1, 2)", kReports.count(setGravity, "wrong number of arguments: 2, was expecting 3")},
        {"p.setGravity(1, 'a', 3)", kReports.conversion(setGravity)},
        {"p.emissionRate = '10'", kReports.text(setRate, setRate + " : Error processing new value")},
        {"p.emissionRate = NaN", kReports.text(setRate, setRate + " : Error processing new value")},
        {"p.setEffect(new renderer.Scene())", kReports.conversion(setEffect)},
        {"p.setStartColor(1, 2, 3, 'x')", kReports.conversion(kPrefix + "setStartColor")},
        {"p.emitParticle({x: 1, y: 2})", kReports.conversion(kPrefix + "emitParticle")},
        {"p.updateUVs([0, 'u'])", kReports.conversion(kPrefix + "updateUVs")},
        {"Object.create(middleware.ParticleSimulator.prototype).stop()",
         kReports.text(kPrefix + "stop", kPrefix + "stop : Invalid Native Object")},
    };
    for (const Case& c : cases) EXPECT_EQ(reportsOf(c.script), c.reports) << c.script;
    EXPECT_EQ(p->gravity.y, 2.0f);
    EXPECT_EQ(p->gravity.z, 3.0f);
    EXPECT_EQ(p->emissionRate, 4.0f);
    // The refused setStartColor(1, 2, 3, 'x') would have put 1 here if channels were stored one by
    // one.
    EXPECT_EQ(p->startColor.r, 0);
    // A position without z does not convert, so no particle is made.
    EXPECT_EQ(p->getParticleCount(), 0u);
    EXPECT_TRUE(p->getUVs().empty());
}

TEST_F(ParticleBindingTest, SettingsConvertAsTheirTypes) {
    ASSERT_TRUE(evalOk("var p = new middleware.ParticleSimulator();"));
    ParticleSimulator* p = native("p");
    ASSERT_NE(p, nullptr);
    // 64 bits inside, the low 32 read back; negative means no limit.
    EXPECT_EQ(run("p.totalParticles = 2 ** 32 + 5; p.totalParticles"), "5");
    // The native field keeps all of 4294967301, while the script reads its low 32 bits: 4294967301
    // - 4294967296 = 5.
    EXPECT_EQ(p->totalParticles, (uint64_t(1) << 32) + 5);
    // As an unsigned 64-bit number -1 has all bits set, and its low 32 bits read back as
    // 4294967295.
    EXPECT_EQ(run("p.totalParticles = -1; p.totalParticles"), "4294967295");
    EXPECT_EQ(p->totalParticles, std::numeric_limits<uint64_t>::max());
    // The text 'no' is not empty and so counts as true, as in script conditions.
    EXPECT_EQ(run("p.rotationIsDir = 'no'; p.rotationIsDir"), "true");
    EXPECT_EQ(run("p.positionType = 2.9; p.positionType"), "2");
    // Infinity is taken, unlike NaN, which the test above shows to be refused.
    EXPECT_EQ(run("p.emissionRate = Infinity; p.emissionRate === Infinity"), "true");
    EXPECT_EQ(run("p.setStartColor(300, true, 2.5, -1); p.setSourcePos(1, 2, 3); p.updateUVs([0, 0, 1, 0]);"
                  "p.getParticleCount()"),
              "0");
    // A channel keeps the low 8 bits: 300 - 256 = 44.
    EXPECT_EQ(p->startColor.r, uint8_t(300));
    EXPECT_EQ(p->startColor.g, 1);
    EXPECT_EQ(p->startColor.b, 2);
    EXPECT_EQ(p->sourcePos.z, 3.0f);
    EXPECT_EQ(p->getUVs(), (std::vector<float>{0, 0, 1, 0}));
    // An emitted particle counts at once, without a frame in between and with the simulator not
    // started.
    EXPECT_EQ(run("p.emitParticle({x: 10, y: 20, z: 0}); p.getParticleCount()"), "1");
    EXPECT_EQ(p->getParticles()[0]->birthPosition.y, 20.0f);
}

TEST_F(ParticleBindingTest, CallbacksRunWithTheSimulatorAsThis) {
    scene();
    // The ASSERTs in scene() end only scene() itself, so the test has to stop here if one failed.
    if (HasFatalFailure()) return;
    // Two frames add up to 0.05 seconds, the duration itself, and only the third goes beyond it.
    // The life of 0.06 is short enough for the particles to die within the four frames that follow
    // p.stop() below.
    ASSERT_TRUE(
        evalOk("var seen = [];"
               "p.emissionRate = 40; p.totalParticles = 100; p.life = 0.06; p.duration = 0.05;"
               "p.setStopCallback(function () { seen.push(this === p ? 'stop' : 'stop elsewhere'); });"
               "p.setFinishedCallback(function () { seen.push(this === p ? 'finished' : 'finished elsewhere'); });"
               "p.onEnable(); p.reset(); frames(3);"));
    // The third frame passes the duration; the stop callback comes in every
    // frame until the simulator stops.
    EXPECT_EQ(run("seen.join()"), "stop");
    // Two more frames past the duration bring two more calls, as the callback does not stop the
    // simulator by itself.
    EXPECT_EQ(run("frames(2); seen.join()"), "stop,stop,stop");
    // After stop() the stop callback is silent. The four frames last 0.1 seconds, longer than a
    // particle's life of 0.06, so the last one dies and the finished callback runs.
    EXPECT_EQ(run("p.stop(); frames(4); seen.join()"), "stop,stop,stop,finished");
    // The finished callback comes once, not in every frame without particles: the list stays at
    // four entries.
    EXPECT_EQ(run("frames(2); seen.length"), "4");
}

TEST_F(ParticleBindingTest, AThrowingStopCallbackIsReportedAndCalledAgain) {
    scene();
    if (HasFatalFailure()) return;
    // A duration of 0 has already passed in the first frame, so each frame calls the callback.
    // With a life of 1 second no particle dies during the five frames of this test, which keeps
    // the counts below exact.
    ASSERT_TRUE(evalOk("var calls = 0; p.emissionRate = 40; p.totalParticles = 100; p.life = 1; p.duration = 0;"
                       "p.setStopCallback(function () { ++calls; throw new Error('stop ' + calls); });"
                       "p.onEnable(); p.reset();"));
    std::string err;
    {
        testsupport::OutputCapture capture;
        run("frames(3)");
        err = capture.err();
    }
    EXPECT_NE(err.find("stop 1"), std::string::npos) << err;
    // The number comes from the counter, so "stop 3" proves that the callback was called again
    // after it had thrown.
    EXPECT_NE(err.find("stop 3"), std::string::npos) << err;
    EXPECT_EQ(run("calls"), "3");
    // At 40 particles a second and 0.025 seconds a frame, about one is emitted per frame, with the
    // count one behind the frames: 2 after three frames and 4 after five.
    EXPECT_EQ(run("p.getParticleCount()"), "2"); // emission goes on

    // Removed: an expired duration calls nothing and emission continues.
    EXPECT_EQ(run("p.setStopCallback(null); frames(2); [calls, p.getParticleCount()].join()"), "3,4");
    EXPECT_EQ(native("p")->getStopCallback(), nullptr);
}

TEST_F(ParticleBindingTest, ReplacedCallbacksLetGoOfTheirFunctions) {
    // The map counts the references held for each function. The function f serves as both stop and
    // finished callback, to show that the two are registered and released separately.
    ASSERT_TRUE(
        evalOk("var refs = new Map(), jsb = {};"
               "jsb.registerNativeRef = function (owner, target) { refs.set(target, (refs.get(target) || 0) + 1); };"
               "jsb.unregisterNativeRef = function (owner, target) { refs.set(target, refs.get(target) - 1); };"
               "var p = new middleware.ParticleSimulator();"
               "var f = function () {}, g = function () {};"
               "p.setStopCallback(f); p.setStopCallback(g); p.setFinishedCallback(f);"));
    // Replacing the stop callback took f from 1 to 0 and g to 1; setting f as the finished
    // callback brought it back to 1.
    EXPECT_EQ(run("[refs.get(f), refs.get(g)].join()"), "1,1");
    // A value that is no function, here null or 5, clears the callback and gives its reference
    // back.
    EXPECT_EQ(run("p.setStopCallback(null); p.setFinishedCallback(5); [refs.get(f), refs.get(g)].join()"), "0,0");
    EXPECT_EQ(native("p")->getFinishedCallback(), nullptr);
}

TEST_F(ParticleBindingTest, ScriptsDeriveFromTheClass) {
    // The constructor hands its arguments to "_ctor"; "ctor" binds a new
    // simulator to an object of a derived class, once.
    EXPECT_EQ(run("middleware.ParticleSimulator.prototype._ctor = function (a) { this.made = a; };"
                  "new middleware.ParticleSimulator(5).made"),
              "5");
    // The 7 passes through "ctor" to the "_ctor" set above, which stores it in made. The duration
    // of -1 is the native default and shows that s has a simulator of its own.
    EXPECT_EQ(
        run("function Sparks() { middleware.ParticleSimulator.prototype.ctor.call(this, 7); this.kind = 'sparks'; }"
            "Sparks.prototype = Object.create(middleware.ParticleSimulator.prototype);"
            "var s = new Sparks(); s.life = 3; [s.kind, s.made, s.life, s.duration, s.active()].join()"),
        "sparks,7,3,-1,false");
    // The object already has a simulator, so a second "ctor" is refused, and the life of 3 read
    // next shows that the first one stayed.
    EXPECT_EQ(reportsOf("s.ctor()"), kReports.conversion(kPrefix + "ctor"));
    EXPECT_EQ(run("s.life"), "3");

    // "extend" is the scripts' class helper, when they have one.
    EXPECT_EQ(run("typeof middleware.ParticleSimulator.extend"), "undefined");
    // The class takes over "extend" while it is being registered, so the helper can only be tested
    // by starting the engine again.
    stopEngine();
    std::vector<se::ScriptEngine::RegisterCallback> withHelper = registrations();
    // Inserted at the front, so engine.Class.extend exists before the class that looks for it is
    // registered.
    withHelper.insert(withHelper.begin(), [](se::Object*) {
        return se::ScriptEngine::getInstance()->evalString("var engine = {Class: {extend: function () {}}};");
    });
    ASSERT_TRUE(startEngine(withHelper, true));
    EXPECT_EQ(run("middleware.ParticleSimulator.extend === engine.Class.extend"), "true");
}

// One 12x12 particle of pure yellow, drawn by the flow at (16, 16) of the
// 32x32 view: full channels inside its quad, none outside.
TEST_F(ParticleBindingTest, AParticleIsDrawnByTheRenderFlow) {
    scene();
    if (HasFatalFailure()) return;
    // The colour variances are set to 0 because they would otherwise change the colour at random:
    // the red of startColorVar, for one, starts at 255. The pixels can then be compared exactly.
    ASSERT_TRUE(evalOk("p.setStartColor(255, 255, 0, 255); p.setStartColorVar(0, 0, 0, 0);"
                       "p.setEndColor(255, 255, 0, 255); p.setEndColorVar(0, 0, 0, 0);"
                       "p.life = 10; p.startSize = 12; p.endSize = -1;"
                       "p.emitParticle({x: 16, y: 16, z: 0}); p.onEnable();"));
    EXPECT_EQ(run("draw(root)"), "1");
    struct Probe {
        int x, y;
        bool inside;
    };
    // A 12 wide quad centred on 16 reaches from 10 to 22 and covers the pixels 10 to 21. The
    // probes take the centre, the outermost pixels inside (10 and 21), the first ones outside (9
    // and 22) and a far corner.
    const Probe probes[] = {{16, 16, true}, {10, 16, true},  {21, 16, true}, {16, 10, true},  {16, 21, true},
                            {9, 16, false}, {22, 16, false}, {16, 9, false}, {16, 22, false}, {2, 2, false}};
    // Pixels are read from the framebuffer that is bound, so the host's is bound again before
    // reading.
    testsupport::hostFramebuffer().bind();
    for (const Probe& p : probes) {
        const testsupport::Rgba c = testsupport::readPixel(p.x, p.y);
        const int full = p.inside ? 255 : 0;
        EXPECT_EQ(c.r, full) << p.x << "," << p.y;
        EXPECT_EQ(c.g, full) << p.x << "," << p.y;
        // Blue is 0 in yellow as well as in the black around it, so this holds for every probe.
        EXPECT_EQ(c.b, 0) << p.x << "," << p.y;
    }
}

} // namespace
