// The attachment classes from script: copies by their own class, the
// vertex, region, mesh, path, point and clipping rows, live colours,
// snapshots, and attachments of freed data losing their native objects.
#include "engine/bindings/auto/tests/spine/AttachmentKinds.h"
#include "engine/spine/AttachmentVertices.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using SpineAttachmentRows = spinetest::AttachmentKindsTest;

// Copying is tried two ways for each class: through the object's own `copy` and through the base
// class's `copy` called on it. Both must answer an object of the concrete class, so the binding
// has to pick the script class from the object and not from the method that was called.
TEST_F(SpineAttachmentRows, CopiesAreNewObjectsOfTheirOwnClass) {
    for (const char* kind : {"RegionAttachment", "MeshAttachment", "BoundingBoxAttachment", "ClippingAttachment",
                             "PathAttachment", "PointAttachment"}) {
        // The name is pasted into script twice, once as an object of the fixture's `kinds` and
        // once as the class to test against. The six booleans are followed by the reference count
        // of the first copy, 1, so a copy starts with a single holder.
        const std::string k = std::string("kinds.") + kind;
        EXPECT_EQ(run("var a = " + k +
                      ", c1 = a.copy(), c2 = spine.Attachment.prototype.copy.call(a);"
                      "[a instanceof spine." +
                      kind + ", c1 instanceof spine." + kind + ", c2 instanceof spine." + kind +
                      ", c1 !== a, c2 !== c1, c1.getName() === a.getName(), c1.getRefCount()].join()"),
                  "true,true,true,true,true,true,1")
            << kind;
    }
    // Field values travel with the copy: the region's x of 1.5 and the point's rotation of 30 are
    // read from the copies, not from the originals.
    EXPECT_EQ(run("[kinds.RegionAttachment.copy().getX(), kinds.PointAttachment.copy().getRotation()].join()"),
              "1.5,30");
    // A linked mesh and the copy of one share the parent.
    EXPECT_EQ(run("var m = kinds.MeshAttachment, l = m.newLinkedMesh(), lc = l.copy();"
                  "[m.getParentMesh(), l.getParentMesh() === m, lc.getParentMesh() === m, lc instanceof "
                  "spine.MeshAttachment, l.getTriangles().join()].join()"),
              ",true,true,true,0,1,2,2,3,0");
}

// Counts are compared with the one read at the start, so the test does not depend on how many
// holders the fixture's point already has.
TEST_F(SpineAttachmentRows, ReferenceCountsAndNames) {
    // Two references put the count 2 above the start and one dereference brings it back to 1
    // above. The count must be read into `up` before the dereference, as the last element is
    // evaluated afterwards.
    EXPECT_EQ(run("var a = kinds.PointAttachment, held = a.getRefCount(); a.reference(); a.reference();"
                  "var up = a.getRefCount() - held; a.dereference(); [a.getName(), up, a.getRefCount() - held].join()"),
              "point,2,1");
}

// `box` and `clip` are script globals made by the first run and used by the later ones, so the
// steps depend on their order.
TEST_F(SpineAttachmentRows, VertexAttachmentsCopyIntoOthersAndKeepTheirDeformAttachment) {
    // `getVertices` builds a fresh array at each call: the 99 written to `v[0]` does not reach the
    // box, whose first value still reads 0. The length is 8 because four corners have two numbers
    // each. The box is its own deform attachment until another is set.
    EXPECT_EQ(run("var box = kinds.BoundingBoxAttachment, clip = kinds.ClippingAttachment;"
                  "var v = box.getVertices(); v[0] = 99;"
                  "[v !== box.getVertices(), box.getVertices().join(), box.getWorldVerticesLength(),"
                  " box.getDeformAttachment() === box, box.getId() !== clip.getId()].join()"),
              "true,0,0,10,0,10,10,0,10,8,true,true");
    // The clip takes over the box's vertices and length, although the two are of different
    // classes; being vertex attachments is enough.
    EXPECT_EQ(run("box.copyTo(clip); [clip.getVertices().join(), clip.getWorldVerticesLength()].join()"),
              "0,0,10,0,10,10,0,10,8");
    // Null is a legal deform attachment and clears the field. It shows as nothing after the comma,
    // because `join` writes null as an empty text.
    EXPECT_EQ(run("clip.setDeformAttachment(box); var d = clip.getDeformAttachment();"
                  "clip.setDeformAttachment(null); [d === box, clip.getDeformAttachment()].join()"),
              "true,");
    // Without a target there is nothing to copy into.
    for (const char* none : {"null", "undefined"}) {
        // Null and undefined are reported as bad arguments, not as a wrong count, since one
        // argument was passed.
        EXPECT_NE(errorsOf(std::string("box.copyTo(") + none + ")")
                      .find("js_engine_spine_VertexAttachment_copyTo : Error processing arguments"),
                  std::string::npos)
            << none;
    }
    // The earlier `copyTo` copied values and left no link: setting the box's length to 4 leaves
    // the clip at 8.
    EXPECT_EQ(run("box.setWorldVerticesLength(4); clip.getWorldVerticesLength()"), "8");
}

