// The engine slot against armatures the runtime builds and animates: the
// vertices, texture coordinates, indices, matrices and colours it keeps.
#include "engine/dragonbones/runtime/model/DisplayData.h"
#include "engine/dragonbones/runtime/model/DragonBonesData.h"
#include "engine/dragonbones/runtime/tests/support/Fixtures.h"
#include "engine/dragonbones/tests/support/EngineFactory.h"
#include "engine/foundation/AutoreleasePool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dragonBones::Armature;
using dragonBones::EngineSlot;
using dragonBones::EngineTextureAtlasData;
using dragonBones::SlotVertex;

// One image slot, and a slot showing a child armature (moved by its display
// transform) whose own slot shows the same image.
const char* const kSkeleton = R"({"name":"rig","version":"5.5","frameRate":24,"armature":[
 {"name":"main","bone":[{"name":"root"}],
  "slot":[{"name":"pic","parent":"root"},{"name":"kid","parent":"root"}],
  "skin":[{"name":"","slot":[
    {"name":"pic","display":[{"name":"a"}]},
    {"name":"kid","display":[{"type":"armature","name":"child","transform":{"x":50,"y":20}}]}]}],
  "animation":[]},
 {"name":"child","bone":[{"name":"croot"}],
  "slot":[{"name":"cpic","parent":"croot"}],
  "skin":[{"name":"","slot":[{"name":"cpic","display":[{"name":"a"}]}]}],
  "animation":[]}]})";

// The page has the size of the fixture's texture. Region "a" spans x 10 to 40 and y 20 to 60,
// which the tests divide by 128 and 64 to get texture coordinates.
const char* const kAtlas = R"({"name":"rig","imagePath":"rig.png","width":128,"height":64,"SubTexture":[
  {"name":"a","x":10,"y":20,"width":30,"height":40}]})";

// One wanted vertex: its position before the slot's matrix is applied, and its texture coordinates
// as fractions of the whole page.
struct Expected {
    float x, y, u, v;
};

