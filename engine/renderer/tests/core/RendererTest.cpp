// The base and forward renderers drawing hand-placed models into the test
// framebuffer: pixels read back, uniforms read from the device, GL calls
// recorded.
#include "CoreTestSupport.h"

#include "engine/bindings/manual/jsb_conversions_renderer.h"

#include "engine/platform/gl/GLDispatch.h"
#include "engine/renderer/core/Camera.h"
#include "engine/renderer/core/Effect.h"
#include "engine/renderer/core/ForwardRenderer.h"
#include "engine/renderer/core/Light.h"
#include "engine/renderer/core/Model.h"
#include "engine/renderer/core/Scene.h"
#include "engine/renderer/core/Technique.h"
#include "engine/renderer/flow/MemPool.h"
#include "engine/renderer/flow/NodeProxy.h"
#include "engine/renderer/gfx/NameHash.h"
#include "engine/renderer/gfx/VertexBuffer.h"
#include "engine/renderer/gfx/VertexFormat.h"
#include "engine/renderer/tests/support/NodeUnitScript.h"
#include "tests/support/GLRecorder.h"
#include "tests/support/GLTestContext.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace engine;
using namespace engine::renderer;
using coretest::Capture;
using coretest::CoreTest;
using Type = TechniqueParameter::Type;

namespace {

constexpr int kSize = testsupport::kViewSize;

// Positions go straight to clip space and no view matrix is used. Cameras and nodes therefore
// affect the viewport and the drawing order in these tests, not the shape of the quad.
const char kVert[] = R"(precision highp float;
attribute vec2 a_position;
void main() { gl_Position = vec4(a_position, 0.0, 1.0); }
)";

// u_color as it is.
const char kColorFrag[] = R"(precision mediump float;
uniform vec4 u_color;
void main() { gl_FragColor = u_color; }
)";

// Red says how many lights the renderer defined, in quarters.
const char kLightsFrag[] = R"(precision mediump float;
void main() {
#if ENGINE_NUM_LIGHTS
    gl_FragColor = vec4(float(ENGINE_NUM_LIGHTS) / 4.0, 0.0, 0.0, 1.0);
#else
    gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0);
#endif
}
)";

// Samples three textures, so a draw binds three units.
const char kThreeTexturesFrag[] = R"(precision mediump float;
uniform sampler2D t0;
uniform sampler2D t1;
uniform sampler2D t2;
void main() {
    gl_FragColor = texture2D(t0, vec2(0.5)) + texture2D(t1, vec2(0.5)) + texture2D(t2, vec2(0.5));
}
)";

ProgramLib::Template tmpl(const std::string& name, const char* frag) {
    ProgramLib::Template t;
    t.name = name;
    t.vert = kVert;
    t.frag = frag;
    return t;
}

// The defaults describe one opaque red pass of the color program, so effect({{}}) is the shortest
// way to something that draws.
struct PassSpec {
    std::string program = "color";
    std::string stage = "opaque";
    float r = 1, g = 0, b = 0;
    bool castsShadow = false;
};

// The comparison allows 8 of 255 per channel for rounding in the framebuffer. Alpha is not
// compared.
bool near(const testsupport::Rgba& p, int r, int g, int b) {
    return std::abs(p.r - r) <= 8 && std::abs(p.g - g) <= 8 && std::abs(p.b - b) <= 8;
}

class RendererTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        renderer = new ForwardRenderer();
        owned.push_back(renderer);
        // The null argument is the default texture. PropertiesWithoutValues relies on this
        // renderer having none.
        renderer->init(device,
                       {tmpl("color", kColorFrag), tmpl("lights", kLightsFrag), tmpl("three", kThreeTexturesFrag)},
                       nullptr, kSize, kSize);
        scene = std::make_unique<Scene>();
    }
    void TearDown() override {
        // Models and the scene point at effects, buffers, cameras and lights that are kept in
        // owned, so they go before the base class cleans up.
        models.clear();
        scene.reset();
        CoreTest::TearDown();
    }

    VertexBuffer* quad() {
        // One buffer serves all models of a test. It is made at first use and then handed out
        // again.
        if (_quad != nullptr) return _quad;
        const float data[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
        auto* format = new VertexFormat({{"a_position", 2, GL_FLOAT}});
        _quad = new VertexBuffer();
        _quad->init(device, format, GL_STATIC_DRAW, data, sizeof(data), 6);
        format->release();
        owned.push_back(_quad);
        return _quad;
    }

    // Builds one technique holding a pass per spec, in the order given. The lists take references
    // of their own, so each pass and the technique drop the creating one straight after being
    // added. The effect itself stays in owned.
    Effect* effect(const std::vector<PassSpec>& specs) {
        RefVector<Pass> passes;
        for (const PassSpec& spec : specs) {
            auto* p = new Pass(spec.program);
            p->setStage(spec.stage);
            const float color[4] = {spec.r, spec.g, spec.b, 1};
            p->setProperty("u_color", TechniqueParameter("u_color", Type::FLOAT4, color, 1));
            // A shadowcast pass alone is not enough to cast: without this define the model is left
            // out of the shadow views.
            if (spec.castsShadow) p->define("ENGINE_CASTING_SHADOW", Value(true));
            passes.pushBack(p);
            p->release();
        }
        auto* technique = new Technique("t", passes);
        auto* e = new Effect();
        RefVector<Technique> techniques;
        techniques.pushBack(technique);
        technique->release();
        e->init(techniques);
        owned.push_back(e);
        return e;
    }

    // A full-view quad drawn with the effect, placed into the scene.
    Model* model(Effect* e, int32_t cullingMask = -1) {
        // The fixture owns the model while the scene gets a bare pointer. Whoever clears models
        // must make sure the scene has let go of them first.
        models.push_back(std::make_unique<Model>());
        Model* m = models.back().get();
        InputAssembler ia;
        ia.setVertexBuffer(quad());
        m->setInputAssembler(ia);
        m->setEffect(e);
        m->setCullingMask(cullingMask);
        scene->addModel(m);
        return m;
    }

    Camera* camera(const std::vector<std::string>& stages = {"opaque"}, int32_t priority = 0) {
        auto* c = new Camera();
        owned.push_back(c);
        c->setStages(stages);
        c->setPriority(priority);
        // All bits are set, so by default the camera sees models of any mask and a test has to
        // narrow it on purpose.
        c->setCullingMask(-1);
        scene->addCamera(c);
        return c;
    }

    // Shadow type 0 casts nothing; the tests pass 1 for a light that gets a shadow view.
    Light* light(int32_t shadowType = 0) {
        auto* l = new Light();
        owned.push_back(l);
        l->setShadowType(shadowType);
        // A small map is enough here, and the value is found again in engine_shadow_info.
        l->setShadowResolution(16);
        scene->addLight(l);
        return l;
    }

    // Draw calls of one frame (the scene's models are put back afterwards).
    uint32_t drawsOfFrame() {
        // The list is copied because rendering empties the scene's own. Putting the models back
        // lets a test draw the same scene again.
        const std::vector<Model*> frameModels = scene->getModels();
        // The count starts afresh, so the result is for this frame alone and includes the draws
        // into shadow maps.
        device->resetDrawCalls();
        renderer->render(scene.get(), 0);
        for (Model* m : frameModels) scene->addModel(m);
        return device->getDrawCalls();
    }

    testsupport::Rgba pixel(int x, int y) {
        // Rendering may end with another framebuffer bound, such as a shadow map's, so the one to
        // be read is bound first.
        testsupport::hostFramebuffer().bind();
        return testsupport::readPixel(x, y);
    }

    const float* uniform(const char* name) {
        // This is the value last given to the device, or null when no uniform of that name was
        // set. The pointer leads into the device's storage, so it has to be read before the next
        // frame changes it.
        const DeviceGraphics::Uniform* u = device->getUniform(hashName(name));
        return u != nullptr ? static_cast<const float*>(u->value) : nullptr;
    }

    ForwardRenderer* renderer = nullptr;
    std::unique_ptr<Scene> scene;
    std::vector<std::unique_ptr<Model>> models;

private:
    VertexBuffer* _quad = nullptr;
};

TEST_F(RendererTest, DefaultCameraClearsToItsColour) {
    // A camera without stages draws no models but still clears, so the pixel shows the default
    // clear colour.
    camera({});
    renderer->render(scene.get(), 0);
    EXPECT_TRUE(near(pixel(kSize / 2, kSize / 2), 49, 77, 123));
}

TEST_F(RendererTest, CamerasDrawByPriorityIntoTheirRects) {
    Camera* red = camera({}, 0);
    red->setColor(1, 0, 0, 1);
    Camera* green = camera({"opaque"}, 1);
    // The rect covers the right half of the view. The quad fills the viewport, so green ends at
    // the middle and the pixel at a quarter of the width stays red.
    green->setRect(0.5f, 0, 0.5f, 1);
    green->setClearFlags(2);
    model(effect({{"color", "opaque", 0, 1, 0}}));

    drawsOfFrame();
    EXPECT_TRUE(near(pixel(kSize / 4, kSize / 2), 255, 0, 0));
    EXPECT_TRUE(near(pixel(3 * kSize / 4, kSize / 2), 0, 255, 0));

    // The red camera last: its colour clear ignores the rect of the other.
    red->setPriority(2);
    drawsOfFrame();
    EXPECT_TRUE(near(pixel(kSize / 4, kSize / 2), 255, 0, 0));
    // This pixel was green in the frame before. It turns red only if the new priority is taken up
    // and the clear covers the whole view, not the rect left by the other camera.
    EXPECT_TRUE(near(pixel(3 * kSize / 4, kSize / 2), 255, 0, 0));
}

