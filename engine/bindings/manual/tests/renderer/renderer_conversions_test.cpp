// Effect assets, effect properties and shader templates converted from real
// script values, with the results and messages of refused values.
#include "engine/bindings/auto/jsb_gfx_auto.h"
#include "engine/bindings/manual/jsb_conversions_renderer.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/platform/gl/GLDispatch.h"
#include "engine/renderer/core/Effect.h"
#include "engine/renderer/core/EffectVariant.h"
#include "engine/renderer/gfx/GLStateCache.h"
#include "engine/renderer/gfx/NameHash.h"
#include "engine/renderer/gfx/Texture2D.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/ScriptEngineTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

using namespace engine;
using namespace engine::renderer;
using Parameter = Technique::Parameter;
using Type = Parameter::Type;
using Capture = testsupport::OutputCapture;

namespace {

// Source path as the log prints it, without an extension, so one constant serves every expected
// message below.
const char kFile[] = "engine/bindings/manual/jsb_conversions_renderer";

// Builds the complete expected text of one logged error. "Line: N" is what withoutLines leaves
// behind, so the two must keep the same spelling. Nothing follows the text, not even a newline,
// and the tests compare for equality, so a second message in the same capture makes the comparison
// fail.
std::string message(const char* fn, const char* text) {
    return std::string("jsb: ERROR: File ") + kFile + ": Line: N, Function: " + fn + "\n" + text;
}

// Replaces the digits of each line number, so "Line: 212," becomes "Line: N," and edits that move
// code in the converter do not break these tests. The pattern is static because compiling a regex
// on each call would be wasteful.
std::string withoutLines(const std::string& text) {
    static const std::regex number(R"(Line: \d+,)");
    return std::regex_replace(text, number, "Line: N,");
}

// Reads the parameter's raw storage as 32-bit floats, whatever its type says, so integer
// parameters must be read through getData instead. The result is a copy, and a later change of the
// parameter does not show in it. A parameter without a value has zero bytes and gives an empty
// vector, with memcpy skipped. p must not be null, so look up only declared properties.
std::vector<float> floatsOf(const Parameter* p) {
    std::vector<float> out(p->getBytes() / 4);
    if (!out.empty()) std::memcpy(out.data(), p->getData(), out.size() * 4);
    return out;
}

// Script textures carry "updateSubImage", which the scripts' own texture
// class defines.
const char kPrelude[] = R"(
gfx.Texture2D.prototype.updateSubImage = function () {};
var tex = new gfx.Texture2D();
var tex2 = new gfx.Texture2D();
function pass(extra) {
    var p = {
        _programName: 'sprite', _stage: 'opaque', _cullMode: 1028,
        _blend: true, _blendEq: 32774, _blendSrc: 1, _blendDst: 771, _blendAlphaEq: 32774,
        _blendSrcAlpha: 1, _blendDstAlpha: 771, _blendColor: 0x11223344,
        _depthTest: true, _depthWrite: false, _depthFunc: 515,
        _stencilFuncFront: 514, _stencilRefFront: 3, _stencilMaskFront: 0x0F, _stencilFailOpFront: 7681,
        _stencilZFailOpFront: 7682, _stencilZPassOpFront: 7683, _stencilWriteMaskFront: 0xF0,
        _stencilFuncBack: 519, _stencilRefBack: 1, _stencilMaskBack: 255, _stencilFailOpBack: 7680,
        _stencilZFailOpBack: 7680, _stencilZPassOpBack: 7680, _stencilWriteMaskBack: 255,
        _properties: {
            u_color: {name: 'u_color', type: 16, value: new Float32Array([1, 0.5, 0.25, 1])},
            u_alpha: {name: 'u_alpha', type: 13, value: 0.5},
            u_ints: {name: 'u_ints', type: 6, value: new Int32Array([1, 2, 3, 4, 5])},
            texture: {name: 'texture', type: 29, value: tex}
        },
        _defines: {USE_TEXTURE: true, COUNT: 3}
    };
    for (var k in extra) p[k] = extra[k];
    return p;
}
)";

