// Attachments: region quads and UVs, mesh UVs per region rotation, world
// vertices (weighted, deformed), holders, copies and the loader's hook.
#include "engine/spine/runtime/tests/support/SpineTestSupport.h"

#include <cmath>
#include <memory>

using namespace spine;
using spinetest::SpineTest;

namespace {

using AttachmentTest = SpineTest;

// A bone whose world transform the test sets by hand.
struct OneBone {
    OneBone() : data(new SkeletonData()) {
        data->getBones().add(new BoneData(0, "root"));
        skeleton.reset(new Skeleton(data.get()));
    }
    Bone& bone() { return *skeleton->getBones()[0]; }
    std::unique_ptr<SkeletonData> data;
    std::unique_ptr<Skeleton> skeleton;
};

TEST_F(AttachmentTest, RegionQuadFromTheTrimmedRegion) {
    // Attachment 12 x 22 shown from a region packed 10 x 20 at offset (1, 1) of
    // an original of 12 x 22.
    std::unique_ptr<RegionAttachment> region(new RegionAttachment("r"));
    region->setWidth(12);
    region->setHeight(22);
    region->setRegionWidth(10);
    region->setRegionHeight(20);
    region->setRegionOriginalWidth(12);
    region->setRegionOriginalHeight(22);
    region->setRegionOffsetX(1);
    region->setRegionOffsetY(1);
    region->updateOffset();
    const float corners[8] = {-5, -10, -5, 10, 5, 10, 5, -10}; // BL, TL, TR, BR
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(region->getOffset()[i], corners[i], 1e-5) << i;

    // Turned by 90 degrees and moved; then through a bone that scales x by 2
    // and sits at (100, 50), written with stride 5 from offset 1.
    region->setRotation(90);
    region->setX(3);
    region->setY(4);
    region->updateOffset();
    OneBone bone;
    bone.bone().setA(2);
    bone.bone().setWorldX(100);
    bone.bone().setWorldY(50);
    float out[21] = {};
    region->computeWorldVertices(bone.bone(), out, 1, 5);
    const float expected[8] = {10 + 3, -5 + 4, -10 + 3, -5 + 4, -10 + 3, 5 + 4, 10 + 3, 5 + 4};
    for (int corner = 0; corner < 4; ++corner) {
        EXPECT_NEAR(out[1 + corner * 5], expected[corner * 2] * 2 + 100, 1e-4) << corner;
        EXPECT_NEAR(out[2 + corner * 5], expected[corner * 2 + 1] + 50, 1e-4) << corner;
    }
    EXPECT_EQ(out[0], 0); // nothing before offset, nothing between strides
    EXPECT_EQ(out[3], 0);
}

TEST_F(AttachmentTest, RegionUVsInCornerOrder) {
    RegionAttachment region("r");
    region.setUVs(0.1f, 0.2f, 0.3f, 0.4f, false);
    const float straight[8] = {0.1f, 0.4f, 0.1f, 0.2f, 0.3f, 0.2f, 0.3f, 0.4f};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(region.getUVs()[i], straight[i]);
    region.setUVs(0.1f, 0.2f, 0.3f, 0.4f, true);
    const float turned[8] = {0.3f, 0.4f, 0.1f, 0.4f, 0.1f, 0.2f, 0.3f, 0.2f};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(region.getUVs()[i], turned[i]);
}

// A region packed 16 x 16 at offset (3, 1) of a 20 x 18 original, lying on the
// page turned by each rotation. The packed image's corners, given as UVs of
// the original, land on the page corners the region attachment uses for them.
TEST_F(AttachmentTest, MeshUVsForEachRegionRotation) {
    const float u = 0.25f, v = 0.5f, u2 = 0.5f, v2 = 0.75f;
    // Packed top-left, top-right, bottom-right, as fractions of the original.
    const float tlU = 3 / 20.0f, tlV = (18 - 1 - 16) / 18.0f;
    const float brU = (3 + 16) / 20.0f, brV = (18 - 1) / 18.0f;
    struct Case {
        int degrees;
        float tl[2], tr[2], br[2];
    } cases[] = {
        {0, {u, v}, {u2, v}, {u2, v2}},
        {90, {u, v2}, {u, v}, {u2, v}},
        {180, {u2, v2}, {u, v2}, {u, v}},
        {270, {u2, v}, {u2, v2}, {u, v2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        MeshAttachment mesh("m");
        mesh.setRegionU(u);
        mesh.setRegionV(v);
        mesh.setRegionU2(u2);
        mesh.setRegionV2(v2);
        mesh.setRegionDegrees(c.degrees);
        mesh.setRegionRotate(c.degrees == 90);
        mesh.setRegionWidth(16);
        mesh.setRegionHeight(16);
        mesh.setRegionOriginalWidth(20);
        mesh.setRegionOriginalHeight(18);
        mesh.setRegionOffsetX(3);
        mesh.setRegionOffsetY(1);
        const float uvs[] = {tlU, tlV, brU, tlV, brU, brV, 0.5f * (tlU + brU), 0.5f * (tlV + brV)};
        for (float f : uvs) mesh.getRegionUVs().add(f);
        mesh.updateUVs();
        Vector<float>& out = mesh.getUVs();
        ASSERT_EQ(out.size(), 8u);
        EXPECT_NEAR(out[0], c.tl[0], 1e-6);
        EXPECT_NEAR(out[1], c.tl[1], 1e-6);
        EXPECT_NEAR(out[2], c.tr[0], 1e-6);
        EXPECT_NEAR(out[3], c.tr[1], 1e-6);
        EXPECT_NEAR(out[4], c.br[0], 1e-6);
        EXPECT_NEAR(out[5], c.br[1], 1e-6);
        // The packed image's centre is the region's centre whatever the turn.
        EXPECT_NEAR(out[6], (u + u2) / 2, 1e-6);
        EXPECT_NEAR(out[7], (v + v2) / 2, 1e-6);
    }
}

const char* kWeighted = R"({
  "bones": [ { "name": "root" },
             { "name": "a", "parent": "root", "x": 10, "rotation": 90 },
             { "name": "b", "parent": "root", "y": 20, "scaleX": 2 } ],
  "slots": [ { "name": "s", "bone": "a", "attachment": "m" }, { "name": "u", "bone": "b", "attachment": "p" } ],
  "skins": [ { "name": "default", "attachments": {
    "s": { "m": { "type": "mesh", "uvs": [ 0, 0, 1, 0, 1, 1 ], "triangles": [ 0, 1, 2 ],
                  "vertices": [ 1, 1, 1, 2, 1,   2, 1, 3, 0, 0.25, 2, 1, 1, 0.75,   1, 2, 0, 5, 1 ] } },
    "u": { "p": { "type": "boundingbox", "vertexCount": 2, "vertices": [ 1, 2, -3, 4 ] } } } } ]
})";

TEST_F(AttachmentTest, WeightedWorldVerticesWithDeformOffsets) {
    spinetest::PlainLoader loader;
    std::string error;
    std::unique_ptr<SkeletonData> data(spinetest::readJson(kWeighted, loader, 1, &error));
    ASSERT_NE(data, nullptr) << error;
    Skeleton skeleton(data.get());
    skeleton.updateWorldTransform();
    Slot* slot = skeleton.findSlot("s");
    auto* mesh = dynamic_cast<MeshAttachment*>(slot->getAttachment());
    ASSERT_NE(mesh, nullptr);
    // Bone a: (x, y) -> (-y + 10, x); bone b: (x, y) -> (2x, y + 20).
    auto a = [](float x, float y) { return std::make_pair(-y + 10, x); };
    auto b = [](float x, float y) { return std::make_pair(2 * x, y + 20); };
    Vector<float> world;
    mesh->computeWorldVertices(*slot, world);
    ASSERT_EQ(world.size(), 6u);
    EXPECT_NEAR(world[0], a(1, 2).first, 1e-5);
    EXPECT_NEAR(world[1], a(1, 2).second, 1e-5);
    EXPECT_NEAR(world[2], 0.25f * a(3, 0).first + 0.75f * b(1, 1).first, 1e-5);
    EXPECT_NEAR(world[3], 0.25f * a(3, 0).second + 0.75f * b(1, 1).second, 1e-5);
    EXPECT_NEAR(world[4], b(0, 5).first, 1e-5);
    EXPECT_NEAR(world[5], b(0, 5).second, 1e-5);

    // Deform offsets per influence (4 influences): moved before weighting.
    float offsets[8] = {1, 1, 0, 2, 4, 0, 0, -1};
    for (float f : offsets) slot->getDeform().add(f);
    mesh->computeWorldVertices(*slot, world);
    EXPECT_NEAR(world[0], a(2, 3).first, 1e-5);
    EXPECT_NEAR(world[1], a(2, 3).second, 1e-5);
    EXPECT_NEAR(world[2], 0.25f * a(3, 2).first + 0.75f * b(5, 1).first, 1e-5);
    EXPECT_NEAR(world[5], b(0, 4).second, 1e-5);

    // A range of vertices, written from an offset with a stride.
    float out[12] = {};
    mesh->computeWorldVertices(*slot, 4, 2, out, 3, 4);
    EXPECT_NEAR(out[3], b(0, 4).first, 1e-5);
    EXPECT_NEAR(out[4], b(0, 4).second, 1e-5);
    EXPECT_EQ(out[7], 0);

    // Unweighted vertices use the slot's bone; deform values replace them.
    Slot* boxSlot = skeleton.findSlot("u");
    auto* box = dynamic_cast<BoundingBoxAttachment*>(boxSlot->getAttachment());
    ASSERT_NE(box, nullptr);
    box->computeWorldVertices(*boxSlot, world);
    EXPECT_NEAR(world[0], 2, 1e-5);
    EXPECT_NEAR(world[1], 22, 1e-5);
    EXPECT_NEAR(world[2], -6, 1e-5);
    EXPECT_NEAR(world[3], 24, 1e-5);
    float absolute[4] = {0, 0, 1, 1};
    for (float f : absolute) boxSlot->getDeform().add(f);
    box->computeWorldVertices(*boxSlot, world);
    EXPECT_NEAR(world[2], 2, 1e-5);
    EXPECT_NEAR(world[3], 21, 1e-5);
}

// A world-vertices length past what the attachment holds (scripts can set it)
// writes only the vertices there are.
TEST_F(AttachmentTest, WorldVerticesNeverReadPastTheAttachment) {
    spinetest::PlainLoader loader;
    std::unique_ptr<SkeletonData> data(spinetest::readJson(kWeighted, loader));
    ASSERT_NE(data, nullptr);
    Skeleton skeleton(data.get());
    skeleton.updateWorldTransform();
    for (const char* slotName : {"s", "u"}) {
        Slot* slot = skeleton.findSlot(slotName);
        auto* vertices = dynamic_cast<VertexAttachment*>(slot->getAttachment());
        vertices->setWorldVerticesLength(1000);
        std::vector<float> out(1000, -7);
        vertices->computeWorldVertices(*slot, 0, 1000, out.data(), 0, 2);
        size_t written = std::string(slotName) == "s" ? 6 : 4;
        EXPECT_NE(out[written - 1], -7);
        EXPECT_EQ(out[written], -7);
        vertices->computeWorldVertices(*slot, 500, 10, out.data(), 0, 2); // start past the vertices
        // Into a vector: it grows to the vertices there are, not to the length asked.
        vertices->setWorldVerticesLength(static_cast<size_t>(1) << 60);
        Vector<float> grown;
        vertices->computeWorldVertices(*slot, grown);
        EXPECT_EQ(grown.size(), written);
    }
}

TEST_F(AttachmentTest, PointWorldPositionAndRotation) {
    OneBone bone;
    bone.bone().setA(0);
    bone.bone().setB(-1);
    bone.bone().setC(1);
    bone.bone().setD(0);
    bone.bone().setWorldX(5);
    PointAttachment point("p");
    point.setX(2);
    point.setY(1);
    point.setRotation(30);
    float x, y;
    point.computeWorldPosition(bone.bone(), x, y);
    EXPECT_NEAR(x, 4, 1e-5);
    EXPECT_NEAR(y, 2, 1e-5);
    EXPECT_NEAR(point.computeWorldRotation(bone.bone()), 120, 1e-4);
}

// Skins, slots and linked meshes hold attachments; the last one to let go
// frees it. The script-visible count neither frees nor keeps alive.
TEST_F(AttachmentTest, AttachmentsLiveWhileAnyHolderHasThem) {
    spinetest::PlainLoader loader;
    std::unique_ptr<SkeletonData> data(spinetest::readJson(kWeighted, loader));
    ASSERT_NE(data, nullptr);
    auto skeleton = std::make_unique<Skeleton>(data.get());
    Skin* skin = data->getDefaultSkin();
    Attachment* mesh = skin->getAttachment(0, "m");
    EXPECT_EQ(mesh->getRefCount(), 2); // the skin and the slot showing it
    mesh->reference();
    EXPECT_EQ(mesh->getRefCount(), 3);
    mesh->dereference();
    mesh->dereference();
    mesh->dereference(); // scripts cannot free it this way
    EXPECT_EQ(mesh->getHolderCount(), 2);

    skin->removeAttachment(0, "m");
    EXPECT_EQ(skin->getAttachment(0, "m"), nullptr);
    size_t freedBefore = extension.freed.size();
    EXPECT_EQ(skeleton->getSlots()[0]->getAttachment(), mesh); // still shown, still alive
    EXPECT_EQ(mesh->getHolderCount(), 1);
    skeleton->getSlots()[0]->setAttachment(nullptr);
    EXPECT_NE(std::find(extension.freed.begin() + static_cast<long>(freedBefore), extension.freed.end(),
                        static_cast<void*>(mesh)),
              extension.freed.end());
}

TEST_F(AttachmentTest, CopiesKeepTheirKindAndLinkedMeshesHoldTheirParent) {
    std::unique_ptr<MeshAttachment> holder(nullptr);
    auto* mesh = new MeshAttachment("m");
    mesh->hold();
    mesh->getRegionUVs().add(0);
    mesh->getRegionUVs().add(1);
    mesh->getVertices().add(3);
    mesh->getVertices().add(4);
    mesh->setWorldVerticesLength(2);
    mesh->getTriangles().add(0);
    mesh->getColor().set(0.5f, 0.25f, 1, 1);
    mesh->setPath("m-path");

    Attachment* copy = mesh->copy();
    auto* full = dynamic_cast<MeshAttachment*>(copy);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->getParentMesh(), nullptr);
    EXPECT_EQ(full->getVertices()[1], 4);
    EXPECT_EQ(full->getDeformAttachment(), full);
    EXPECT_EQ(full->getColor().g, 0.25f);