// The count is asserted before any vertex is read, so a slot with too few is not read past its
// end. A failed assertion leaves this helper but not the calling test. The tolerance covers
// positions; texture coordinates are compared as floats.
void expectVertices(const EngineSlot& slot, const std::vector<Expected>& expected, float tolerance = 1e-5f) {
    ASSERT_EQ(slot.getVertexCount(), int(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("vertex " + std::to_string(i));
        const SlotVertex& v = slot.getLocalVertices()[i];
        EXPECT_NEAR(v.x, expected[i].x, tolerance);
        EXPECT_NEAR(v.y, expected[i].y, tolerance);
        EXPECT_FLOAT_EQ(v.u, expected[i].u);
        EXPECT_FLOAT_EQ(v.v, expected[i].v);
    }
}

// Copies the slot's index array into a vector so that it can be compared as a whole.
std::vector<uint16_t> indicesOf(const EngineSlot& slot) {
    return std::vector<uint16_t>(slot.getIndices(), slot.getIndices() + slot.getIndexCount());
}

// Holds a factory that builds engine slots and one texture for its atlases. Tests build an
// armature through build or buildMain, which advance the clock once, and then read what the slots
// computed.
class SlotTest : public ::testing::Test {
protected:
    ~SlotTest() override {
        // Runs before the members are destroyed, so the factory is still there. Zero time moves no
        // animation but lets the runtime finish with what it has queued before the factory's data
        // is cleared. The texture is released last, after the atlas records that refer to it.
        factory.runtime.advanceTime(0.0f);
        factory.clear(true);
        engine::drainAutoreleasePool();
        texture->release();
    }
    // Builds and updates once.
    Armature* build(const std::string& armature, const std::string& data) {
        Armature* built = factory.buildArmature(armature, data);
        if (built == nullptr) return nullptr;
        // The armature has to be on the clock, or advancing the runtime would not update it and
        // its slots would have nothing to check.
        factory.getClock()->add(built);
        factory.runtime.advanceTime(0.016f);
        return built;
    }
    // The "main" armature of kSkeleton, its atlas given `atlasTexture`.
    Armature* buildMain(engine::middleware::Texture2D* atlasTexture) {
        // A failed parse gives null, as a failed build does, so a test needs just one check on the
        // result.
        if (factory.parseDragonBonesData(kSkeleton, "rig") == nullptr) return nullptr;
        if (factory.parseTextureAtlasData(kAtlas, atlasTexture, "rig") == nullptr) return nullptr;
        return build("main", "rig");
    }
    // The cast is unchecked. It holds because this factory's _buildSlot creates nothing but
    // EngineSlot objects.
    static EngineSlot* slot(Armature* armature, const char* name) {
        return static_cast<EngineSlot*>(armature->getSlot(name));
    }
    dbtest::EngineFactory factory;
    // Made anew for each test with one reference, which the destructor gives up.
    engine::middleware::Texture2D* texture = dbtest::makeTexture(128, 64);
};

TEST_F(SlotTest, AnImageIsAQuadOfItsRegionWithTheBottomRowFirst) {
    Armature* armature = buildMain(texture);
    ASSERT_NE(armature, nullptr);
    EngineSlot* pic = slot(armature, "pic");
    EXPECT_EQ(pic->getTexture(), texture);
    // The right edge is (10 + 30) / 128 and the bottom edge (20 + 40) / 64.
    const float uL = 10.0f / 128, uR = 40.0f / 128, vT = 20.0f / 64, vB = 60.0f / 64;
    // The order is bottom left, bottom right, top left, top right. Positions grow upwards while
    // the page's v grows downwards, so the vertices at y 0 take the larger v.
    expectVertices(*pic, {{0, 0, uL, vB}, {30, 0, uR, vB}, {0, 40, uL, vT}, {30, 40, uR, vT}});
    // Two triangles that share the diagonal from vertex 1 to vertex 2, both turning the same way.
    EXPECT_EQ(indicesOf(*pic), (std::vector<uint16_t>{0, 1, 2, 1, 3, 2}));
    // The world copy starts as the local one; the colour hook ran after the frame.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pic->getWorldVertices()[i].u, pic->getLocalVertices()[i].u);
        EXPECT_EQ(pic->getWorldVertices()[i].v, pic->getLocalVertices()[i].v);
        EXPECT_EQ(pic->getLocalVertices()[i].a, 255);
    }
    EXPECT_EQ(pic->getColor().r, 255);
    EXPECT_EQ(pic->getColor().a, 255);
    // The default pivot (the image's centre) centres the quad on its bone.
    EXPECT_FLOAT_EQ(pic->getLocalMatrix().m[12], -15.0f);
    EXPECT_FLOAT_EQ(pic->getLocalMatrix().m[13], -20.0f);
    EXPECT_FLOAT_EQ(pic->getLocalMatrix().m[5], 1.0f);
}

// The armature still builds when its atlas has no texture. The vertex pointer is then null, so
// code that draws a slot has to look at the count first.
TEST_F(SlotTest, WithoutATextureOnTheAtlasASlotHasNoTextureAndNoVertices) {
    Armature* armature = buildMain(nullptr);
    ASSERT_NE(armature, nullptr);
    EXPECT_EQ(slot(armature, "pic")->getTexture(), nullptr);
    EXPECT_EQ(slot(armature, "pic")->getVertexCount(), 0);
    EXPECT_EQ(slot(armature, "pic")->getLocalVertices(), nullptr);
}