// The region `r` carries its changes from one run to the next, so each expected text relies on the
// setters called before it.
TEST_F(SpineAttachmentRows, RegionsPlaceUVsPathsAndTheirLiveColour) {
    // Only x, scale x and region offset y are set here; the other values are the fixture's and
    // show that the setters touch no neighbouring field.
    EXPECT_EQ(run("var r = kinds.RegionAttachment; r.setX(2.5); r.setScaleX(2); r.setRegionOffsetY(1);"
                  "[r.getX(), r.getY(), r.getScaleX(), r.getScaleY(), r.getWidth(), r.getHeight(),"
                  " r.getRegionOffsetY(), r.getRegionWidth(), r.getRegionOriginalHeight(), r.getPath()].join()"),
              "2.5,0,2,1,8,8,1,8,8,red");
    // Rotation is any truthy value.
    const char* const flags[][2] = {
        {"'x'", "1,1,0,1,0,0,1,0"}, {"{}", "1,1,0,1,0,0,1,0"}, {"0.5", "0,1,0,0,1,0,1,1"}, {"''", "0,1,0,0,1,0,1,1"}};
    // The number 0.5 gives the unrotated order, as the empty string does, while a non-empty string
    // and an object give the rotated one. The binding's conversion to a boolean therefore differs
    // from JavaScript's own, in which 0.5 is true.
    for (const auto& flag : flags) {
        EXPECT_EQ(run(std::string("r.setUVs(0, 0, 1, 1, ") + flag[0] + "); r.getUVs().join()"), flag[1]) << flag[0];
    }
    // The array is a copy, so writing 5 into it leaves the region's first UV at 0. That 0 comes
    // from the last flag of the loop above, an unrotated one; after a rotated one it would be 1.
    // The offsets are 8 numbers, two for each corner.
    EXPECT_EQ(run("var u = r.getUVs(); u[0] = 5; [u !== r.getUVs(), r.getUVs()[0], r.getOffset().length].join()"),
              "true,0,8");
    // The offsets are read before the width changes and again after `updateOffset`, which works
    // them out anew. The check is that they differ, not what they become.
    EXPECT_EQ(
        run("var before = r.getOffset().join(); r.setWidth(16); r.updateOffset(); before !== r.getOffset().join()"),
        "true");
    // Undefined is stored as the text "undefined". Had it come back as the value undefined, `join`
    // would have written nothing there.
    EXPECT_EQ(run("r.setPath(undefined); var p1 = r.getPath(); r.setPath('img/a'); [p1, r.getPath()].join()"),
              "undefined,img/a");
    // Repeated calls must answer the same script object, so that script can compare colours by
    // identity, while two attachments never share one.
    EXPECT_EQ(run("[r.getColor() === r.getColor(), r.getColor() instanceof spine.Color,"
                  " r.getColor() !== kinds.MeshAttachment.getColor()].join()"),
              "true,true,true");
}

// A colour object stands for the field inside its attachment. Writes through it are seen by later
// reads, and a copied attachment gets a separate field with the value of that moment.
TEST_F(SpineAttachmentRows, ColoursAreLiveViewsOfTheirAttachments) {
    // Alpha 0.25 is written through `c` and read through a new `getColor`. Red is set to 2 and
    // `clamp` brings it to 1 in place, answering the same object. The copy is made after the
    // write, so it starts with 0.25 too.
    EXPECT_EQ(run("var r = kinds.RegionAttachment, m = kinds.MeshAttachment, c = r.getColor();"
                  "c.a = 0.25; m.getColor().r = 2; var clamped = m.getColor().clamp() === m.getColor();"
                  "var copy = r.copy();"
                  "[r.getColor().a, m.getColor().r, clamped, copy.getColor() !== c, copy.getColor().a].join()"),
              "0.25,1,true,true,0.25");
    // Writing the copy's alpha leaves the original at 0.25, which shows the two fields are
    // separate in this direction as well.
    EXPECT_EQ(run("copy.getColor().a = 1; c.a"), "0.25");
}

