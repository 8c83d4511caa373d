// The assembler classes of "renderer" driven from script: what each class
// inherits, "ctor" and "extend" on every one, and the reports of bad calls.
#include "engine/bindings/auto/tests/support/RendererBindingTest.h"
#include "engine/bindings/manual/jsb_gfx_manual.h"
#include "engine/renderer/core/InputAssembler.h"
#include "engine/renderer/flow/MaskAssembler.h"
#include "engine/renderer/flow/MeshAssembler.h"
#include "engine/renderer/flow/Particle3DAssembler.h"
#include "engine/renderer/flow/TiledMapAssembler.h"
#include "engine/renderer/gfx/DeviceGraphics.h"

#include <string>

namespace {

using namespace renderertest;

// The expected reports quote this location, so Reports is built from it. Methods that these
// classes inherit from Assembler report a different location, jsb_renderer_auto, and can't be
// expected through it.
const char* const kSource = "engine/bindings/auto/jsb_renderer_assemblers_auto";

// Tests build objects as script globals with run(), then read the C++ side through native(). A
// global made in one run() call stays visible to later calls in the same test, and this keeps the
// object behind a fetched pointer reachable.
class AssemblerBindingTest : public RendererBindingTest {
protected:
    // With the gfx module's vertex formats.
    std::vector<se::ScriptEngine::RegisterCallback> registrations() override {
        // The generated gfx module comes first, its manual part next and the renderer last. The
        // manual part matters to the tests that call new gfx.VertexFormatNative; a restart that
        // makes no vertex format can leave it out.
        return {register_all_gfx, register_all_gfx_manual, register_all_renderer};
    }