    MeshAttachment* linked = mesh->newLinkedMesh();
    EXPECT_EQ(linked->getParentMesh(), mesh);
    EXPECT_EQ(linked->getDeformAttachment(), mesh);
    EXPECT_EQ(mesh->getHolderCount(), 3); // ours, and the linked mesh's as parent and as deform attachment
    EXPECT_EQ(linked->getTriangles().size(), 1u);
    EXPECT_EQ(spinetest::str(linked->getPath()), "m-path");
    // A copy of a linked mesh links to the same parent.
    auto* linkedCopy = dynamic_cast<MeshAttachment*>(linked->copy());
    ASSERT_NE(linkedCopy, nullptr);
    EXPECT_EQ(linkedCopy->getParentMesh(), mesh);
    // A parent chain back to the mesh itself is refused.
    mesh->setParentMesh(linked);
    EXPECT_EQ(mesh->getParentMesh(), nullptr);
    EXPECT_EQ(mesh->getHolderCount(), 5);
    linked->setParentMesh(nullptr);
    EXPECT_EQ(linked->getParentMesh(), nullptr);
    EXPECT_EQ(mesh->getHolderCount(), 4);

    std::unique_ptr<Attachment> point(PointAttachment("p").copy());
    EXPECT_NE(dynamic_cast<PointAttachment*>(point.get()), nullptr);
    std::unique_ptr<Attachment> clip(ClippingAttachment("c").copy());
    EXPECT_NE(dynamic_cast<ClippingAttachment*>(clip.get()), nullptr);
    std::unique_ptr<Attachment> box(BoundingBoxAttachment("b").copy());
    EXPECT_NE(dynamic_cast<BoundingBoxAttachment*>(box.get()), nullptr);
    std::unique_ptr<Attachment> path(PathAttachment("p").copy());
    EXPECT_NE(dynamic_cast<PathAttachment*>(path.get()), nullptr);
    RegionAttachment region("r");
    region.setX(2.5f);
    std::unique_ptr<Attachment> regionCopy(region.copy());
    ASSERT_NE(dynamic_cast<RegionAttachment*>(regionCopy.get()), nullptr);
    EXPECT_EQ(static_cast<RegionAttachment*>(regionCopy.get())->getX(), 2.5f);