TEST_F(SpineAttachmentRows, MeshesShowTheirArraysRegionAndParent) {
    // The parts are joined with '|' because the arrays bring commas of their own. The text ends in
    // '|' since the parent mesh is null.
    EXPECT_EQ(run("var m = kinds.MeshAttachment;"
                  "[m.getTriangles().join(), m.getEdges().join(), m.getHullLength(), m.getRegionUVs().join(),"
                  " m.getWidth(), m.getPath(), m.getRegionRotate(), m.getParentMesh()].join('|')"),
              "0,1,2,2,3,0|0,2,2,4,4,6,6,0|8|0,0,1,0,1,1,0,1|8|blue|false|");
    // The region values feed updateUVs: the mesh's region is the right half
    // of the page's top half.
    EXPECT_EQ(run("[m.getRegionU(), m.getRegionV(), m.getRegionU2(), m.getRegionV2()].join()"), "0.5,0,1,0.5");
    // A region UV is scaled into the region's range: with u from 0 to 0.25 and v from 0 to 0.5,
    // the corner (1, 1) lands on (0.25, 0.5). The rotate flag of 0.5 reads as false, so no turn is
    // applied. Degrees set with `true` read back as the number 1.
    EXPECT_EQ(run("m.setRegionU(0); m.setRegionU2(0.25); m.setRegionRotate(0.5); m.setRegionDegrees(true);"
                  "m.updateUVs(); [m.getUVs().join(), m.getRegionDegrees()].join('|')"),
              "0,0,0.25,0,0.25,0.5,0,0.5|1");
    // A number becomes its text. The empty path is compared with `===` because `join` would show
    // null and an empty text alike.
    EXPECT_EQ(run("m.setPath(12); var p = m.getPath(); m.setPath(''); [p, m.getPath() === ''].join()"), "12,true");
    // A linked mesh may be cut from its parent with null, and then reads no parent.
    EXPECT_EQ(run("var l = m.newLinkedMesh(); l.setParentMesh(null); [l.getParentMesh(), m.getColor() === "
                  "m.getColor()].join()"),
              ",true");
}

// The mesh's vertex template points into its triangle array. Taking a parent with more triangles
// moves that array, so the template has to follow; the test compares the addresses natively, which
// script could not do.
TEST_F(SpineAttachmentRows, ANewParentMeshGivesTheMeshATemplateThatFits) {
    // A parent of nine triangles: the mesh's triangles move to a bigger buffer.
    ASSERT_TRUE(evalOk("var m = kinds.MeshAttachment, big = m.copy();"));
    // The scope holds the script handles that `eval` makes below, since this code runs outside any
    // script call.
    se::AutoHandleScope scope;
    auto* mesh = static_cast<spine::MeshAttachment*>(eval("m").toObject()->getPrivateData());
    auto* big = static_cast<spine::MeshAttachment*>(eval("big").toObject()->getPrivateData());
    // The copy starts with two triangles, 6 indices; seven more of three indices each make 27,
    // which is nine triangles and more than the mesh's own buffer was filled with.
    for (int k = 0; k < 7; ++k)
        for (unsigned short v : {0, 1, 2}) big->getTriangles().add(v);
    EXPECT_EQ(run("m.setParentMesh(big); m.getParentMesh() === big"), "true");
    // The template is fetched only after the new parent is set, because that call may replace it.
    const auto* vertices = static_cast<spine::AttachmentVertices*>(mesh->getRendererObject());
    ASSERT_NE(vertices, nullptr);
    // The address must be that of the mesh's present buffer, not merely equal contents. The count
    // is the parent's 27, while the vertices are still 4.
    EXPECT_EQ(vertices->triangles->indices, mesh->getTriangles().buffer());
    EXPECT_EQ(vertices->triangles->indexCount, 27);
    EXPECT_EQ(vertices->triangles->vertexCount, 4);
    // A parent refused by the runtime (one whose chain leads back) changes nothing.
    EXPECT_EQ(run("big.setParentMesh(m); big.getParentMesh()"), "null");
    // The same template object is still in place, so the refused call did not rebuild it.
    EXPECT_EQ(static_cast<spine::AttachmentVertices*>(mesh->getRendererObject()), vertices);
}

TEST_F(SpineAttachmentRows, PathsPointsAndClippingEnds) {
    // The two lengths are kept apart from the flags by '|'. The 12 is the count of numbers in the
    // vertex array, not of points.
    EXPECT_EQ(run("var path = kinds.PathAttachment;"
                  "[path.getLengths().join(), path.isClosed(), path.isConstantSpeed(), path.getVertices().length]"
                  ".join('|')"),
              "10,20|true|false|12");
    // The old values are joined into a text before the setters run; reading them afterwards would
    // show the new ones.
    EXPECT_EQ(run("var p = kinds.PointAttachment; var was = [p.getX(), p.getY(), p.getRotation()].join();"
                  "p.setX(-1); p.setY(2.5); p.setRotation(90); [was, p.getX(), p.getY(), p.getRotation()].join()"),
              "3,4,30,-1,2.5,90");
    // Null removes the end slot, and setting the old one again gives back the very same script
    // object, not a new wrapper around it.
    EXPECT_EQ(run("var clip = kinds.ClippingAttachment, end = clip.getEndSlot(); clip.setEndSlot(null);"
                  "var none = clip.getEndSlot(); clip.setEndSlot(end);"
                  "[end instanceof spine.SlotData, none, clip.getEndSlot() === end].join()"),
              "true,,true");
}

