// Views, cameras, lights, the scene, models and input assemblers as tables.
#include "CoreTestSupport.h"

#include "engine/renderer/core/Camera.h"
#include "engine/renderer/core/InputAssembler.h"
#include "engine/renderer/core/Light.h"
#include "engine/renderer/core/Model.h"
#include "engine/renderer/core/Scene.h"
#include "engine/renderer/core/View.h"
#include "engine/renderer/gfx/FrameBuffer.h"
#include "engine/renderer/gfx/IndexBuffer.h"
#include "engine/renderer/gfx/VertexBuffer.h"
#include "engine/renderer/gfx/VertexFormat.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace engine;
using namespace engine::renderer;
using coretest::CoreTest;

namespace {

// Reads back what cameras and lights write into a View, and checks how scenes, models and input
// assemblers keep their entries and references. Camera and light tests set a few properties, call
// extractView and compare the rectangle, masks and matrices; some send a point through the
// projection to see where it lands. Objects made with new pass through own, which keeps the
// creator's reference, so a count of 1 means that nobody else holds the object and each further
// holder adds one.
constexpr float kEps = 1e-4f;

// The tolerance is absolute, so callers comparing pixels or far plane distances pass a wider one
// than the default.
void expectVec3(const Vec3& v, float x, float y, float z, float eps = kEps) {
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

// Where a view-space point lands in clip space under a projection.
Vec3 project(const Mat4& proj, float x, float y, float z) {
    // The callers pass orthographic matrices, where w stays 1, so x and y compare directly with
    // the clip edges at -1 and 1.
    Vec3 out;
    out.transformMat4(Vec3(x, y, z), proj);
    return out;
}

class SceneTest : public CoreTest {
protected:
    // Adds no reference: a camera that has just gone through here still counts 1. Returning the
    // pointer with its own type lets a creation be wrapped in place.
    template <typename T>
    T* own(T* object) {
        owned.push_back(object);
        return object;
    }
    // Two floats per vertex, 8 bytes: 120 vertices make 240 floats and a size of 960 bytes.
    VertexBuffer* vertexBuffer(uint32_t vertices) {
        auto* format = new VertexFormat({{"a_position", 2, GL_FLOAT}});
        std::vector<float> data(vertices * 2, 0.0f);
        auto* vb = own(new VertexBuffer());
        vb->init(device, format, GL_STATIC_DRAW, data.data(), static_cast<uint32_t>(data.size() * 4), vertices);
        // Gives up the reference that came with new, so it has to come after init has handed the
        // format to the buffer.
        format->release();
        return vb;
    }
    // Indices are 16 bits wide, so the byte size is twice the count: 300 indices take 600 bytes.
    // They are all 0, which is in range for any buffer with at least one vertex.
    IndexBuffer* indexBuffer(uint32_t indices) {
        std::vector<uint16_t> data(indices, 0);
        auto* ib = own(new IndexBuffer());
        ib->init(device, GL_UNSIGNED_SHORT, GL_STATIC_DRAW, data.data(), indices * 2, indices);
        return ib;
    }
};

TEST_F(SceneTest, NewCameraFillsAViewOfTheWholeTarget) {
    Camera camera;
    View view;
    camera.extractView(view, 960, 640);
    EXPECT_FLOAT_EQ(view.rect.x, 0);
    EXPECT_FLOAT_EQ(view.rect.y, 0);
    EXPECT_FLOAT_EQ(view.rect.w, 960);
    EXPECT_FLOAT_EQ(view.rect.h, 640);
    EXPECT_EQ(view.color, Color4F(0.2f, 0.3f, 0.47f, 1.0f));
    EXPECT_EQ(view.depth, 1);
    EXPECT_EQ(view.stencil, 1);
    EXPECT_EQ(view.clearFlags, 3);
    EXPECT_EQ(view.cullingMask, 1);
    // Without a node: the identity pose.
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(view.matView.m[i], Mat4::IDENTITY.m[i]);
    Vec3 forward;
    // Forward is +z although the camera looks down -z; the conversion test below finds its near
    // plane at z = -near.
    view.getForward(forward);
    expectVec3(forward, 0, 0, 1);
    EXPECT_EQ(view.shadowLight, nullptr);
}

TEST_F(SceneTest, ViewRectAndAspectFollowTheTargetOrItsFrameBuffer) {
    Camera camera;
    // The rectangle is given in fractions of the target: 0.5 of 1000 puts x at 500 and leaves a
    // width of 500.
    camera.setRect(0.5f, 0, 0.5f, 1);
    View view;
    camera.extractView(view, 1000, 500);
    EXPECT_FLOAT_EQ(view.rect.x, 500);
    EXPECT_FLOAT_EQ(view.rect.w, 500);
    EXPECT_FLOAT_EQ(view.rect.h, 500);
    // Aspect 2 of the whole target: x is half as steep as y.
    EXPECT_NEAR(view.matProj.m[5] / view.matProj.m[0], 2.0f, kEps);

    auto* fb = own(new FrameBuffer());
    fb->init(device, 256, 128);
    camera.setFrameBuffer(fb);
    // Setting the same frame buffer again must not count twice. The expected 2 is the creator's
    // reference plus one, so neither this call nor the extracted view may add another.
    camera.setFrameBuffer(fb);
    camera.setRect(0, 0, 1, 1);
    // With a frame buffer set, its 256 by 128 size decides the rectangle and the 1000 by 500
    // passed here does not.
    camera.extractView(view, 1000, 500);
    EXPECT_FLOAT_EQ(view.rect.w, 256);
    EXPECT_FLOAT_EQ(view.rect.h, 128);
    EXPECT_EQ(view.frameBuffer, fb);
    EXPECT_EQ(fb->getReferenceCount(), 2u);
}

TEST_F(SceneTest, ClearDepthIsTruncatedAndSaturates) {
    struct Case {
        float depth;
        int32_t expected;
    };
    // Truncation goes towards zero, so -1.7 gives -1 where rounding down would give -2. Converting
    // an infinity or NaN straight to an integer is undefined in C++, so these inputs need a
    // defined result: the int32 limits and 0.
    const float inf = std::numeric_limits<float>::infinity();
    for (const Case& c : {Case{0.5f, 0}, Case{1.0f, 1}, Case{-1.7f, -1}, Case{inf, 2147483647},
                          Case{-inf, -2147483647 - 1}, Case{std::nanf(""), 0}}) {
        Camera camera;
        camera.setDepth(c.depth);
        View view;
        camera.extractView(view, 10, 10);
        EXPECT_EQ(view.depth, c.expected) << c.depth;
    }
}

TEST_F(SceneTest, OrthographicCameraSpansAspectTimesHeight) {
    Camera camera;
    camera.setType(1);
    View view;
    camera.extractView(view, 15, 10);
    // The half height is 10 and the aspect 15 / 10 = 1.5, so the half width is 15 and the point
    // (15, 10) lands on the corner (1, 1). Orthographic depth does not vary with x or y, so the
    // expected z is taken from a point on the axis.
    expectVec3(project(view.matProj, 15, 10, -1), 1, 1, project(view.matProj, 0, 0, -1).z);
    expectVec3(project(view.matProj, -15, -10, -1), -1, -1, project(view.matProj, 0, 0, -1).z);
    // The low 8 bits of the type: 256 is perspective again.
    camera.setType(256);
    EXPECT_EQ(camera.getType(), 0);
}

TEST_F(SceneTest, ZeroFovKeepsTheLastProjection) {
    Camera camera;
    View view;
    camera.extractView(view, 10, 10);
    const Mat4 before = view.matProj;
    // Target size and view stay the same, so the field of view is the only change. A perspective
    // scale is 1 / tan(fov / 2), which has no finite value at 0.
    camera.setFov(0);
    camera.extractView(view, 10, 10);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(view.matProj.m[i], before.m[i]);
}

TEST_F(SceneTest, ScreenAndWorldConversions) {
    Camera camera;
    camera.setRect(0.5f, 0, 0.5f, 1);
    Vec3 screen;
    // The near plane centre lands on the viewport centre at depth 0.
    camera.worldToScreen(screen, Vec3(0, 0, -camera.getNear()), 1000, 500);
    // The viewport starts at 500 and is 500 wide, so its centre is 500 + 250 = 750.
    expectVec3(screen, 750, 250, 0, 1e-3f);

    Vec3 world;
    camera.screenToWorld(world, Vec3(750, 250, 0), 1000, 500);
    // On the line to the far plane centre at lerp factor near/far.
    const float t = camera.getNear() / camera.getFar();
    // far * (near / far) is near again, so this undoes the conversion above.
    expectVec3(world, 0, 0, -camera.getFar() * t, 1e-3f);

    // Depth 1 reaches the far plane, where small float errors in depth turn into large distances,
    // hence the tolerance of a whole unit.
    camera.screenToWorld(world, Vec3(750, 250, 1), 1000, 500);
    expectVec3(world, 0, 0, -camera.getFar(), 1.0f);

    camera.setType(1);
    // The right top corner of the viewport: aspect 2 of the whole target.
    camera.screenToWorld(world, Vec3(1000, 500, 0.5f), 1000, 500);
    // Half height 10 times aspect 1000 / 500 gives 20; the square viewport's own aspect would give
    // 10. Screen y grows upwards, as 500 maps to +10.
    EXPECT_NEAR(world.x, 20.0f, 1e-3f);
    EXPECT_NEAR(world.y, 10.0f, 1e-3f);
}

TEST_F(SceneTest, LightUniformsFollowTheSetters) {
    Light light;
    expectVec3(light.getColorUniform(), 1, 1, 1);
    // The uniform is the cosine of half the angle: cos(30 degrees) = 0.866 for the default 60
    // degrees, and cos(45 degrees) = 0.707 for the right angle set next.
    EXPECT_NEAR(light.getSpotAngleUniform(), 0.8660254f, 1e-6f);
    light.setSpotAngle(1.5707964f);
    EXPECT_NEAR(light.getSpotAngleUniform(), 0.7071068f, 1e-6f);
    light.setColor(1, 0.5f, 0);
    light.setIntensity(2);
    // Colour times intensity, (1, 0.5, 0) * 2, already current before update has been called.
    expectVec3(light.getColorUniform(), 2, 1, 0);

    // Without a node: the identity pose, shining down -z.
    light.update(device);
    expectVec3(light.getDirectionUniform(), 0, 0, -1);
    expectVec3(light.getPositionUniform(), 0, 0, 0);
}

TEST_F(SceneTest, ShadowDepthsByType) {
    struct Case {
        int32_t type;
        float min, max;
    };
    // Type 0 ignores both setters and reports 1 and 1; the other three types return the stored 3
    // and 7.
    for (const Case& c : {Case{0, 1, 1}, Case{1, 3, 7}, Case{2, 3, 7}, Case{3, 3, 7}}) {
        Light light;
        light.setType(c.type);
        light.setShadowMinDepth(3);
        light.setShadowMaxDepth(7);
        EXPECT_EQ(light.getShadowMinDepth(), c.min) << c.type;
        EXPECT_EQ(light.getShadowMaxDepth(), c.max) << c.type;
    }
}

TEST_F(SceneTest, ShadowViewsByLightType) {
    Light light;
    light.setShadowType(1);
    light.setShadowResolution(16);
    // The shadow map comes from update, so shadow type and resolution have to be set before it,
    // and extractView comes after it.
    light.update(device);
    ASSERT_NE(light.getShadowMap(), nullptr);
    View view;
    light.extractView(view, {"shadowcast"});
    EXPECT_EQ(view.shadowLight, &light);
    EXPECT_FLOAT_EQ(view.rect.w, 16);
    EXPECT_EQ(view.cullingMask, -1);
    EXPECT_EQ(view.frameBuffer, light.getShadowFrameBuffer());
    // One stage name gives one stage. In the projection check that follows, 25 is the half extent,
    // since that coordinate lands on the clip edge 1.
    ASSERT_EQ(view.stages.size(), 1u);
    // Directional: an orthographic box of the frustum size.
    expectVec3(project(view.matProj, 25, 25, -1), 1, 1, project(view.matProj, 0, 0, -1).z);

    // The shadow frame buffer is complete on this GL.
    device->setFrameBuffer(light.getShadowFrameBuffer());
    // The GL call inspects whichever frame buffer is bound, so the shadow one is set on the device
    // first and unset afterwards.
    EXPECT_EQ(gl::CheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    device->setFrameBuffer(nullptr);

    // Spot: a 60 degree perspective frustum of aspect 1.
    light.setType(2);
    light.extractView(view, {"shadowcast"});
    // m[5] is 1 / tan(30 degrees), about 1.732, from half of the 60 degrees.
    EXPECT_NEAR(view.matProj.m[5], 1.0f / std::tan(0.5235988f), 1e-4f);
    EXPECT_NEAR(view.matProj.m[0], view.matProj.m[5], 1e-6f);

    // Other types keep the matrices; an unknown one says so.
    const Mat4 before = view.matProj;
    light.setType(7);
    // Starts here so that the captured output holds only what the next extractView prints.
    coretest::Capture capture;
    light.extractView(view, {"shadowcast"});
    EXPECT_EQ(capture.out(), "W/renderer (167): Shadow of this light type is not supported\n");
    EXPECT_EQ(view.matProj.m[5], before.m[5]);

    // A fresh map on every update; none once shadows are off.
    Texture2D* first = light.getShadowMap();
    // The extra reference keeps the old map alive past update. A count of 1 afterwards is this
    // test's own, which proves that the light let go of its map.
    first->retain();
    light.update(device);
    EXPECT_NE(light.getShadowMap(), nullptr);
    EXPECT_EQ(first->getReferenceCount(), 1u);
    first->release();
    light.setShadowType(0);
    light.update(device);
    EXPECT_EQ(light.getShadowMap(), nullptr);
}

TEST_F(SceneTest, SceneEntriesHoldOneReferenceEach) {
    Scene scene;
    auto* a = own(new Camera());
    auto* b = own(new Camera());
    auto* c = own(new Camera());
    scene.addCamera(a);
    scene.addCamera(a);
    // Adding twice makes two entries, and one removal takes out one of them. What remains is the
    // creator's reference plus one entry, 2 in all. Removing b, which was never added, must not
    // release it.
    scene.removeCamera(a);
    EXPECT_EQ(scene.getCameraCount(), 1u);
    EXPECT_EQ(a->getReferenceCount(), 2u);
    scene.removeCamera(b);
    EXPECT_EQ(b->getReferenceCount(), 1u);
    EXPECT_EQ(scene.getCamera(1), nullptr);

    a->setPriority(5);
    b->setPriority(-1);
    c->setPriority(2);
    scene.addCamera(b);
    scene.addCamera(c);
    // Priorities sort in ascending order: -1, 2, 5.
    scene.sortCameras();
    EXPECT_EQ(scene.getCamera(0), b);
    EXPECT_EQ(scene.getCamera(1), c);
    EXPECT_EQ(scene.getCamera(2), a);

    scene.setDebugCamera(c);
    scene.setDebugCamera(c);
    // Creator, scene entry and debug camera make 3; setting the same debug camera again adds
    // nothing.
    EXPECT_EQ(c->getReferenceCount(), 3u);

    auto* light = own(new Light());
    scene.addLight(light);
    EXPECT_EQ(scene.getLight(0), light);
    EXPECT_EQ(scene.getLight(1), nullptr);

    // The scene is given addresses into this vector, so it is sized once and must not grow while
    // they are in use.
    std::vector<Model> models(501);
    for (Model& m : models) {
        m.setCullingMask(4);
        scene.addModel(&m);
    }
    EXPECT_EQ(scene.getModels().size(), 501u);
    // Puts the mask of an added model back to -1, unlike Model::reset, which keeps it. Checking
    // the last of the 501 shows that the reset reaches the end of the list.
    scene.reset();
    EXPECT_EQ(models[500].getCullingMask(), -1);
    // models is declared after scene and so destroyed before it; emptying the list first leaves
    // the scene no addresses of dead models.
    scene.removeModels();
    EXPECT_TRUE(scene.getModels().empty());
}

TEST_F(SceneTest, PrimitiveCountAndMerging) {
    VertexBuffer* vb = vertexBuffer(120);
    IndexBuffer* ib = indexBuffer(300);
    IndexBuffer* other = indexBuffer(6);

    InputAssembler ia;
    EXPECT_EQ(ia.getPrimitiveType(), 4);
    EXPECT_EQ(ia.getStart(), 0);
    EXPECT_EQ(ia.getCount(), -1);
    ia.setVertexBuffer(vb);
    ia.setIndexBuffer(ib);
    // The result counts indices or vertices, not triangles. While the count is -1 it comes from
    // the index buffer, or from the vertex buffer if there is none; an explicit count such as 60
    // wins over both.
    EXPECT_EQ(ia.getPrimitiveCount(), 300);
    ia.setIndexBuffer(nullptr);
    EXPECT_EQ(ia.getPrimitiveCount(), 120);
    ia.setCount(60);
    EXPECT_EQ(ia.getPrimitiveCount(), 60);

    struct Case {
        int32_t aCount;
        int32_t bStart;
        IndexBuffer* bIndices;
        bool mergeable;
    };
    // Merging needs the same buffers and ranges that touch: a covers 0 to 5, so b has to start at
    // 6, and 7 leaves a gap. A count of -1 gives a no explicit end for b to continue from.
    for (const Case& c :
         {Case{6, 6, ib, true}, Case{6, 7, ib, false}, Case{6, 6, other, false}, Case{-1, 5, ib, false}}) {
        InputAssembler a, b;
        a.setVertexBuffer(vb);
        a.setIndexBuffer(ib);
        a.setCount(c.aCount);
        b.setVertexBuffer(vb);
        b.setIndexBuffer(c.bIndices);
        b.setStart(c.bStart);
        EXPECT_EQ(a.isMergeable(b), c.mergeable) << c.aCount << " " << c.bStart;
    }
}

TEST_F(SceneTest, InputAssemblerCopiesRetainBeforeReleasing) {
    VertexBuffer* vb = vertexBuffer(3);
    IndexBuffer* ib = indexBuffer(3);
    {
        InputAssembler ia;
        ia.setVertexBuffer(vb);
        ia.setIndexBuffer(ib);
        InputAssembler& self = ia;
        // Self-assignment has to leave the counts at 2, the creator's reference and this
        // assembler's.
        ia = self;
        EXPECT_EQ(vb->getReferenceCount(), 2u);
        EXPECT_EQ(ib->getReferenceCount(), 2u);
        InputAssembler copy(ia);
        EXPECT_EQ(vb->getReferenceCount(), 3u);
        copy.clear();
        EXPECT_EQ(vb->getReferenceCount(), 2u);
        EXPECT_EQ(copy.getCount(), -1);
    }
    // ia released its references at the end of the scope; the cleared copy had none left, so its
    // destructor must not release again.
    EXPECT_EQ(vb->getReferenceCount(), 1u);
    EXPECT_EQ(ib->getReferenceCount(), 1u);
}

TEST_F(SceneTest, ModelResetKeepsMatrixAndMask) {
    Model model;
    EXPECT_EQ(model.getCullingMask(), -1);
    VertexBuffer* vb = vertexBuffer(3);
    InputAssembler ia;
    ia.setVertexBuffer(vb);
    model.setInputAssembler(ia);
    model.setCullingMask(8);
    Mat4 world;
    world.translate(1, 2, 3);
    model.setWorldMatrix(world);
    model.reset();
    EXPECT_EQ(model.getCullingMask(), 8);
    // The matrix is stored by columns, so the x translation is element 12.
    EXPECT_FLOAT_EQ(model.getWorldMatrix().m[12], 1);
    EXPECT_EQ(model.getInputAssembler().getVertexBuffer(), nullptr);
    // The creator and the local ia remain; the model's own copy gave up its reference in reset.
    EXPECT_EQ(vb->getReferenceCount(), 2u);
}

} // namespace