    // Evaluates the expression and takes the native pointer stored in the resulting object. The
    // pointer is untyped, so the cast checks nothing: T must be the object's real class or a base
    // at the same address, and the expression must yield an object.
    template <typename T>
    T* native(const std::string& expression) {
        // The caller gets a borrowed pointer and must not delete it, since the script object stays
        // in charge of the native one.
        return static_cast<T*>(eval(expression).toObject()->getPrivateData());
    }
};

// One row per class, shared by the inheritance test and the extend test, so a class added here is
// covered by both.
const struct {
    const char* name;
    // The direct parent, not just some ancestor: the test compares the prototype link itself.
    // MaskAssembler therefore names SimpleSprite2D, although it is also an AssemblerSprite.
    const char* parent;
    // The prototype's own property names exactly as join() prints them, with commas, no spaces and
    // in property order. Adding, dropping or reordering a registered method changes this string.
    const char* own;
} kClasses[] = {
    {"CustomAssembler", "AssemblerBase", "clearEffect,updateEffect,updateIABuffer,ctor,constructor"},
    {"AssemblerSprite", "Assembler", "setLocalData,ctor,constructor"},
    {"SimpleSprite2D", "AssemblerSprite", "ctor,constructor"},
    {"MaskAssembler", "SimpleSprite2D",
     "setMaskInverted,setImageStencil,setClearSubHandle,getMaskInverted,setRenderSubHandle,ctor,constructor"},
    {"TiledMapAssembler", "Assembler", "updateNodes,clearNodes,ctor,constructor"},
    {"SlicedSprite2D", "AssemblerSprite", "ctor,constructor"},
    {"MeshAssembler", "CustomAssembler", "setNode,updateIAData,ctor,constructor"},
    {"SimpleSprite3D", "AssemblerSprite", "ctor,constructor"},
    {"SlicedSprite3D", "AssemblerSprite", "ctor,constructor"},
    {"Particle3DAssembler", "Assembler",
     "setTrailSpace,setTrailVertexFormat,setParticleSpace,setTrailModuleEnable,ctor,constructor"},
};

// Checks each row twice over, for what the class adds itself and for where it hangs in the chain.
// A method registered on the wrong class shows up in the first check even when inheritance would
// still make the call work.
TEST_F(AssemblerBindingTest, EveryClassInheritsFromItsNativeBase) {
    for (const auto& c : kClasses) {
        SCOPED_TRACE(c.name);
        const std::string cls = std::string("renderer.") + c.name;
        // getOwnPropertyNames leaves inherited members out, so "ctor" in every row means that each
        // class has its own and does not borrow its parent's.
        EXPECT_EQ(run("Object.getOwnPropertyNames(" + cls + ".prototype).join()"), c.own);
        // The prototype comparison proves the direct link. The instanceof test walks the whole
        // chain from a constructed object up to AssemblerBase, so a break at a higher level fails
        // as well.
        EXPECT_EQ(run("[Object.getPrototypeOf(" + cls + ".prototype) === renderer." + c.parent + ".prototype, new " +
                      cls + "() instanceof renderer.AssemblerBase].join()"),
                  "true,true");
    }
    // Members of every ancestor reach the deepest classes.
    EXPECT_EQ(run("var m = new renderer.MaskAssembler();"
                  "[m.setVertexFormat, m.setLocalData, m.setDirty, new renderer.MeshAssembler().updateIABuffer]"
                  ".map(function (f) { return typeof f; }).join()"),
              "function,function,function,function");
}

// The classes take extend from engine.Class while they are being registered, so the engine has to
// start again with that script object already in place.
TEST_F(AssemblerBindingTest, EveryClassGetsTheScriptsExtend) {
    // The fixture's engine has already registered the classes without engine.Class, and it must be
    // stopped before another one starts.
    stopEngine();
    // The callbacks run in list order: the script defining engine.Class has to come before
    // register_all_renderer, or there would be no extend to pick up.
    ASSERT_TRUE(startEngine({[](se::Object*) {
                                 return se::ScriptEngine::getInstance()->evalString(
                                     "var engine = {Class: {extend: function () {}}};");
                             },
                             register_all_gfx, register_all_renderer},
                            true));
    for (const auto& c : kClasses) {
        // Strict equality asks for the very same function object, so a wrapper or a copy that
        // behaves alike would fail.
        EXPECT_EQ(run(std::string("renderer.") + c.name + ".extend === engine.Class.extend"), "true") << c.name;
    }
}

// Follows the path of a script subclass. Object.create gives an object with the right prototype
// but no native part; ctor attaches one and then hands its arguments to _ctor.
TEST_F(AssemblerBindingTest, CtorBindsAPlainObjectAndPassesItsArguments) {
    // ctor has to run before the two setters, which need a native object to store into. The
    // arguments 2 and 3 reach _ctor and come back as 5.
    EXPECT_EQ(run("var o = Object.create(renderer.SimpleSprite2D.prototype);"
                  "o._ctor = function (a, b) { this.args = a + b; };"
                  "o.ctor(2, 3);"
                  "o.setVertexFormat(new gfx.VertexFormatNative([{name: 'a_position', type: 5126, num: 2}]));"
                  "o.setLocalData(new Float32Array([1, 2, 3, 4]));"
                  "[o.args, o instanceof renderer.AssemblerSprite].join()"),
              "5,true");
    auto* sprite = native<engine::renderer::SimpleSprite2D>("o");
    ASSERT_NE(sprite, nullptr);
    // One count for each element of the four-element Float32Array.
    EXPECT_EQ(sprite->getLocalFloatCount(), 4u);
    // The format has one attribute of two floats, and two times four bytes gives 8.
    EXPECT_EQ(sprite->getBytesPerVertex(), 8u);
    // Every class: a new native object of that very class.
    EXPECT_EQ(run("var p = Object.create(renderer.MeshAssembler.prototype); p.ctor(); typeof p.updateIAData"),
              "function");
    // Fetched as the base and then cast dynamically, so the check looks at the object's real type.
    // A direct native<MeshAssembler> would compile and return a pointer even if ctor had made a
    // plain base object.
    EXPECT_NE(dynamic_cast<engine::renderer::MeshAssembler*>(native<engine::renderer::AssemblerBase>("p")), nullptr);
    // The script has not called setUseModel, so this is the value a new MeshAssembler starts with.
    EXPECT_TRUE(native<engine::renderer::MeshAssembler>("p")->getUseModel());
    // An object that already has one is refused.
    EXPECT_NE(reportsOf("p.ctor()").find("js_renderer_MeshAssembler_ctor : Error processing arguments"),
              std::string::npos);
}

// Shows what happens to script values that don't fit the native field: numbers are cut to eight
// bits, flags follow script truthiness, and node lists are stored under the number given.
TEST_F(AssemblerBindingTest, StoredValuesAndTheirWidths) {
    // The result for the empty string is kept in "first", because a later call sets the same flag
    // again.
    run("var pa = new renderer.Particle3DAssembler(); pa.setTrailSpace(257); pa.setParticleSpace(-1);"
        "pa.setTrailModuleEnable('yes');"
        "var m = new renderer.MaskAssembler(); m.setMaskInverted(''); var first = m.getMaskInverted();"
        "m.setImageStencil(1);");
    auto* particles = native<engine::renderer::Particle3DAssembler>("pa");
    // 257 is 256 + 1, and the low eight bits leave 1.
    EXPECT_EQ(particles->getTrailSpace(), 1);
    // -1 has all bits set, and its low eight bits read as unsigned give 255.
    EXPECT_EQ(particles->getParticleSpace(), 255);
    // A non-empty string counts as true; no boolean is required.
    EXPECT_TRUE(particles->getTrailModuleEnable());
    EXPECT_EQ(run("first"), "false");
    // An empty object is truthy, unlike the empty string tried before it.
    EXPECT_EQ(run("m.setMaskInverted({}); m.getMaskInverted()"), "true");
    EXPECT_TRUE(native<engine::renderer::MaskAssembler>("m")->getImageStencil());
    // Key 4 gets an empty list and is then cleared, so only key 2 may be left.
    run("var t = new renderer.TiledMapAssembler(); t.updateNodes(2, ['a', 'b']); t.updateNodes(4, []);"
        "t.clearNodes(4);");
    const auto& nodes = native<engine::renderer::TiledMapAssembler>("t")->getNodes();
    // Stops the test here if the size is wrong, before the lookup of key 2, which relies on that
    // entry being present.
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes.at(2), (std::vector<std::string>{"a", "b"}));
}