// Attachments built with nothing but a name are the case where texts and arrays were never filled.
// An unset path must come to script as null, and empty arrays as arrays of length 0.
TEST_F(SpineAttachmentRows, NeverSetTextsAndArraysOfNewAttachments) {
    spine::RegionAttachment* region = expose("freshRegion", new spine::RegionAttachment(spine::String("fresh")));
    spine::MeshAttachment* mesh = expose("freshMesh", new spine::MeshAttachment(spine::String("fresh")));
    // This one is checked from script alone, so the native pointer that `expose` returns is not
    // kept.
    expose("freshPath", new spine::PathAttachment(spine::String("fresh")));
    // The colours are views of the attachments' own.
    {
        se::AutoHandleScope scope;
        // The private data of the colour object is the address of the attachment's own field, so
        // there is no second colour that could fall out of step.
        EXPECT_EQ(eval("freshRegion.getColor()").toObject()->getPrivateData(), &region->getColor());
        EXPECT_EQ(eval("freshMesh.getColor()").toObject()->getPrivateData(), &mesh->getColor());
    }
    // `map(String)` turns null into the text "null", which `join` alone would have written as
    // nothing.
    EXPECT_EQ(run("[freshRegion.getPath(), freshPath.getLengths().length, freshPath.getVertices().length,"
                  " freshRegion.getName()].map(String).join()"),
              "null,0,0,fresh");
}

// Script can hold a wrapper longer than the native object lives. Wrappers of the data's
// attachments must then report an error, while copies made by script keep working with their own
// storage.
TEST_F(SpineAttachmentRows, AttachmentsOfFreedDataLoseTheirNativeObjectsButScriptCopiesStay) {
    // Everything is fetched before the data is freed, the mesh's colour included, as the originals
    // cannot be reached in working order afterwards.
    ASSERT_TRUE(evalOk("var point = kinds.PointAttachment, copy = point.copy(),"
                       " regionCopy = kinds.RegionAttachment.copy(), meshCopy = kinds.MeshAttachment.copy(),"
                       " meshColour = kinds.MeshAttachment.getColor();"));
    // Drawn copies have vertex templates of their own: the originals' go
    // with them.
    auto templateOf = [this](const char* name) {
        se::AutoHandleScope scope;
        // Private data is an untyped pointer, so it is first cast to the common base; only from
        // there can the dynamic cast ask whether this attachment holds a renderer object. For one
        // that does not, the lambda answers null.
        auto* drawn = dynamic_cast<spine::HasRendererObject*>(
            static_cast<spine::Attachment*>(eval(name).toObject()->getPrivateData()));
        return drawn != nullptr ? static_cast<spine::AttachmentVertices*>(drawn->getRendererObject()) : nullptr;
    };
    // These comparisons need the originals alive and so must stay ahead of `freeTheData`.
    EXPECT_NE(templateOf("regionCopy"), templateOf("kinds.RegionAttachment"));
    EXPECT_NE(templateOf("meshCopy"), templateOf("kinds.MeshAttachment"));
    freeTheData();
    // These stop the test on null, because the lines after them read through the pointers.
    ASSERT_NE(templateOf("regionCopy"), nullptr);
    ASSERT_NE(templateOf("meshCopy"), nullptr);
    EXPECT_EQ(templateOf("regionCopy")->triangles->vertexCount, 4);
    // The reads go through memory the copy must own by now. The sixth index is the last of
    // 0,1,2,2,3,0. The third vertex has region UV (1, 1), and the region runs from 0.5 to 1 across
    // the page, so its u is 0.5 + 1 * 0.5 = 1.
    EXPECT_EQ(templateOf("meshCopy")->triangles->indices[5], 0);
    EXPECT_FLOAT_EQ(templateOf("meshCopy")->triangles->vertices[2].u, 1.f);
    // The script object itself still exists; it is the call on it that is reported.
    EXPECT_NE(errorsOf("point.getX()").find("js_engine_spine_PointAttachment_getX : Invalid Native Object"),
              std::string::npos);
    // The copy answers with the values it took before the data was freed.
    EXPECT_EQ(run("[copy.getX(), copy.getName()].join()"), "3,point");
    // A colour goes with its attachment.
    EXPECT_NE(errorsOf("meshColour.a").find("js_engine_spine_Color_get_a : Invalid Native Object"), std::string::npos);
}

} // namespace