TEST_F(RendererTest, ModelsDrawPerStageAndCullingMask) {
    Camera* cam = camera({"opaque"});
    model(effect({{"color", "opaque", 0, 0, 1}}));
    renderer->render(scene.get(), 0);
    EXPECT_TRUE(near(pixel(kSize / 2, kSize / 2), 0, 0, 255));
    // The models are gone after a frame.
    EXPECT_TRUE(scene->getModels().empty());

    struct Case {
        std::vector<std::string> stages;
        // Two masks match when they share a bit: 2 & 6 is 2, so that case draws, while 1 & 2 is 0
        // and that one does not.
        int32_t cameraMask, modelMask;
        uint32_t draws;
    };
    const std::vector<Case> cases = {
        {{"opaque", "opaque"}, -1, -1, 2}, // a stage listed twice runs twice
        {{"never-registered"}, -1, -1, 0}, // silently nothing
        {{"transparent"}, -1, -1, 0},      // no pass of that stage
        {{"opaque"}, 1, 2, 0},             // masks share no bit
        {{"opaque"}, 2, 6, 1},
        {{"opaque"}, 1, -1, 1}, // -1 reaches every view
        {{"opaque"}, -1, 4, 1},
    };
    for (const Case& c : cases) {
        // The scene lets go of its pointers before the next line destroys the models.
        scene->removeModels();
        models.clear();
        cam->setStages(c.stages);
        cam->setCullingMask(c.cameraMask);
        model(effect({{}}), c.modelMask);
        Capture capture;
        EXPECT_EQ(drawsOfFrame(), c.draws) << c.stages[0] << " " << c.cameraMask << " " << c.modelMask;
        // A stage without a callback or without items is no error, so nothing may be logged.
        EXPECT_EQ(capture.out(), "");
    }

    // Two passes of one stage both draw, in order.
    scene->removeModels();
    cam->setStages({"opaque"});
    model(effect({{"color", "opaque", 1, 0, 0}, {"color", "opaque", 0, 1, 0}}));
    EXPECT_EQ(drawsOfFrame(), 2u);
    // Both passes cover the whole view, so green on top shows that the second pass was drawn after
    // the first.
    EXPECT_TRUE(near(pixel(kSize / 2, kSize / 2), 0, 255, 0));
}

TEST_F(RendererTest, FirstCallbackOfAStageWins) {
    int calls = 0;
    // The forward renderer has registered this stage in init already, so this callback is ignored
    // and its increment must not show.
    renderer->registerStage("opaque", [&calls](const View&, std::vector<BaseRenderer::StageItem>&) { ++calls; });
    renderer->registerStage("mine", [&calls](const View&, std::vector<BaseRenderer::StageItem>& items) {
        // The factor of ten keeps the two callbacks apart: 10 means this one ran once with one
        // item, while 11 would mean the one above had run too.
        calls += static_cast<int>(items.size()) * 10;
    });
    camera({"opaque", "mine"});
    model(effect({{"color", "opaque"}, {"color", "mine"}}));
    // The opaque pass is still drawn by the renderer's own callback. The other stage's callback
    // counts its items and draws nothing.
    EXPECT_EQ(drawsOfFrame(), 1u);
    EXPECT_EQ(calls, 10);
}

TEST_F(RendererTest, PassesWithoutProgramOrGeometryAreSkipped) {
    camera({"opaque"});
    // A pass whose program is unknown is passed over by itself; the next pass of the same model
    // still draws.
    model(effect({{"no-such-program"}, {"color", "opaque", 0, 1, 0}}));
    Model* empty = model(effect({{}}));
    empty->getInputAssembler().clear();
    Capture capture;
    EXPECT_EQ(drawsOfFrame(), 1u);
    EXPECT_EQ(capture.out(), "");
}