TEST_F(SlotTest, AChildArmaturesSlotsFollowTheirParentSlot) {
    Armature* armature = buildMain(texture);
    ASSERT_NE(armature, nullptr);
    EngineSlot* kid = slot(armature, "kid");
    ASSERT_NE(kid->getChildArmature(), nullptr);
    EngineSlot* inner = slot(kid->getChildArmature(), "cpic");
    ASSERT_NE(inner, nullptr);

    // A child armature's slot is placed at its display's translation,
    // unpivoted; the data's y points down, the engine's up.
    EXPECT_FLOAT_EQ(kid->getLocalMatrix().m[12], 50.0f);
    EXPECT_FLOAT_EQ(kid->getLocalMatrix().m[13], -20.0f);
    EXPECT_FLOAT_EQ(kid->getLocalMatrix().m[0], 1.0f);
    EXPECT_FLOAT_EQ(kid->getLocalMatrix().m[5], 1.0f);
    // Updating the inner slot also brings its parent slot up to date, which is why both dirty
    // flags are clear below.
    inner->updateWorldMatrix();
    const engine::Mat4 before = inner->getWorldMatrix();
    EXPECT_FALSE(inner->isWorldMatrixDirty());
    EXPECT_FALSE(kid->isWorldMatrixDirty());
    // The parent slot neither turns nor scales, so the translations simply add. The image's own
    // offset is -15 and -20, which gives 35 and -40.
    EXPECT_FLOAT_EQ(before.m[12], 50.0f + inner->getLocalMatrix().m[12]);
    EXPECT_FLOAT_EQ(before.m[13], -20.0f + inner->getLocalMatrix().m[13]);

    // Only the parent slot changes; the child's slot follows on its next update.
    kid->globalTransformMatrix.tx += 30.0f;
    // Changing the global transform alone moves nothing; this call rebuilds the slot's matrix from
    // it. The inner slot then gets 35 + 30 = 65 when its own world matrix is updated.
    kid->_updateTransform();
    inner->updateWorldMatrix();
    EXPECT_FLOAT_EQ(inner->getWorldMatrix().m[12], before.m[12] + 30.0f);

    // The blend mode passes down too.
    kid->_blendMode = dragonBones::BlendMode::Add;
    // The field is set directly, so this call is what applies the mode and hands it to the child
    // armature's slots.
    kid->_updateBlendMode();
    EXPECT_EQ(inner->getBlendMode(), int(dragonBones::BlendMode::Add));
}

TEST_F(SlotTest, ColourMultipliersBecomeBytesTruncated) {
    struct Case {
        float red, green, blue, alpha;
        engine::Color4B expected;
    };
    const Case cases[] = {
        {1.0f, 0.5f, 0.0f, 0.25f, engine::Color4B(255, 127, 0, 63)},
        {0.999f, 1.0f, 0.004f, 0.0f, engine::Color4B(254, 255, 1, 0)},
    };
    // One slot serves both cases, so the second also shows that earlier colours are replaced. It
    // has no armature, and the colour update does not need one.
    dragonBones::Borrowed<EngineSlot> slot;
    for (const Case& c : cases) {
        slot->_colorTransform.redMultiplier = c.red;
        slot->_colorTransform.greenMultiplier = c.green;
        slot->_colorTransform.blueMultiplier = c.blue;
        slot->_colorTransform.alphaMultiplier = c.alpha;
        slot->_updateColor();
        EXPECT_EQ(slot->getColor().r, c.expected.r);
        EXPECT_EQ(slot->getColor().g, c.expected.g);
        EXPECT_EQ(slot->getColor().b, c.expected.b);
        EXPECT_EQ(slot->getColor().a, c.expected.a);
    }
}

