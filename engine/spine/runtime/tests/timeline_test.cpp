// Timelines as data, animations and skins: frames, curves, ids, ownership.
#include "engine/spine/runtime/tests/support/SpineTestSupport.h"

#include <memory>
#include <set>

using namespace spine;
using spinetest::SpineTest;

namespace {

using TimelineTest = SpineTest;

TEST_F(TimelineTest, FramesPastTheEndChangeNothing) {
    // Frames lie flat in one array. A rotate frame takes two floats, time and angle, so frame 1
    // occupies indices 2 and 3.
    RotateTimeline rotate(2);
    rotate.setFrame(1, 0.5f, 90);
    EXPECT_EQ(rotate.getFrames()[2], 0.5f);
    EXPECT_EQ(rotate.getFrames()[3], 90);
    // Two frames make 0 and 1 the valid indices. The value 9 is used nowhere else in this
    // timeline, so finding it afterwards would mean a refused call had written something.
    rotate.setFrame(2, 9, 9);
    rotate.setFrame(-1, 9, 9);
    for (float f : rotate.getFrames()) EXPECT_NE(f, 9);

    TwoColorTimeline two(1);
    // One frame takes eight floats: the time, four light components and three dark ones. Frame 1
    // would therefore start at index 8, just past the array.
    two.setFrame(0, 0.5f, 1, 1, 1, 1, 0, 0, 0);
    EXPECT_EQ(two.getFrames()[0], 0.5f);
    EXPECT_EQ(two.getFrames().size(), 8u);
    two.setFrame(1, 9, 9, 9, 9, 9, 9, 9, 9);
    TransformConstraintTimeline transform(1);
    // The cast gives the largest size_t, which wraps when multiplied by the frame size. Frame 0
    // has to keep its initial zero.
    transform.setFrame(static_cast<size_t>(-1), 9, 9, 9, 9, 9);
    EXPECT_EQ(transform.getFrames()[0], 0);
    IkConstraintTimeline ik(1);
    // The layout is time, mix, softness, bend direction, compress, stretch, so the two flags are
    // read back as 1 and 0 at indices 4 and 5.
    ik.setFrame(0, 1, 0.5f, 2, -1, true, false);
    EXPECT_EQ(ik.getFrames()[3], -1);
    EXPECT_EQ(ik.getFrames()[4], 1);
    EXPECT_EQ(ik.getFrames()[5], 0);
    AttachmentTimeline attachment(1);
    attachment.setFrame(0, 0.25f, "a");
    attachment.setFrame(5, 0.25f, "b");
    EXPECT_EQ(spinetest::str(attachment.getAttachmentNames()[0]), "a");
    EXPECT_EQ(attachment.getFrameCount(), 1u);
    Vector<float> vertices;
    vertices.add(1);
    DeformTimeline deform(1);
    // The refused index comes first, then the valid one, which shows that the refusal leaves the
    // timeline usable.
    deform.setFrame(3, 1, vertices);
    deform.setFrame(0, 1, vertices);
    EXPECT_EQ(deform.getVertices()[0].size(), 1u);
    Vector<int> order;
    DrawOrderTimeline drawOrder(1);
    drawOrder.setFrame(1, 1, order);
    EXPECT_EQ(drawOrder.getFrames()[0], 0);
    PathConstraintMixTimeline mix(1);
    mix.setFrame(0, 1, 0.5f, 0.25f);
    EXPECT_EQ(mix.getFrames()[2], 0.25f);
}

TEST_F(TimelineTest, CurveTypesAndTheirIndices) {
    // Three frames leave two curves, at indices 0 and 1.
    ColorTimeline color(3);
    EXPECT_EQ(color.getFrameCount(), 3u);
    EXPECT_EQ(color.getCurveType(0), CurveTimeline::LINEAR);
    color.setStepped(0);
    EXPECT_EQ(color.getCurveType(0), CurveTimeline::STEPPED);
    // A stepped curve holds the earlier frame's value, so the result stays 0 however far the input
    // has moved.
    EXPECT_EQ(color.getCurvePercent(0, 0.7f), 0);
    color.setCurve(0, 0.25f, 0, 0.75f, 1);
    EXPECT_EQ(color.getCurveType(0), CurveTimeline::BEZIER);
    color.setLinear(0);
    EXPECT_EQ(color.getCurvePercent(0, 0.7f), 0.7f);
    // The last frame has no curve: these change nothing and read as linear.
    color.setStepped(2);
    color.setCurve(7, 1, 1, 1, 1);
    EXPECT_EQ(color.getCurveType(2), CurveTimeline::LINEAR);
    // The type reads as linear, yet the expected percent is 0 and not 0.5, unlike the linear curve
    // 0 above, which passes its input through.
    EXPECT_EQ(color.getCurvePercent(2, 0.5f), 0);
    // With no frames there is not even a curve 0, so this checks that the lookup copes with a
    // count from which one cannot be subtracted.
    RotateTimeline empty(0);
    EXPECT_EQ(empty.getCurveType(0), CurveTimeline::LINEAR);
}

// One id per kind and target; every class answers its own kind's id.
TEST_F(TimelineTest, PropertyIdsTellKindsAndTargetsApart) {
    // Owns the timelines until the animation takes them over. The insertion order matters, because
    // positions 1, 2 and 5 are used further down.
    std::vector<std::unique_ptr<Timeline>> timelines;
    auto add = [&](Timeline* t) { timelines.emplace_back(t); };
    // Each target adds twelve timelines: rotate, translate, scale, shear, color, two color,
    // attachment, ik, transform, path position, path spacing and path mix.
    for (int target : {0, 1}) {
        auto* rotate = new RotateTimeline(1);
        rotate->setBoneIndex(target);
        add(rotate);
        TranslateTimeline* moves[] = {new TranslateTimeline(1), new ScaleTimeline(1), new ShearTimeline(1)};
        for (TranslateTimeline* t : moves) {
            t->setBoneIndex(target);
            add(t);
        }
        auto* color = new ColorTimeline(1);
        color->setSlotIndex(target);
        add(color);
        auto* two = new TwoColorTimeline(1);
        two->setSlotIndex(target);
        add(two);
        auto* attachment = new AttachmentTimeline(1);
        attachment->setSlotIndex(static_cast<size_t>(target));
        add(attachment);
        auto* ik = new IkConstraintTimeline(1);
        ik->setIkConstraintIndex(target);
        add(ik);
        auto* transform = new TransformConstraintTimeline(1);
        transform->setTransformConstraintIndex(target);
        add(transform);
        PathConstraintPositionTimeline* paths[] = {new PathConstraintPositionTimeline(1),
                                                   new PathConstraintSpacingTimeline(1)};
        for (PathConstraintPositionTimeline* p : paths) {
            p->setPathConstraintIndex(target);
            add(p);
        }
        auto* mix = new PathConstraintMixTimeline(1);
        mix->setPathConstraintIndex(target);
        add(mix);
    }
    add(new EventTimeline(1));
    add(new DrawOrderTimeline(1));
    auto* a = new MeshAttachment("a");
    auto* b = new MeshAttachment("b");
    // The test's own holds keep both meshes alive after the deform timelines that also hold them
    // are destroyed.
    a->hold();
    b->hold();
    // Two meshes on two slots give four deform timelines, so an id that ignored either the mesh or
    // the slot would collide.
    for (VertexAttachment* attachment : {static_cast<VertexAttachment*>(a), static_cast<VertexAttachment*>(b)}) {
        for (int slot : {0, 1}) {
            auto* deform = new DeformTimeline(1);
            deform->setAttachment(attachment);
            deform->setSlotIndex(slot);
            add(deform);
        }
    }
    std::set<int> ids;
    // The set drops duplicates. The sizes match only if all 30 ids differ: 24 from the two
    // targets, 2 without a target and 4 deforms.
    for (auto& t : timelines) ids.insert(t->getPropertyId());
    EXPECT_EQ(ids.size(), timelines.size());
    // Through the base class, a scale timeline still answers as a scale timeline.
    TranslateTimeline* asTranslate = dynamic_cast<TranslateTimeline*>(timelines[2].get());
    EXPECT_EQ(asTranslate->getPropertyId(), static_cast<Timeline*>(asTranslate)->getPropertyId());
    // Position 1 is the translate timeline for the same bone 0, so the kind alone has to make the
    // difference.
    EXPECT_NE(asTranslate->getPropertyId(), timelines[1]->getPropertyId());

    Vector<Timeline*> list;
    // Ownership moves to the animation here, since a unique_ptr left in charge would delete the
    // timelines a second time. The inner block then ends the animation, and its timelines' holds,
    // before the test gives up its own.
    for (auto& t : timelines) list.add(t.release());
    {
        Animation animation("anim", list, 2);
        EXPECT_TRUE(animation.hasTimeline(list[5]->getPropertyId()));
        EXPECT_FALSE(animation.hasTimeline(-5));
        EXPECT_EQ(animation.getTimelines().size(), list.size());
        EXPECT_EQ(a->getHolderCount(), 3); // ours and two deform timelines'
    }
    a->release();
    b->release();
}

// An event timeline owns one event per frame; a replaced event goes, and one
// event never sits at two frames.
TEST_F(TimelineTest, EventTimelineOwnsItsEvents) {
    // Declared before the events that refer to it, so it outlives them.
    EventData data("e");
    auto* timeline = new EventTimeline(2);
    auto* first = new Event(0.25f, data);
    auto* second = new Event(0.75f, data);
    timeline->setFrame(0, first);
    EXPECT_EQ(timeline->getFrames()[0], 0.25f);
    timeline->setFrame(1, first); // already at frame 0: refused
    EXPECT_EQ(timeline->getEvents()[1], nullptr);
    timeline->setFrame(0, second); // replaces and frees the first
    // The pointer is used purely as an address to look up in the recorded frees; the event behind
    // it no longer exists.
    EXPECT_NE(std::find(extension.freed.begin(), extension.freed.end(), static_cast<void*>(first)),
              extension.freed.end());
    EXPECT_EQ(timeline->getFrames()[0], 0.75f);
    // Null is tried both past the end and on a valid empty frame.
    timeline->setFrame(5, nullptr);
    timeline->setFrame(1, nullptr);
    delete timeline; // frees the second
}

TEST_F(TimelineTest, SkinsHoldOneAttachmentPerSlotAndName) {
    BoneData bone(0, "b");
    IkConstraintData constraint("c");
    Skin skin("s"), other("o");
    // A limit of 3 admits slots 0 to 2.
    skin.setSlotLimit(3);
    auto* a = new PointAttachment("a");
    auto* b = new PointAttachment("b");
    skin.setAttachment(1, "x", a);
    skin.setAttachment(1, "x", a); // the same again keeps one hold
    EXPECT_EQ(a->getHolderCount(), 1);
    skin.setAttachment(1, "x", b); // replaces and frees a
    EXPECT_EQ(skin.getAttachment(1, "x"), b);
    skin.setAttachment(3, "far", b); // past the slot limit: refused
    skin.setAttachment(1000000, "far", b);
    // The highest slot filled so far is 1, so a size of 2 shows that the refused calls did not
    // grow the table.
    EXPECT_EQ(skin.getSlotTableSize(), 2u);
    skin.setAttachment(0, "none", nullptr);
    EXPECT_EQ(skin.getAttachment(0, "none"), nullptr);
    EXPECT_EQ(skin.getAttachment(99, "x"), nullptr);
    skin.removeAttachment(1, "missing");
    skin.removeAttachment(50, "x");

    Vector<String> names;
    // The entry present beforehand shows that the search appends to the caller's vector instead of
    // clearing it.
    names.add("kept");
    skin.findNamesForSlot(1, names);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(spinetest::str(names[1]), "x");
    Vector<Attachment*> found;
    skin.findAttachmentsForSlot(1, found);
    // Slot 9 lies beyond the table and adds nothing, leaving the single result from slot 1.
    skin.findAttachmentsForSlot(9, found);
    ASSERT_EQ(found.size(), 1u);

    other.getBones().add(&bone);
    other.getConstraints().add(&constraint);
    auto* mesh = new MeshAttachment("m");
    other.setAttachment(2, "m", mesh);
    skin.addSkin(&other);
    // Adding the same skin twice must not repeat its bone or constraint. The mesh is shared rather
    // than copied, and ends with two holders, one per skin.
    skin.addSkin(&other);
    EXPECT_EQ(skin.getBones().size(), 1u);
    EXPECT_EQ(skin.getConstraints().size(), 1u);
    EXPECT_EQ(skin.getAttachment(2, "m"), mesh);
    EXPECT_EQ(mesh->getHolderCount(), 2);

    Skin copies("copies");
    // Unlike addSkin, copying gives the new skin a mesh of its own, linked to the original as its
    // parent.
    copies.copySkin(&other);
    auto* linked = dynamic_cast<MeshAttachment*>(copies.getAttachment(2, "m"));
    ASSERT_NE(linked, nullptr);
    EXPECT_NE(linked, mesh);
    EXPECT_EQ(linked->getParentMesh(), mesh);
    skin.addSkin(nullptr);
    skin.copySkin(nullptr);
}

} // namespace