TEST_F(RendererTest, DrawItemPoolDoublesAndReusesItsObjects) {
    camera({"opaque"});
    Effect* e = effect({{}});
    // One model more than the pool holds at the start forces it to grow during the frame.
    for (int i = 0; i < 101; ++i) model(e);
    EXPECT_EQ(renderer->getDrawItemCapacity(), 100u);
    EXPECT_EQ(drawsOfFrame(), 101u);
    // Growing doubles the pool from 100 to 200 and does not stop at the 101 needed. Items handed
    // out before that must survive, as all 101 are drawn.
    EXPECT_EQ(renderer->getDrawItemCapacity(), 200u);
    EXPECT_EQ(renderer->getDrawItemCount(), 101u);
}

TEST_F(RendererTest, SingularWorldMatrixGivesItsTransposeAsInverseTranspose) {
    camera({"opaque"});
    Model* m = model(effect({{}}));
    // The second group of four is twice the first and the third is all zero, so the matrix has no
    // inverse.
    Mat4 singular(1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 0, 0, 5, 6, 7, 8);
    m->setWorldMatrix(singular);
    drawsOfFrame();
    const float* worldIT = uniform("engine_matWorldIT");
    const float* world = uniform("engine_matWorld");
    ASSERT_NE(worldIT, nullptr);
    ASSERT_NE(world, nullptr);
    // With no inverse to use, the plain transpose is sent. For r = 0 and c = 1, element 4 of the
    // uniform must equal element 1 of the matrix.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(worldIT[c * 4 + r], singular.m[r * 4 + c]);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(world[i], singular.m[i]);
}

TEST_F(RendererTest, ScriptEffectDrawsThroughItsStages) {
    camera({"opaque"});
    light(1);
    RefVector<Technique> techniques;
    {
        // The script values made while converting need an open handle scope. The techniques are
        // native objects and outlive it.
        se::AutoHandleScope scope;
        ASSERT_TRUE(seval_to_EffectAsset(eval(R"(([{_name: 'main', _passes: [
            {_programName: 'color', _stage: 'shadowcast', _defines: {ENGINE_CASTING_SHADOW: true}},
            {_programName: 'color', _stage: 'opaque', _blend: true, _blendSrc: 1, _blendDst: 0,
             _properties: {u_color: {name: 'u_color', type: 16, value: new Float32Array([0, 1, 0, 1])}}}
        ]}]))"),
                                         &techniques));
    }
    auto* e = new Effect();
    owned.push_back(e);
    e->init(techniques);
    model(e);
    // One draw into the shadow map, one for the camera.
    EXPECT_EQ(drawsOfFrame(), 2u);
    EXPECT_TRUE(near(pixel(kSize / 2, kSize / 2), 0, 255, 0));
}

class TextureUnitTest : public RendererTest, public testsupport::GLRecorder {};

TEST_F(TextureUnitTest, UnitsRestartForEveryPass) {
    camera({"opaque"});
    Effect* e = effect({{"three"}, {"three"}});
    // Each pass gets three textures of its own. Shared ones would already be bound in the second
    // pass and their calls would be left out.
    for (Pass* p : e->getPasses()) {
        p->setProperty("t0", TechniqueParameter("t0", Type::TEXTURE_2D, texture()));
        p->setProperty("t1", TechniqueParameter("t1", Type::TEXTURE_2D, texture()));
        p->setProperty("t2", TechniqueParameter("t2", Type::TEXTURE_2D, texture()));
    }
    model(e);
    engine::gl::setMode(engine::gl::Mode::Record);
    record();
    drawsOfFrame();
    std::vector<std::string> units;
    for (const std::string& call : recorded()) {
        // Finding the name at position 0 is a prefix test, so other calls that merely contain it
        // do not count.
        if (call.rfind("glActiveTexture(", 0) == 0) units.push_back(call);
    }
    engine::gl::setMode(engine::gl::Mode::Off);
    // 33984 is GL_TEXTURE0: units 0, 1 and 2, and again for the second pass
    // (bindings the device already holds are not sent again).
    ASSERT_GE(units.size(), 3u);
    EXPECT_EQ(units[0], "glActiveTexture(33984)");
    EXPECT_EQ(units[1], "glActiveTexture(33985)");
    EXPECT_EQ(units[2], "glActiveTexture(33986)");
    // Numbers of equal length compare as text in the same order as by value. A counter running on
    // into the second pass would reach 33989 and fail here.
    for (const std::string& u : units) EXPECT_LE(u, "glActiveTexture(33986)");
}