// Runs each test against a real script engine and GL context and checks at the end that no script
// object was left behind. Tests put what they create with new into owned and leave the releasing
// to TearDown.
class RendererConversionsTest : public testsupport::ScriptEngineTest {
protected:
    // The order matters: the context must exist before the framebuffer is bound, and the gfx
    // classes must be registered before kPrelude, which patches gfx.Texture2D.prototype and
    // creates two textures. If an assertion fails here, gtest skips the test body but still runs
    // TearDown.
    void SetUp() override {
        ASSERT_TRUE(testsupport::ensureGLContext()) << "no surfaceless EGL context";
        testsupport::hostFramebuffer().bind();
        GLStateCache::invalidate();
        // Taken before the engine starts, so script objects made by the registration and the
        // prelude also have to be gone by the end of TearDown.
        scriptObjectsBefore = se::Object::_instanceCount();
        ASSERT_TRUE(startEngine({register_all_gfx}, true));
        ASSERT_TRUE(evalOk(kPrelude));
    }
    void TearDown() override {
        // Releases in reverse order of creation, so a variant goes before the effect it was built
        // from.
        for (auto it = owned.rbegin(); it != owned.rend(); ++it) (*it)->release();
        owned.clear();
        // Drops autoreleased objects while the engine is still running. Done after stopEngine,
        // anything they hold would be let go too late for an orderly shutdown and the count below.
        AutoreleasePoolStack::getInstance()->getCurrentPool()->clear();
        stopEngine();
        // Shared typed arrays and textures were all let go.
        EXPECT_EQ(se::Object::_instanceCount(), scriptObjectsBefore);
        // GL reports one error flag per call, so the loop runs until none is left and no error
        // carries over into the next test.
        while (gl::GetError() != GL_NO_ERROR) {
        }
    }

    // The parentheses make "{type: 13}" parse as an object literal; without them a leading brace
    // would open a block.
    se::Value value(const std::string& expr) { return eval("(" + expr + ")"); }

    // Gives the native texture behind a script variable. Tests compare it by address, which shows
    // that a conversion kept the script's own texture and did not make another one.
    Texture* scriptTexture(const char* name) {
        Texture* t = nullptr;
        seval_to_native_ptr(value(name), &t);
        return t;
    }

    // An effect initialised from a script technique array.
    Effect* effectFrom(const std::string& techniques) {
        // Script values made during the conversion live only as long as this scope, while the
        // returned effect outlives it.
        se::AutoHandleScope scope;
        RefVector<Technique> list;
        // EXPECT is used because ASSERT returns without a value and so cannot stand in a function
        // that returns a pointer. After a refusal the effect is therefore still built, from
        // whatever the list holds.
        EXPECT_TRUE(seval_to_EffectAsset(value(techniques), &list));
        auto* e = new Effect();
        e->init(list);
        // The fixture keeps the reference that came with new, so callers must not release the
        // returned effect.
        owned.push_back(e);
        return e;
    }

    // Runs `call` and returns standard error with line numbers as N.
    std::string errorsOf(const std::function<bool()>& call, bool* ok) {
        // The call evaluates its own script text, so it needs a handle scope, and the capture has
        // to be open before it runs. Whatever that evaluation prints would land in the returned
        // text too.
        se::AutoHandleScope scope;
        Capture cap;
        *ok = call();
        return withoutLines(cap.err());
    }

    // Each entry stands for one reference that TearDown releases, so an object must be added once
    // only.
    std::vector<Ref*> owned;
    size_t scriptObjectsBefore = 0;
};