// Runs every call against one set of objects and compares the full report, then looks at the
// native state. An empty expected string marks a call that must be accepted silently.
TEST_F(AssemblerBindingTest, BadCallsReportAndChangeNothing) {
    const Reports r{kSource};
    // s gets four floats up front, so a refused or ignored setLocalData can be told from one that
    // cleared them.
    run("var cam = new renderer.Camera(); var m = new renderer.MaskAssembler(); var other = new "
        "renderer.MaskAssembler();"
        "var c = new renderer.CustomAssembler(); var t = new renderer.TiledMapAssembler();"
        "var s = new renderer.SimpleSprite2D(); var kept = new Float32Array([1, 2, 3, 4]); s.setLocalData(kept);"
        "var mesh = new renderer.MeshAssembler();"
        "var fmt = new gfx.VertexFormatNative([{name: 'a_position', type: 5126, num: 2}]);");
    // The rows run in order on shared objects, so order counts: "other" is accepted as the render
    // handle after m itself and the camera were refused. The updateMeshIndex row is spelled out
    // because that method is inherited and reports under Assembler's name and location. In the
    // last row cam already carries a native object, so ctor refuses it.
    const struct {
        const char* call;
        std::string reports;
    } cases[] = {
        {"m.setClearSubHandle(m)", r.conversion("js_renderer_MaskAssembler_setClearSubHandle")},
        {"m.setRenderSubHandle(m)", r.conversion("js_renderer_MaskAssembler_setRenderSubHandle")},
        {"m.setRenderSubHandle(cam)", r.conversion("js_renderer_MaskAssembler_setRenderSubHandle")},
        {"m.setRenderSubHandle(other)", ""},
        {"m.setClearSubHandle(null)", ""},
        {"c.updateEffect(0, null)", r.conversion("js_renderer_CustomAssembler_updateEffect")},
        {"t.updateNodes(0, ['a', 3])", r.conversion("js_renderer_TiledMapAssembler_updateNodes")},
        {"t.updateNodes(true, ['a'])", r.conversion("js_renderer_TiledMapAssembler_updateNodes")},
        {"s.setLocalData(3)", r.conversion("js_renderer_AssemblerSprite_setLocalData")},
        {"s.setLocalData(null)", ""},
        {"mesh.updateIAData(0, null, new Float32Array(8), new Uint16Array(3))",
         r.conversion("js_renderer_MeshAssembler_updateIAData")},
        {"mesh.updateIAData(0, fmt, [1, 2], new Uint16Array(3))",
         r.conversion("js_renderer_MeshAssembler_updateIAData")},
        {"mesh.setNode(cam)", r.conversion("js_renderer_MeshAssembler_setNode")},
        {"s.updateMeshIndex(0)", "[ERROR] (engine/bindings/auto/jsb_renderer_auto, N): wrong number of arguments: 1, "
                                 "was expecting 2\n[ERROR] Failed to invoke js_renderer_Assembler_updateMeshIndex, "
                                 "location: engine/bindings/auto/jsb_renderer_auto:N\n"},
        {"renderer.SimpleSprite2D.prototype.ctor.call(cam)", r.conversion("js_renderer_SimpleSprite2D_ctor")},
    };
    for (const auto& c : cases) EXPECT_EQ(reportsOf(c.call), c.reports) << c.call;
    // The last accepted handle is still in place. Both sides are compared as native pointers, not
    // as script wrappers.
    EXPECT_EQ(native<engine::renderer::MaskAssembler>("m")->getRenderSubHandle(),
              native<engine::renderer::AssemblerBase>("other"));
    EXPECT_EQ(native<engine::renderer::MaskAssembler>("m")->getClearSubHandle(), nullptr);
    // The refused null effect did not leave an empty slot behind.
    EXPECT_EQ(native<engine::renderer::CustomAssembler>("c")->getEffectCount(), 0u);
    // A list with one bad element is refused as a whole: 'a' was not stored before the 3 was met.
    EXPECT_TRUE(native<engine::renderer::TiledMapAssembler>("t")->getNodes().empty());
    // Neither the refused number nor the silently accepted null replaced the first four floats.
    EXPECT_EQ(native<engine::renderer::SimpleSprite2D>("s")->getLocalFloatCount(), 4u);
    EXPECT_EQ(native<engine::renderer::MeshAssembler>("mesh")->getRenderDatas().size(), 0u);
    run("m.setRenderSubHandle(null)");
}