TEST_F(SlotTest, MeshesTakeTheirVerticesRegionCoordinatesAndTriangles) {
    ASSERT_NE(factory.parseDragonBonesData(dbtest::readFixture("mesh.json").c_str(), "meshes"), nullptr);
    // No atlas is parsed here: the skeleton file brings its own, stored under the same name.
    auto* atlases = factory.getTextureAtlasData("meshes");
    ASSERT_TRUE(atlases != nullptr && atlases->size() == 1);
    // The record has no texture yet. It gets one before the build, since a slot without a texture
    // has no vertices.
    static_cast<EngineTextureAtlasData*>((*atlases)[0])->setRenderTexture(texture);
    Armature* armature = build("rig", "meshes");
    ASSERT_NE(armature, nullptr);

    // The region "quad" is (0, 0, 32, 32) of 128 x 64; y is flipped.
    EngineSlot* body = slot(armature, "body");
    const float u1 = 32.0f / 128, v1 = 32.0f / 64;
    // A mesh keeps the vertex order of its data, unlike the image quad. Its upper vertices, at y
    // 10, take v 0, the top of the region.
    expectVertices(*body, {{-10, 10, 0, 0}, {10, 10, u1, 0}, {10, -10, u1, v1}, {-10, -10, 0, v1}});
    EXPECT_EQ(indicesOf(*body), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));

    // The weighted mesh, shown now: at the rest pose its bones put every
    // vertex back where the data has it, and the slot's matrix is the flip.
    EngineSlot* arm = slot(armature, "arm");
    // Choosing the display is not enough; the advance after it computes the vertices.
    arm->setDisplayIndex(0);
    factory.runtime.advanceTime(0.016f);
    // The middle vertex lies halfway across the region, at u 0.125. Positions get a wider
    // tolerance because they are computed through the bones.
    expectVertices(*arm, {{0, 0, 0, 0}, {100, 0, 0.5f * u1, 0}, {200, 0, u1, 0}}, 1e-3f);
    EXPECT_FLOAT_EQ(arm->getLocalMatrix().m[0], 1.0f);
    EXPECT_FLOAT_EQ(arm->getLocalMatrix().m[5], -1.0f);
    EXPECT_FLOAT_EQ(arm->getLocalMatrix().m[12], 0.0f);
}

// A mesh whose floats start at 32,768 has its offset stored as -32768.
TEST_F(SlotTest, AFloatOffsetStoredNegativeCountsFrom65536) {
    std::string big = R"({"type":"mesh","name":"big","path":"a","triangles":[0,1,2],"vertices":[)";
    std::string uvs;
    // 8,192 vertices take 16,384 floats, and their texture coordinates as many again, filling
    // places 0 to 32,767. The small mesh, listed second, therefore starts at 32,768, one more than
    // a signed 16-bit number can hold.
    for (int i = 0; i < 8192; ++i) {
        big += (i ? ",0,0" : "0,0");
        uvs += (i ? ",0,0" : "0,0");
    }
    big += R"(],"uvs":[)" + uvs + "]}";
    const std::string skeleton = R"({"name":"rig","version":"5.5","frameRate":24,"armature":[
 {"name":"main","bone":[{"name":"root"}],
  "slot":[{"name":"big","parent":"root"},{"name":"small","parent":"root"}],
  "skin":[{"name":"","slot":[{"name":"big","display":[)" +
                                 big + R"(]},
    {"name":"small","display":[{"type":"mesh","name":"m","path":"a","vertices":[1,2,3,4,5,6],
      "uvs":[0,0,1,0,0,1],"triangles":[2,1,0]}]}]}],
  "animation":[]}]})";
    dragonBones::DragonBonesData* data = factory.parseDragonBonesData(skeleton.c_str(), "rig");
    ASSERT_NE(data, nullptr);
    ASSERT_NE(factory.parseTextureAtlasData(kAtlas, texture, "rig"), nullptr);
    Armature* armature = build("main", "rig");
    ASSERT_NE(armature, nullptr);
    EngineSlot* small = slot(armature, "small");
    const dragonBones::VerticesData* mesh = small->getDeformVertices()->verticesData;
    // Makes sure the data really has the negative offset, without which the vertices below would
    // prove nothing. Reading it back adds 65,536: -32,768 becomes 32,768.
    ASSERT_EQ(data->intArray[mesh->offset + dragonBones::BinaryOffset::MeshFloatOffset], -32768);
    const float uL = 10.0f / 128, uR = 40.0f / 128, vT = 20.0f / 64, vB = 60.0f / 64;
    // Data y is negated, so (1, 2) becomes (1, -2). Texture coordinates of 0 and 1 are the edges
    // of region "a", not of the page.
    expectVertices(*small, {{1, -2, uL, vT}, {3, -4, uR, vT}, {5, -6, uL, vB}});
    // The triangle keeps the order given in the data, 2, 1, 0.
    EXPECT_EQ(indicesOf(*small), (std::vector<uint16_t>{2, 1, 0}));
}

} // namespace