// Entries that are not objects are passed over without failing the conversion: the 5 among the
// passes and the 7 among the techniques leave two passes and two techniques. The first technique
// is the active one after init.
TEST_F(RendererConversionsTest, TechniqueArraysBecomeWorkingEffects) {
    Effect* e = effectFrom("[{_name: 'opaque', _passes: [pass({}), 5, pass({_stage: 'transparent'})]},"
                           " {_name: 'other', _passes: []}, 7]");
    ASSERT_EQ(e->getTechniques().size(), 2u);
    ASSERT_EQ(e->getPasses().size(), 2u);
    Pass* p = e->getPasses()[0];
    EXPECT_EQ(p->getProgramName(), "sprite");
    EXPECT_EQ(p->getProgramNameHash(), hashName("sprite"));
    EXPECT_EQ(p->getStage(), "opaque");
    EXPECT_EQ(e->getPasses()[1]->getStage(), "transparent");
    // Pairs a state word with the value that pass() in kPrelude gives it. Booleans are stored as 0
    // or 1, so _depthWrite: false must read 0. STENCIL_TEST has no key in the script object, yet
    // it reads 1.
    const struct {
        size_t word;
        int32_t expected;
    } states[] = {
        {Pass::CULL_MODE, 1028},
        {Pass::BLEND, 1},
        {Pass::BLEND_DST, 771},
        {Pass::BLEND_COLOR, 0x11223344},
        {Pass::DEPTH_TEST, 1},
        {Pass::DEPTH_WRITE, 0},
        {Pass::DEPTH_FUNC, 515},
        {Pass::STENCIL_TEST, 1},
        {Pass::STENCIL_FUNC_FRONT, 514},
        {Pass::STENCIL_REF_FRONT, 3},
        {Pass::STENCIL_MASK_FRONT, 15},
        {Pass::STENCIL_ZPASS_OP_FRONT, 7683},
        {Pass::STENCIL_WRITE_MASK_FRONT, 0xF0},
        {Pass::STENCIL_REF_BACK, 1},
    };
    for (const auto& s : states) EXPECT_EQ(p->getState(s.word), s.expected) << s.word;

    EXPECT_EQ(floatsOf(p->getProperty("u_color")), (std::vector<float>{1, 0.5f, 0.25f, 1}));
    EXPECT_EQ(floatsOf(p->getProperty("u_alpha")), (std::vector<float>{0.5f}));
    // Two whole INT2 items of the five numbers.
    EXPECT_EQ(p->getProperty("u_ints")->getCount(), 2u);
    // Each INT2 item takes 8 bytes, so two items take 16 and the fifth number is dropped.
    EXPECT_EQ(p->getProperty("u_ints")->getBytes(), 16u);
    // The property holds the script's own native texture, so the addresses are equal.
    EXPECT_EQ(p->getProperty("texture")->getValue(), scriptTexture("tex"));
    EXPECT_EQ(p->getProperty("texture")->getName(), "texture");
    ASSERT_NE(p->getDefine("USE_TEXTURE"), nullptr);
    EXPECT_TRUE(p->getDefine("USE_TEXTURE")->asBool());
    EXPECT_EQ(p->getDefine("COUNT")->asUnsignedInt(), 3u);

    // A variant of it draws with the same states and overrides on its own.
    auto* v = new EffectVariant(e);
    owned.push_back(v);
    // Read before the technique switch below, while the effect's first technique is still active.
    EXPECT_EQ(v->getPasses()[0]->getState(Pass::DEPTH_FUNC), 515);
    // Technique 1 is 'other', whose _passes array is empty, so getPasses must follow the active
    // technique and not keep the earlier passes.
    e->switchTechnique(1);
    EXPECT_TRUE(e->getPasses().empty());
}

// A pass that gives only its program name still converts. Each absent key leaves the word at its
// entry in Pass::DEFAULT_STATES, and a missing _properties leaves the pass with none of its own.
TEST_F(RendererConversionsTest, MissingPassKeysKeepTheDefaults) {
    Effect* e = effectFrom("[{_passes: [{_programName: 'bare'}]}]");
    Pass* p = e->getPasses()[0];
    // Walks every state word, so a new one is covered as soon as it lies below STATE_COUNT.
    for (size_t i = 0; i < Pass::STATE_COUNT; ++i) {
        // The stencil setters always run, so the test word is 1.
        EXPECT_EQ(p->getState(i), i == Pass::STENCIL_TEST ? 1 : Pass::DEFAULT_STATES[i]) << i;
    }
    EXPECT_TRUE(p->getOwnProperties().empty());
}