    delete linkedCopy;
    delete linked;
    delete full;
    mesh->release();
}

// Deform timelines and deform attachments hold the attachment they name, so
// it outlives its skin entry as long as they refer to it.
TEST_F(AttachmentTest, DeformReferencesHoldTheirAttachment) {
    auto* box = new BoundingBoxAttachment("b");
    auto* timeline = new DeformTimeline(1);
    timeline->setAttachment(box);
    auto* other = new BoundingBoxAttachment("o");
    other->hold();
    other->setDeformAttachment(box);
    EXPECT_EQ(box->getHolderCount(), 2);
    delete timeline;
    EXPECT_EQ(box->getHolderCount(), 1);
    std::unique_ptr<Attachment> copy(other->copy()); // its copy refers to the same attachment
    EXPECT_EQ(static_cast<BoundingBoxAttachment*>(copy.get())->getDeformAttachment(), box);
    copy.reset();
    size_t freedBefore = extension.freed.size();
    other->release(); // frees other, which lets go of the box, which goes too
    std::vector<void*> freed(extension.freed.begin() + static_cast<long>(freedBefore), extension.freed.end());
    EXPECT_NE(std::find(freed.begin(), freed.end(), static_cast<void*>(box)), freed.end());
    EXPECT_NE(std::find(freed.begin(), freed.end(), static_cast<void*>(other)), freed.end());
}