class ProgramLinkTest : public RendererTest, public testsupport::GLRecorder {
protected:
    // The program, compiler and draw calls of one frame, in order.
    std::vector<std::string> frameCalls() {
        engine::gl::setMode(engine::gl::Mode::Record);
        record();
        drawsOfFrame();
        std::vector<std::string> calls;
        for (const std::string& call : recorded()) {
            for (const char* name : {"glLinkProgram(", "glReleaseShaderCompiler(", "glDrawArrays("}) {
                // Arguments are cut off because program ids vary and only the order of the calls
                // matters.
                if (call.rfind(name, 0) == 0) calls.push_back(call.substr(0, call.find('(')));
            }
        }
        engine::gl::setMode(engine::gl::Mode::Off);
        return calls;
    }
};

TEST_F(ProgramLinkTest, ProgramsOfAFrameAreLinkedBeforeItsFirstDrawAndTheCompilerGoesOnce) {
    camera({"opaque"});
    model(effect({{"color", "opaque", 1, 0, 0}}));
    model(effect({{"lights"}}));
    // Geometry without vertices draws nothing, so its program is not built.
    Model* empty = model(effect({{"three"}}));
    // The accessor gives the model's own assembler, so clearing it here takes the geometry from
    // the model.
    empty->getInputAssembler().clear();

    // Linking everything ahead of the first draw lets the compiler be released once per frame.
    // Linking at each draw would mix the calls and show up in this order.
    EXPECT_EQ(frameCalls(), (std::vector<std::string>{"glLinkProgram", "glLinkProgram", "glReleaseShaderCompiler",
                                                      "glDrawArrays", "glDrawArrays"}));
    // Three programs are referred to, but the one without geometry is not built.
    EXPECT_EQ(renderer->getProgramLib()->getProgramCount(), 2u);
    // The lights model was added last and there are no lights, so its blue covers the red quad.
    EXPECT_TRUE(near(pixel(kSize / 2, kSize / 2), 0, 0, 255));

    // Nothing new to build: the compiler is left alone.
    EXPECT_EQ(frameCalls(), (std::vector<std::string>{"glDrawArrays", "glDrawArrays"}));

    // A program first drawn later takes the compiler again.
    model(effect({{"three"}}));
    // The earlier models are still in the scene, so three draws follow, yet just the new program
    // is linked.
    EXPECT_EQ(frameCalls(), (std::vector<std::string>{"glLinkProgram", "glReleaseShaderCompiler", "glDrawArrays",
                                                      "glDrawArrays", "glDrawArrays"}));
    // The new model uses the same program that the empty one names, and it is built now because
    // there is something to draw.
    EXPECT_EQ(renderer->getProgramLib()->getProgramCount(), 3u);
}

TEST_F(RendererTest, PropertiesWithoutValues) {
    const TechniqueParameter unknown("x", Type::UNKNOWN);
    TechniqueParameter noTexture("tex", Type::TEXTURE_2D);
    noTexture.setTexture(nullptr);
    {
        Capture capture;
        renderer->setProperty(unknown);
        renderer->setProperty(noTexture);
        // The two failures read differently: a property of unknown type has nothing to report but
        // that, while the texture property is named.
        EXPECT_EQ(capture.out(), "W/renderer (209): Failed to set technique property, type unknown\n"
                                 "W/renderer (225): Failed to set technique property tex, value not found\n");
    }

    // With a default texture the empty property takes it.
    Texture2D* fallback = texture();
    // The same empty property is given to a second renderer, so the default texture is the one
    // thing that differs.
    ForwardRenderer withDefault;
    withDefault.init(device, {}, fallback, kSize, kSize);
    Capture capture;
    withDefault.setProperty(noTexture);
    EXPECT_EQ(capture.out(), "");

    // Integer types through the integer setter, the rest as floats.
    const int32_t ints[2] = {3, 4};
    renderer->setProperty(TechniqueParameter("i2", Type::INT2, ints, 1));
    const DeviceGraphics::Uniform* i2 = device->getUniform(hashName("i2"));
    ASSERT_NE(i2, nullptr);
    EXPECT_EQ(i2->elementType, DeviceGraphics::UniformElementType::INT);
    // The second component is checked to show that the whole array arrived and not just its first
    // number.
    EXPECT_EQ(static_cast<const int32_t*>(i2->value)[1], 4);
    const float floats[3] = {1, 2, 3};
    renderer->setProperty(TechniqueParameter("c3", Type::COLOR3, floats, 1));
    EXPECT_EQ(device->getUniform(hashName("c3"))->elementType, DeviceGraphics::UniformElementType::FLOAT);
}