// Sends one good mesh, one impossible index and one mesh with a bad vertex reference, then checks
// which of them left an entry.
TEST_F(AssemblerBindingTest, MeshDataFromScript) {
    // Eight floats at two per vertex make 4 vertices, so the valid vertex numbers are 0 to 3. The
    // index array holds twelve entries, none above 3.
    run("var mesh = new renderer.MeshAssembler();"
        "var fmt = new gfx.VertexFormatNative([{name: 'a_position', type: 5126, num: 2}]);"
        "var v = new Float32Array([0, 0, 1, 0, 1, 1, 0, 1]);"
        "var i = new Uint16Array([0, 1, 2, 0, 2, 3, 0, 1, 2, 0, 2, 3]);");
    ASSERT_NE(engine::renderer::DeviceGraphics::getInstance(), nullptr); // its caps line out of the way
    testsupport::OutputCapture capture;
    // The first call is valid. The second uses an index far beyond 32 bits, and the third refers
    // to vertex 4 when only 0 to 3 exist.
    run("mesh.updateIAData(0, fmt, v, i); mesh.updateIAData(1e15, fmt, v, i);"
        "mesh.updateIAData(1, fmt, v, new Uint16Array([0, 1, 4]));");
    // This is the whole captured output, so the valid call printed nothing. The large index
    // appears in full, which shows that it was not narrowed before the range check.
    EXPECT_EQ(capture.out(), "CustomAssembler:updateIA index:1000000000000000 is out of range\n"
                             "MeshAssembler:updateIAData index:1 refers to vertex 4 of 4\n");
    auto* mesh = native<engine::renderer::MeshAssembler>("mesh");
    // Indices 0 and 1 have entries while the out-of-range one made none. The assertion also guards
    // the two getIA calls below.
    ASSERT_EQ(mesh->getIACount(), 2u);
    EXPECT_EQ(mesh->getIA(0)->getCount(), 12);
    // The mesh with the bad reference keeps its slot but has no indices to draw.
    EXPECT_EQ(mesh->getIA(1)->getCount(), 0);
    EXPECT_EQ(mesh->getRenderDatas().size(), 2u);
    // reset() drops the input assemblers and the render data together, so the two counts stay
    // equal.
    run("mesh.reset()");
    EXPECT_EQ(mesh->getIACount(), 0u);
    EXPECT_EQ(mesh->getRenderDatas().size(), 0u);
}

} // namespace