// The loader's hook sees each attachment complete: a region with its offsets,
// a mesh with its UVs, a linked mesh once linked to its parent.
TEST_F(AttachmentTest, HookSeesCompleteAttachments) {
    std::string atlasText = spinetest::readFixture("full.atlas");
    Atlas atlas(atlasText.data(), static_cast<int>(atlasText.size()), "", nullptr, false);
    spinetest::HookRecordingLoader loader(&atlas);
    std::string error;
    std::unique_ptr<SkeletonData> data(spinetest::readJson(spinetest::readFixture("full.json"), loader, 1, &error));
    ASSERT_NE(data, nullptr) << error;
    std::vector<std::string> expected = {"body offset0=-3.109416",
                                         "arm offset0=-15.000000",
                                         "skinMesh uvs=8 triangles=6 world=8",
                                         "box",
                                         "path",
                                         "pt",
                                         "clip",
                                         "arm uvs=6 triangles=3 world=6",
                                         "skinMesh uvs=8 triangles=6 world=8"};
    EXPECT_EQ(loader.prepared, expected);
    // The linked mesh's renderer object is its own region; its UVs are its region's.
    auto* linked = dynamic_cast<MeshAttachment*>(data->findSkin("alt")->getAttachment(2, "skinMesh"));
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->getRendererObject(), atlas.findRegion("skin"));
    EXPECT_EQ(linked->getDeformAttachment(), linked); // "deform": false
}

} // namespace