TEST_F(RendererTest, TextureUnitsPastTheDeviceLimitAreStillHandedOut) {
    const int32_t maxUnits = device->getMaxTextureUnits();
    // This uses up units 0 to maxUnits - 1, so the next one asked for is the first past the limit.
    for (int32_t i = 0; i < maxUnits; ++i) renderer->allocTextureUnit();
    Capture capture;
    // The index is returned all the same; the limit leads to a warning and not to a refusal.
    EXPECT_EQ(renderer->allocTextureUnit(), maxUnits);
    EXPECT_EQ(capture.out(), "W/renderer (376): Trying to use " + std::to_string(maxUnits) +
                                 " texture uints while this GPU only supports " + std::to_string(maxUnits) + "\n");
}

TEST(RecyclePoolTest, GrowsByDoublingAndKeepsOldContents) {
    int made = 0;
    // Starting from size 0 tests the edge where doubling alone would stay at 0. The capacity goes
    // 0, 1, 2, 4 over the three adds.
    RecyclePool<int> pool([&made] { return new int(made++); }, 0);
    int* first = pool.add();
    EXPECT_EQ(pool.getCapacity(), 1u);
    *first = 42;
    pool.add();
    pool.add();
    EXPECT_EQ(pool.getCapacity(), 4u);
    // Objects are made when the pool grows, not when they are handed out: three adds, but four
    // made. Old ones are kept, or the count would be higher.
    EXPECT_EQ(made, 4);
    {
        Capture capture;
        // Index 3 lies within the capacity of 4 but past the three items in use, and the length is
        // what counts.
        EXPECT_EQ(pool.getData(3), nullptr);
        EXPECT_EQ(capture.out(), "W/renderer (66): Failed to get data 3, index not found.\n");
    }
    pool.reset();
    EXPECT_EQ(pool.getLength(), 0u);
    // Resetting sets the length back and keeps the objects, so the first add returns the same
    // address.
    EXPECT_EQ(pool.add(), first);
    // The old contents are still there. Whoever takes an object from the pool has to overwrite
    // each field it relies on.
    EXPECT_EQ(*pool.getData(0), 42);
}

TEST_F(RendererTest, TimeAdvancesOnlyInFullRenders) {
    Camera* cam = camera({});
    renderer->render(scene.get(), 0.5f);
    renderer->render(scene.get(), 0.5f);
    // Drawing a single camera leaves the clock alone, so the values below still belong to the
    // second full render.
    renderer->renderCamera(cam, scene.get());
    const float* time = uniform("engine_time");
    ASSERT_NE(time, nullptr);
    // The first value is the sum of both steps, 0.5 + 0.5, the second is the last step, and the
    // third is 2 after two full renders.
    EXPECT_FLOAT_EQ(time[0], 1.0f);
    EXPECT_FLOAT_EQ(time[1], 0.5f);
    EXPECT_FLOAT_EQ(time[2], 2.0f);
    EXPECT_FLOAT_EQ(time[3], 0.0f);
}

TEST_F(RendererTest, LightCountReachesTheShaderClampedToFour) {
    camera({"opaque"});
    Effect* e = effect({{"lights"}});
    struct Case {
        int lights;
        testsupport::Rgba expected;
    };
    int added = 0;
    // The shader shows the count in quarters: one light gives 0.25 * 255, about 64 and within the
    // tolerance of 66. Five are clamped to four and give full red.
    for (const Case& c : {Case{0, {0, 0, 255, 255}}, Case{1, {66, 0, 0, 255}}, Case{5, {255, 0, 0, 255}}}) {
        // Lights stay in the scene between cases, so just the missing ones are added: none, then
        // one, then four more.
        for (; added < c.lights; ++added) light();
        model(e);
        drawsOfFrame();
        EXPECT_TRUE(near(pixel(kSize / 2, kSize / 2), c.expected.r, c.expected.g, c.expected.b)) << c.lights;
    }
    EXPECT_EQ(renderer->getDefines().at("ENGINE_NUM_LIGHTS").asInt(), 4);
    // The count is clamped but the per-light defines are not: the fifth light, index 4, still has
    // its type.
    EXPECT_EQ(renderer->getDefines().at("ENGINE_LIGHT_4_TYPE").asInt(), 0);
    // The key has two digits per light, its type and its shadow type, then the number of lights
    // and of sampled shadow lights. Five lights give ten zeros, then 5 and 0, so it holds the
    // unclamped count.
    EXPECT_EQ(renderer->getDefinesKey(), "000000000050");

    // A frame without lights keeps the defines and their hash.
    const uint64_t hash = renderer->getDefinesHash();
    // The loop runs over a copy because removing a light changes the list being walked.
    for (Light* l : std::vector<Light*>(scene->getLights().begin(), scene->getLights().end())) scene->removeLight(l);
    drawsOfFrame();
    EXPECT_EQ(renderer->getDefinesHash(), hash);
    EXPECT_EQ(renderer->getDefines().at("ENGINE_NUM_LIGHTS").asInt(), 4);
}