TEST_F(RendererConversionsTest, ParametersConvertByType) {
    // count is the number of whole items of the type and floats is the flattened storage. Four
    // numbers as FLOAT2 make 4 / 2 = 2 items. Five numbers as FLOAT4 make one item, and the fifth
    // is dropped. Without a value the count is 0 and the storage is empty, but the conversion
    // still succeeds.
    const struct {
        const char* script;
        Type type;
        uint32_t count;
        std::vector<float> floats;
    } cases[] = {
        {"{type: 13, value: 0.5}", Type::FLOAT, 1, {0.5f}},
        {"{type: 14, value: new Float32Array(4)}", Type::FLOAT2, 2, {0, 0, 0, 0}},
        {"{type: 16, value: new Float32Array([1, 2, 3, 4, 5]).buffer}", Type::FLOAT4, 1, {1, 2, 3, 4}},
        // One number for a wider type fills the first value of one item.
        {"{type: 26, value: 2}", Type::MAT4, 1, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // A size of 1 takes the number, which a typed array does not give.
        {"{type: 15, size: 1, value: new Float32Array([7, 8, 9])}", Type::FLOAT3, 1, {0, 0, 0}},
        {"{type: 13}", Type::FLOAT, 0, {}},
    };
    for (const auto& c : cases) {
        se::AutoHandleScope scope;
        // A fresh parameter for each case, so no type or storage is left from the case before.
        Parameter p;
        EXPECT_TRUE(seval_to_TechniqueParameter(value(c.script), &p)) << c.script;
        EXPECT_EQ(p.getType(), c.type) << c.script;
        EXPECT_EQ(p.getCount(), c.count) << c.script;
        EXPECT_EQ(floatsOf(&p), c.floats) << c.script;
    }

    se::AutoHandleScope scope;
    Parameter ints;
    // Type 5 stores integers, so -3.9 is cut toward zero to -3, not rounded to -4. The storage is
    // read as int32_t because floatsOf would misread the bits.
    EXPECT_TRUE(seval_to_TechniqueParameter(value("{name: 'n', type: 5, value: -3.9}"), &ints));
    EXPECT_EQ(*static_cast<const int32_t*>(ints.getData()), -3);
    EXPECT_EQ(ints.getName(), "n");

    // Textures: the script texture itself, arrays (a non-texture is null), a plain object.
    Parameter t;
    // A texture passed directly, with no type or value object around it, becomes a TEXTURE_2D
    // parameter with an empty name.
    EXPECT_TRUE(seval_to_TechniqueParameter(value("tex"), &t));
    EXPECT_EQ(t.getType(), Type::TEXTURE_2D);
    EXPECT_EQ(t.getName(), "");
    EXPECT_EQ(t.getValue(), scriptTexture("tex"));
    // The vertex buffer in the middle becomes null and is not removed, so tex2 keeps index 2 and
    // array positions still match the script's.
    EXPECT_TRUE(seval_to_TechniqueParameter(value("{type: 29, value: [tex, new gfx.VertexBuffer(), tex2]}"), &t));
    EXPECT_EQ(t.getTextureArray(), (std::vector<Texture*>{scriptTexture("tex"), nullptr, scriptTexture("tex2")}));
    // The type comes from the script's number, not from the object's class: tex2 is a
    // gfx.Texture2D, yet type 31 makes the parameter TEXTURE_CUBE.
    EXPECT_TRUE(seval_to_TechniqueParameter(value("{type: 31, value: tex2}"), &t));
    EXPECT_EQ(t.getType(), Type::TEXTURE_CUBE);
    EXPECT_EQ(t.getValue(), scriptTexture("tex2"));
    // An object that is no texture gives a null value and still counts as success. This call also
    // sets the type back to TEXTURE_2D, which the last check below relies on.
    EXPECT_TRUE(seval_to_TechniqueParameter(value("{type: 29, value: new gfx.VertexBuffer()}"), &t));
    EXPECT_EQ(t.getValue(), nullptr);
    // An unknown type leaves the destination as it was.
    EXPECT_TRUE(seval_to_TechniqueParameter(value("{type: 3, value: 1}"), &t));
    EXPECT_EQ(t.getType(), Type::TEXTURE_2D);
}

// Each refused value must return false and print exactly one message, which names the function
// that refused it.
TEST_F(RendererConversionsTest, EveryRefusedValueHasItsMessage) {
    // The lambdas evaluate their script text only when errorsOf calls them, inside its scope and
    // capture, and each one converts into a fresh destination. The expected text is compared in
    // full, so an inner converter that also printed something would show up here.
    const struct {
        std::function<bool()> call;
        std::string expected;
    } cases[] = {
        {[&] {
             RefVector<Technique> l;
             // A plain object is refused because the asset must be an array of techniques.
             return seval_to_EffectAsset(value("{}"), &l);
         },
         message("seval_to_EffectAsset", "Convert Effect Asset Failed!")},
        {[&] {
             RefVector<Technique> l;
             // A technique object without _passes fails the whole asset, unlike an entry that is
             // no object at all, which is skipped.
             return seval_to_EffectAsset(value("[{_name: 'x'}]"), &l);
         },
         message("seval_to_EffectAsset", "Effect Technique Create Failed!")},
        {[&] {
             Technique* t = nullptr;
             return seval_to_EffectTechnique(value("'t'"), &t);
         },
         message("seval_to_EffectTechnique", "Convert Effect Technique failed!")},
        {[&] {
             Pass::Properties m;
             return seval_to_EffectProperty(value("3"), &m);
         },
         message("seval_to_EffectProperty", "Convert parameter to EffectProperty failed!")},
        {[&] {
             Parameter p;
             return seval_to_TechniqueParameter(value("'p'"), &p);
         },
         message("seval_to_TechniqueParameter", "Convert parameter to TechniqueParameter failed!")},
        {[&] {
             Parameter p;
             return seval_to_TechniqueParameter(value("{type: 'x'}"), &p);
         },
         message("seval_to_TechniqueParameter", "Convert Parameter type failed!")},
        {[&] {
             Parameter p;
             // The type is valid here, so the conversion gets as far as the size, which must not
             // be an object.
             return seval_to_TechniqueParameter(value("{type: 13, size: {}}"), &p);
         },
         message("seval_to_TechniqueParameter", "Convert Parameter size failed!")},
        {[&] {
             Parameter p;
             // A plain array is refused as the value of a float parameter, while typed arrays and
             // array buffers are accepted.
             return seval_to_TechniqueParameter(value("{type: 13, value: [1]}"), &p);
         },
         message("seval_to_TechniqueParameter", "Convert Parameter val failed!")},
        {[&] {
             ProgramLib::Template t;
             return seval_to_ProgramLib_Template(value("1"), &t);
         },
         message("seval_to_ProgramLib_Template", "Convert parameter to ProgramLib Template failed!")},
        {[&] {
             ProgramLib::Template t;
             return seval_to_ProgramLib_Template(value("{id: 'x'}"), &t);
         },
         message("seval_to_ProgramLib_Template", "Convert id failed!")},
        {[&] {
             ProgramLib::Template t;
             return seval_to_ProgramLib_Template(value("{defines: 5}"), &t);
         },
         message("seval_to_ProgramLib_Template", "Convert defines failed!")},
        {[&] {
             std::vector<ProgramLib::Template> l;
             return seval_to_std_vector_ProgramLib_Template(value("'x'"), &l);
         },
         message("seval_to_std_vector_ProgramLib_Template",
                 "Convert parameter to vector of ProgramLib Template failed!")},
    };
    for (const auto& c : cases) {
        // Starts as true, so the check for false below proves that the call reported the failure.
        bool ok = true;
        EXPECT_EQ(errorsOf(c.call, &ok), c.expected);
        EXPECT_FALSE(ok) << c.expected;
    }

    // setProperty's two messages, on an effect whose pass declares both types.
    Effect* e = effectFrom("[{_passes: [pass({})]}]");
    bool ok = true;
    // Index -1 addresses all passes. u_ints is declared with an integer type in the pass, and that
    // declaration decides which message a plain number gets.
    EXPECT_EQ(errorsOf([&] { return seval_to_Effect_setProperty("u_ints", value("3"), e, -1, false); }, &ok),
              message("seval_to_Effect_setProperty", "Convert parameter to int array failed!"));
    EXPECT_FALSE(ok);
    // u_color is declared as a float type, so a plain array is refused with the float message,
    // just as a number was for the integer one.
    EXPECT_EQ(errorsOf([&] { return seval_to_Effect_setProperty("u_color", value("[1]"), e, -1, false); }, &ok),
              message("seval_to_Effect_setProperty", "Convert parameter to float array failed!"));
    EXPECT_FALSE(ok);
}

// Collections are more lenient than single values: bad entries are dropped or kept as UNKNOWN
// while the whole conversion still succeeds.
TEST_F(RendererConversionsTest, PropertyObjectsAndTemplates) {
    se::AutoHandleScope scope;
    Pass::Properties props;
    {
        Capture cap;
        // Three keys give two entries. The number 4 is no object and is skipped silently, while c
        // logs its bad type and stays in the map with type UNKNOWN. The result is still true.
        EXPECT_TRUE(seval_to_EffectProperty(value("{a: {type: 13, value: 1}, b: 4, c: {type: 'bad'}}"), &props));
        EXPECT_EQ(withoutLines(cap.err()), message("seval_to_TechniqueParameter", "Convert Parameter type failed!"));
    }
    EXPECT_EQ(props.size(), 2u);
    // Properties are keyed by the hash of their name, so lookups must go through hashName.
    EXPECT_EQ(props.at(hashName("a")).getType(), Type::FLOAT);
    EXPECT_EQ(props.at(hashName("c")).getType(), Type::UNKNOWN);
    // null is accepted and means no properties, so the two entries from before are cleared.
    EXPECT_TRUE(seval_to_EffectProperty(value("null"), &props));
    EXPECT_TRUE(props.empty());

    std::vector<ProgramLib::Template> templates;
    {
        // Keeps the message about the id 'x' out of the test log. That template and the 5 are left
        // out, so one of three entries remains and the call still returns true.
        Capture quiet;
        EXPECT_TRUE(seval_to_std_vector_ProgramLib_Template(
            value("[{id: 'x'}, {id: 2, name: 'sprite', vert: 'v', frag: 'f', defines: [{name: 'USE'}]}, 5]"),
            &templates));
    }
    ASSERT_EQ(templates.size(), 1u);
    EXPECT_EQ(templates[0].id, 2);
    EXPECT_EQ(templates[0].name, "sprite");
    EXPECT_EQ(templates[0].vert, "v");
    EXPECT_EQ(templates[0].frag, "f");
    ASSERT_EQ(templates[0].defines.size(), 1u);
    // Each define arrives as a value map that keeps the script's own keys.
    EXPECT_EQ(templates[0].defines[0].asValueMap().at("name").asString(), "USE");
}

// The last argument of seval_to_Effect_setProperty chooses between sharing the script array's
// memory and copying it. Two passes of one effect take one array each way, so the same script
// write can be compared on both.
TEST_F(RendererConversionsTest, SharedPropertiesFollowLaterScriptWritesAndCopiesDoNot) {
    Effect* e = effectFrom("[{_passes: [pass({}), pass({})]}]");
    se::AutoHandleScope scope;
    ASSERT_TRUE(evalOk("var shared = new Float32Array([1, 2, 3, 4]); var copied = new Float32Array([5, 6, 7, 8]);"));
    ASSERT_TRUE(seval_to_Effect_setProperty("u_color", value("shared"), e, 0, true));
    ASSERT_TRUE(seval_to_Effect_setProperty("u_color", value("copied"), e, 1, false));
    // Written after both properties were set: pass 0 must now read 10, while pass 1 still reads 5
    // and not 50.
    ASSERT_TRUE(evalOk("shared[0] = 10; copied[0] = 50;"));
    EXPECT_EQ(floatsOf(e->getPasses()[0]->getProperty("u_color")), (std::vector<float>{10, 2, 3, 4}));
    EXPECT_EQ(floatsOf(e->getPasses()[1]->getProperty("u_color")), (std::vector<float>{5, 6, 7, 8}));

    // The shared array outlives the script variable while the pass holds it.
    ASSERT_TRUE(evalOk("shared = null;"));
    // With the variable gone, the pass has to hold the array itself, or the next read would touch
    // memory the collector may have freed.
    collectGarbage();
    EXPECT_EQ(floatsOf(e->getPasses()[0]->getProperty("u_color"))[0], 10.0f);

    // Scalars, textures and undeclared names.
    ASSERT_TRUE(seval_to_Effect_setProperty("u_alpha", value("'x'"), e, -1, false));
    EXPECT_EQ(floatsOf(e->getPasses()[1]->getProperty("u_alpha")), (std::vector<float>{0}));
    // An array given to a property with a single texture sets its value from the element, here for
    // pass 0 only.
    ASSERT_TRUE(seval_to_Effect_setProperty("texture", value("[tex2]"), e, 0, false));
    EXPECT_EQ(e->getPasses()[0]->getProperty("texture")->getValue(), scriptTexture("tex2"));
    // null is accepted and removes the texture from pass 1.
    ASSERT_TRUE(seval_to_Effect_setProperty("texture", value("null"), e, 1, false));
    EXPECT_EQ(e->getPasses()[1]->getProperty("texture")->getValue(), nullptr);
    // A name that no pass declares succeeds without creating a property.
    ASSERT_TRUE(seval_to_Effect_setProperty("nothing", value("1"), e, -1, false));
    EXPECT_EQ(e->getPasses()[0]->getProperty("nothing"), nullptr);
    // The effect has passes 0 and 1, so index 2 is out of range and is refused.
    EXPECT_FALSE(seval_to_Effect_setProperty("u_alpha", value("1"), e, 2, false));
}

// Pass 0 declares no properties and pass 1 declares u_alpha, so index -1 has one pass to change
// and one to leave alone.
TEST_F(RendererConversionsTest, AllPassesIndexChangesOnlyPassesDeclaringTheProperty) {
    Effect* e = effectFrom("[{_passes: [{_programName: 'a'}, pass({})]}]");
    auto* v = new EffectVariant(e);
    // Added after the effect, so the reverse release in TearDown lets the variant go first.
    owned.push_back(v);
    se::AutoHandleScope scope;
    // A variant is accepted in place of an effect, and the override is stored on the variant's
    // passes.
    ASSERT_TRUE(seval_to_Effect_setProperty("u_alpha", value("0.75"), v, -1, false));
    EXPECT_EQ(v->getPasses()[0]->getProperty("u_alpha"), nullptr);
    EXPECT_EQ(floatsOf(v->getPasses()[1]->getProperty("u_alpha")), (std::vector<float>{0.75f}));
    // The asset keeps its value.
    EXPECT_EQ(floatsOf(e->getPasses()[1]->getProperty("u_alpha")), (std::vector<float>{0.5f}));
}

} // namespace