TEST_F(RendererTest, ShadowCastersComeFirstAndOnlyTwoAreSampled) {
    camera({"opaque"});
    Light* a = light(1);
    Light* b = light(0);
    Light* c = light(1);
    // Both models have a shadowcast pass, but just the first has the casting define.
    model(effect({{"color", "shadowcast", 1, 0, 0, true}, {"color", "opaque"}}));
    model(effect({{"color", "shadowcast"}, {"color", "opaque"}}));

    // Two shadow views draw the casting item once each; the camera draws both.
    EXPECT_EQ(drawsOfFrame(), 2u + 2u);
    const RefVector<Light>& lights = renderer->getLights();
    ASSERT_EQ(lights.size(), 3u);
    // Casting lights are moved ahead of the others, with the later one first. The list of shadow
    // lights below keeps the order in which they were added.
    EXPECT_EQ(lights[0], c);
    EXPECT_EQ(lights[1], a);
    EXPECT_EQ(lights[2], b);
    const RefVector<Light>& shadowLights = renderer->getShadowLights();
    ASSERT_EQ(shadowLights.size(), 2u);
    EXPECT_EQ(shadowLights[0], a);
    EXPECT_EQ(shadowLights[1], c);
    // Read by parts: two casting lights of type 0 and shadow type 1, one light without a shadow,
    // then three lights of which two are sampled.
    EXPECT_EQ(renderer->getDefinesKey(), "01"
                                         "01"
                                         "00"
                                         "3"
                                         "2");
    EXPECT_EQ(renderer->getDefines().at("ENGINE_NUM_SHADOW_LIGHTS").asInt(), 2);

    // A third caster gets its own shadow view but is not sampled.
    light(1);
    // Three shadow views each draw the one caster, and the camera draws both models.
    EXPECT_EQ(drawsOfFrame(), 3u + 2u);
    EXPECT_EQ(renderer->getShadowLights().size(), 2u);
    EXPECT_EQ(renderer->getDefines().at("ENGINE_NUM_SHADOW_LIGHTS").asInt(), 2);
    const float* info = uniform("engine_shadow_info");
    ASSERT_NE(info, nullptr);
    // The third component is the shadow map resolution that light() sets.
    EXPECT_EQ(info[2], 16.0f);
}

TEST_F(RendererTest, TransparentItemsWithMorePassesDrawFirst) {
    camera({"transparent"});
    // Inserted one-pass first; the two-pass item still draws first, so the
    // one-pass colour ends on top.
    model(effect({{"color", "transparent", 0, 0, 1}}));
    model(effect({{"color", "transparent", 1, 0, 0}, {"color", "transparent", 0, 1, 0}}));
    EXPECT_EQ(drawsOfFrame(), 3u);
    // Neither model has a node, so both are equally far away and the number of passes decides the
    // order.
    EXPECT_TRUE(near(pixel(kSize / 2, kSize / 2), 0, 0, 255));
}

// Node proxies over a script unit of nodes, placed by their trs records.
class PlacedTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        ASSERT_TRUE(evalOk(flowtest::nodeUnitScript(), "node-unit.js"));
        // Each call of node() takes a new slot in this unit of 8 and none is given back within a
        // test. TransparentItemsDrawFarthestFirst uses all eight.
        ASSERT_TRUE(evalOk("var unit = makeUnit(8);"));
        pool = std::make_unique<NodeMemPool>();
        flowtest::attachUnitArrays(*pool, 0, [this](const char* name) {
            // The script value is stored so that the array object handed to the pool stays
            // referenced for as long as the pool uses it.
            arrays_.push_back(eval(std::string("unit.") + name));
            return arrays_.back().toObject();
        });
    }
    void TearDown() override {
        // The order follows who points at whom: models, cameras and lights use nodes, nodes use
        // the pool, and the pool uses the script arrays. The users go first.
        models.clear();
        scene.reset();
        for (auto it = owned.rbegin(); it != owned.rend(); ++it) (*it)->release();
        // The list is emptied so that the base teardown does not release the same objects a second
        // time.
        owned.clear();
        for (NodeProxy* n : nodes) n->release();
        nodes.clear();
        pool.reset();
        arrays_.clear();
        RendererTest::TearDown();
    }

    // A root node at (x, y, z) turned by the quaternion; its world record
    // holds the same pose.
    NodeProxy* node(float x, float y, float z, Quaternion q = Quaternion(0, 0, 0, 1)) {
        const size_t index = nodes.size();
        std::ostringstream script;
        // A record is ten numbers: position, quaternion and scale, here 1. The node with index 2
        // therefore starts at 20.
        script << "unit.trs.set([" << x << "," << y << "," << z << "," << q.x << "," << q.y << "," << q.z << "," << q.w
               << ",1,1,1], " << index * 10 << ");";
        EXPECT_TRUE(evalOk(script.str()));
        // The first argument is the unit and must be the one attached in SetUp, or the node would
        // read other memory than the script wrote.
        auto* n = new NodeProxy(0, index, "n", "n");
        nodes.push_back(n);
        Mat4 world;
        Mat4::createTranslation(Vec3(x, y, z), &world);
        world.rotate(q);
        // No node system runs here to work out world matrices, so the test stores one itself.
        // Translating before rotating turns the node in place and leaves its position as given.
        n->setWorldMatrix(world);
        return n;
    }

    std::unique_ptr<NodeMemPool> pool;
    std::vector<NodeProxy*> nodes;

private:
    std::vector<se::Value> arrays_;
};

TEST_F(PlacedTest, LightDirectionFollowsItsNode) {
    Light* l = light();
    const float s = std::sqrt(0.5f);
    // With s as the root of one half, the quaternion is a quarter turn about y. It takes a light
    // facing down negative z to negative x, hence the expected (-1, 0, 0).
    l->setNode(node(1, 2, 3, Quaternion(0, s, 0, s)));
    // The uniforms are worked out from the node here, so they must not be read before this call.
    l->update(device);
    EXPECT_NEAR(l->getDirectionUniform().x, -1.0f, 1e-5f);
    EXPECT_NEAR(l->getDirectionUniform().y, 0.0f, 1e-5f);
    EXPECT_NEAR(l->getDirectionUniform().z, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(l->getPositionUniform().x, 1.0f);
    EXPECT_FLOAT_EQ(l->getPositionUniform().z, 3.0f);
}

TEST_F(PlacedTest, CameraSeesFromItsNode) {
    Camera* cam = camera({});
    cam->setNode(node(0, 0, 10));
    Vec3 screen;
    // The camera stands at z = 10 and looks down negative z, so this point lies straight ahead on
    // the near plane. That gives the middle of a 100 by 100 view, at depth 0.
    cam->worldToScreen(screen, Vec3(0, 0, 10 - cam->getNear()), 100, 100);
    EXPECT_NEAR(screen.x, 50.0f, 1e-3f);
    EXPECT_NEAR(screen.y, 50.0f, 1e-3f);
    EXPECT_NEAR(screen.z, 0.0f, 1e-4f);
    View view;
    cam->extractView(view, 100, 100);
    Vec3 position;
    view.getPosition(position);
    EXPECT_NEAR(position.z, 10.0f, 1e-5f);
    // Elements 12 to 14 hold the translation, so the inverse view matrix must carry the camera's
    // own z.
    EXPECT_FLOAT_EQ(view.matViewInv.m[14], 10.0f);
}

TEST_F(PlacedTest, TransparentItemsDrawFarthestFirst) {
    camera({"transparent"});
    struct Item {
        float z; // NAN: no node, so at the origin
        float r, g, b;
    };
    struct Case {
        std::vector<Item> items;
        // The quads all cover the view, so the pixel shows whichever was drawn last, which should
        // be the nearest one.
        testsupport::Rgba last;
    };
    // The camera has no node and looks down negative z from the origin. The last case shows that
    // depth along the view counts, not plain distance: z = 5 is behind the camera and ranks nearer
    // than z = -2, so red ends on top.
    const std::vector<Case> cases = {
        {{{-2, 0, 1, 0}, {-10, 1, 0, 0}}, {0, 255, 0, 255}},
        {{{-10, 1, 0, 0}, {-2, 0, 1, 0}}, {0, 255, 0, 255}},
        {{{NAN, 0, 0, 1}, {-2, 0, 1, 0}, {-10, 1, 0, 0}}, {0, 0, 255, 255}},
        {{{-2, 0, 1, 0}, {5, 1, 0, 0}}, {255, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        for (const Item& item : c.items) {
            Model* m = model(effect({{"color", "transparent", item.r, item.g, item.b}}));
            // NAN does not compare equal even to itself, so the mark has to be tested with isnan.
            if (!std::isnan(item.z)) m->setNode(node(0, 0, item.z));
        }
        // Rendering directly leaves the scene without models, so they can be destroyed below
        // without the scene keeping pointers to them.
        renderer->render(scene.get(), 0);
        EXPECT_TRUE(near(pixel(kSize / 2, kSize / 2), c.last.r, c.last.g, c.last.b)) << c.items.size();
        models.clear();
    }
}

} // namespace
