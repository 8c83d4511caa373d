// The JSON and binary readers: equal data from both, the loader scale, the
// binary header, curves and defaults.
#include "engine/spine/runtime/tests/support/SpineTestSupport.h"

#include <memory>

using namespace spine;
using spinetest::SpineTest;

namespace {

using ReaderTest = SpineTest;

// Reads skeleton fixtures and small inline documents through the JSON and binary readers and
// checks the data they build. Loaded ties a fixture to the atlas and loader it needs, picks the
// reader by a flag and keeps either the data or the error text. The fixture tests compare both
// readers' dumps, pin single values and compare two scales. Inline JSON and byte arrays cover the
// header, curves, defaults, linked meshes and refusals. A failed read leaves a null pointer, so
// tests assert on it, with the error as message, before using the data.
struct Loaded {
    // Every fixture is read with the same "full" atlas; the name only selects the skeleton file.
    // The error member can be passed by address because all members are constructed before this
    // body runs.
    explicit Loaded(const char* name, bool binary, float scale = 1) {
        std::string text = spinetest::readFixture("full.atlas");
        atlas.reset(new Atlas(text.data(), static_cast<int>(text.size()), "", nullptr, false));
        loader.reset(new AtlasAttachmentLoader(atlas.get()));
        std::string file = spinetest::readFixture(std::string(name) + (binary ? ".skel" : ".json"));
        data.reset(binary ? spinetest::readBinary(file, *loader, scale, &error)
                          : spinetest::readJson(file, *loader, scale, &error));
    }
    // Members are destroyed in reverse order: the data goes first, then the loader, then the atlas
    // that the loader points to. Keep this order when adding members.
    std::unique_ptr<Atlas> atlas;
    std::unique_ptr<AtlasAttachmentLoader> loader;
    std::unique_ptr<SkeletonData> data;
    std::string error;
};

// The Python encoder writes each JSON fixture as binary; both readers must
// build the same data, value for value.
TEST_F(ReaderTest, JsonAndBinaryReadTheSameData) {
    for (const char* name : {"full", "modes", "chain", "ik"}) {
        for (float scale : {1.0f, 0.5f}) {
            SCOPED_TRACE(std::string(name) + " scale " + std::to_string(scale));
            // Each side owns its atlas and loader, so neither reader can profit from anything the
            // other one loaded.
            Loaded json(name, false, scale), binary(name, true, scale);
            ASSERT_NE(json.data, nullptr) << json.error;
            ASSERT_NE(binary.data, nullptr) << binary.error;
            // Comparing whole dumps covers every value that dump writes out, so a difference shows
            // up without a check for each field.
            EXPECT_EQ(spinetest::dump(*json.data), spinetest::dump(*binary.data));
        }
    }
}

// The comparison of the two readers would miss a mistake they share, so this test pins concrete
// values from the fixture. Only the JSON file is read here; agreement with the binary one is
// checked above.
TEST_F(ReaderTest, FullFixtureValues) {
    Loaded loaded("full", false);
    ASSERT_NE(loaded.data, nullptr) << loaded.error;
    SkeletonData& data = *loaded.data;
    EXPECT_EQ(spinetest::str(data.getVersion()), "3.8.99");
    EXPECT_EQ(spinetest::str(data.getAudioPath()), "");
    EXPECT_EQ(data.getFps(), 24);
    EXPECT_EQ(data.getBones()[3]->getTransformMode(), TransformMode_NoScaleOrReflection);
    EXPECT_TRUE(data.getBones()[2]->isSkinRequired());
    SlotData* body = data.findSlot("body");
    EXPECT_EQ(body->getBlendMode(), BlendMode_Additive);
    // Colour channels are a byte divided by 255, so 0x10 becomes 16 / 255, about 0.063.
    EXPECT_FLOAT_EQ(body->getDarkColor().r, 0x10 / 255.0f);
    EXPECT_EQ(body->getDarkColor().a, 1);
    // hasBuffer tells "no name given" apart from an empty name, which a comparison of text could
    // not do.
    EXPECT_FALSE(data.findSlot("last")->getAttachmentName().hasBuffer());
    IkConstraintData* ik = data.findIkConstraint("ik1");
    EXPECT_EQ(ik->getBendDirection(), -1);
    EXPECT_EQ(ik->getOrder(), 2u);
    EXPECT_TRUE(ik->getUniform());
    PathConstraintData* path = data.findPathConstraint("pc");
    EXPECT_EQ(path->getPositionMode(), PositionMode_Fixed);
    EXPECT_EQ(path->getSpacingMode(), SpacingMode_Percent);
    EXPECT_EQ(path->getRotateMode(), RotateMode_ChainScale);
    EXPECT_EQ(data.findSkin("alt")->getConstraints().size(), 2u);
    // Compares pointers: the default skin is the very object found under the name "default", not a
    // second copy.
    EXPECT_EQ(data.getDefaultSkin(), data.findSkin("default"));
    EXPECT_EQ(data.findEvent("sound")->getIntValue(), -3);
    EXPECT_EQ(spinetest::str(data.findEvent("hit")->getStringValue()), "ouch");

    Animation* all = data.findAnimation("all");
    ASSERT_NE(all, nullptr);
    EXPECT_FLOAT_EQ(all->getDuration(), 1);
    // An animation without timelines is still kept and found by name, with a duration of 0.
    EXPECT_EQ(data.findAnimation("empty")->getTimelines().size(), 0u);
    EXPECT_EQ(data.findAnimation("empty")->getDuration(), 0);
    // Timelines are told apart by their dynamic type, so the checks do not depend on the order in
    // which the reader stores them.
    for (Timeline* t : all->getTimelines()) {
        EXPECT_TRUE(all->hasTimeline(t->getPropertyId()));
        if (auto* order = dynamic_cast<DrawOrderTimeline*>(t)) {
            // "last" (7) moves up 3, "body" (0) down 2; the rest keep their order.
            std::vector<int> expected = {1, 2, 0, 3, 7, 4, 5, 6};
            ASSERT_EQ(order->getDrawOrders()[0].size(), 8u);
            // Each entry is the slot drawn at that position. Slot 0 moves from position 0 to 2,
            // slot 7 from 7 to 4, and slots 1 to 6 fill the free positions in ascending order.
            for (size_t i = 0; i < 8; ++i) EXPECT_EQ(order->getDrawOrders()[0][i], expected[i]) << i;
            EXPECT_EQ(order->getDrawOrders()[1].size(), 0u); // setup order
        }
        if (auto* deform = dynamic_cast<DeformTimeline*>(t)) {
            Vector<float>& setup = deform->getAttachment()->getVertices();
            // A filled bones list marks a weighted mesh. The two cases store different things in
            // the same array, so the expected values depend on this branch.
            if (deform->getAttachment()->getBones().size() > 0) {
                // Weighted: offsets, zeros where not given.
                EXPECT_EQ(deform->getVertices()[0].size(), 10u);
                EXPECT_EQ(deform->getVertices()[0][0], 0);
                // The second key gives offsets for only part of the array: index 2 holds 1 and
                // index 4 holds 3, while index 5 is filled with 0.
                EXPECT_EQ(deform->getVertices()[1][2], 1);
                EXPECT_EQ(deform->getVertices()[1][4], 3);
                EXPECT_EQ(deform->getVertices()[1][5], 0);
            } else {
                // Unweighted: absolute, the setup vertices added.
                EXPECT_EQ(deform->getVertices()[0][4], setup[4] + 1);
                // Index 0 has no offset in the key, so it equals the setup vertex, whereas index 4
                // above is the setup value plus 1.
                EXPECT_EQ(deform->getVertices()[0][0], setup[0]);
            }
        }
        if (auto* events = dynamic_cast<EventTimeline*>(t)) {
            ASSERT_EQ(events->getEvents().size(), 3u);
            // A key without a value of its own takes the one from the event's definition; the next
            // key overrides it with 7.
            EXPECT_EQ(events->getEvents()[0]->getIntValue(), 3); // the event's default
            EXPECT_EQ(events->getEvents()[1]->getIntValue(), 7); // the key's own
            EXPECT_EQ(spinetest::str(events->getEvents()[1]->getStringValue()), "x");
            EXPECT_FLOAT_EQ(events->getEvents()[2]->getVolume(), 0.8f);
            EXPECT_FLOAT_EQ(events->getFrames()[2], 0.3f);
        }
        if (auto* attachment = dynamic_cast<AttachmentTimeline*>(t)) {
            EXPECT_FALSE(attachment->getAttachmentNames()[0].hasBuffer()); // null clears
            EXPECT_EQ(spinetest::str(attachment->getAttachmentNames()[1]), "body");
        }
    }
}

// Scale touches lengths and positions only.
TEST_F(ReaderTest, ScaleTouchesOnlyLengthsAndPositions) {
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "json");
        // The same file is loaded at scale 1 and at scale 2, so a length must double and anything
        // else must stay equal.
        Loaded one("full", binary, 1), two("full", binary, 2);
        ASSERT_NE(one.data, nullptr) << one.error;
        ASSERT_NE(two.data, nullptr) << two.error;
        BoneData* a = one.data->findBone("arm");
        BoneData* b = two.data->findBone("arm");
        EXPECT_FLOAT_EQ(b->getX(), 2 * a->getX());
        EXPECT_FLOAT_EQ(b->getLength(), 2 * a->getLength());
        EXPECT_FLOAT_EQ(b->getRotation(), a->getRotation());
        EXPECT_FLOAT_EQ(b->getScaleX(), a->getScaleX());
        EXPECT_FLOAT_EQ(b->getShearY(), a->getShearY());
        // Softness is a distance: 3 in the file becomes 6 at scale 2. The mix is a fraction and
        // stays at 0.5.
        EXPECT_FLOAT_EQ(two.data->findIkConstraint("ik1")->getSoftness(), 6);
        EXPECT_FLOAT_EQ(two.data->findIkConstraint("ik1")->getMix(), 0.5f);
        EXPECT_FLOAT_EQ(two.data->findTransformConstraint("tc")->getOffsetX(), 4);
        EXPECT_FLOAT_EQ(two.data->findTransformConstraint("tc")->getOffsetScaleX(), 0.1f);
        // Whether a path value scales depends on its mode. The position is fixed, so 4 becomes 8;
        // the spacing is a percentage, so 0.5 stays.
        EXPECT_FLOAT_EQ(two.data->findPathConstraint("pc")->getPosition(), 8);   // fixed: scaled
        EXPECT_FLOAT_EQ(two.data->findPathConstraint("pc")->getSpacing(), 0.5f); // percent: not
        auto* mesh1 = dynamic_cast<MeshAttachment*>(one.data->getDefaultSkin()->getAttachment(2, "skinMesh"));
        auto* mesh2 = dynamic_cast<MeshAttachment*>(two.data->getDefaultSkin()->getAttachment(2, "skinMesh"));
        ASSERT_NE(mesh2, nullptr);
        // The vertices of this weighted mesh mix positions with weights in one array, so the
        // reader has to scale x and y and skip each weight.
        EXPECT_FLOAT_EQ(mesh2->getVertices()[0], 2 * mesh1->getVertices()[0]); // x
        EXPECT_FLOAT_EQ(mesh2->getVertices()[2], mesh1->getVertices()[2]);     // weight
        // Texture coordinates are fractions of the region and do not depend on the skeleton's
        // size.
        EXPECT_FLOAT_EQ(mesh2->getRegionUVs()[2], mesh1->getRegionUVs()[2]);
        auto* path2 = dynamic_cast<PathAttachment*>(two.data->getDefaultSkin()->getAttachment(4, "path"));
        // Path lengths are distances as well: 20 in the file gives 40.
        EXPECT_FLOAT_EQ(path2->getLengths()[1], 40);
        for (Timeline* t : two.data->findAnimation("all")->getTimelines()) {
            if (auto* translate = dynamic_cast<TranslateTimeline*>(t)) {
                // Scale and shear timelines also pass the cast to TranslateTimeline, so they have
                // to be sorted out before a key is taken for a translation.
                if (dynamic_cast<ScaleTimeline*>(t) != nullptr) {
                    // Frames are stored as time, x, y. Index 4 is thus the x of the second key,
                    // and index 1 below the x of the first.
                    EXPECT_FLOAT_EQ(translate->getFrames()[4], 2); // scale keys untouched
                } else if (dynamic_cast<ShearTimeline*>(t) == nullptr) {
                    EXPECT_FLOAT_EQ(translate->getFrames()[1], 2); // x 1 doubled
                }
            }
            if (auto* rotate = dynamic_cast<RotateTimeline*>(t)) {
                // Rotation frames are pairs of time and angle, so index 3 is the second key's
                // angle, which stays at 100 at either scale.
                EXPECT_FLOAT_EQ(rotate->getFrames()[3], 100);
            }
        }
    }
}

// The header and string table of the format's worked example, then no bones,
// slots, constraints, skins, events or animations.
TEST_F(ReaderTest, BinaryHeaderOfTheWorkedExample) {
    // A string's length byte is one more than its character count: 0x08 precedes the seven
    // characters of the hash, and a lone 0x01 is an empty string. Numbers are stored with the high
    // byte first.
    const unsigned char bytes[] = {
        0x08, 0x66, 0x78, 0x36, 0x68, 0x61, 0x73, 0x68,             // hash "fx6hash"
        0x07, 0x33, 0x2e, 0x38, 0x2e, 0x39, 0x39,                   // version "3.8.99"
        0xc1, 0x48, 0x00, 0x00, 0x40, 0x80, 0x00, 0x00,             // x -12.5, y 4
        0x42, 0xc8, 0x80, 0x00, 0x43, 0x48, 0x80, 0x00,             // width 100.25, height 200.5
        0x01, 0x41, 0xf0, 0x00, 0x00,                               // nonessential, fps 30
        0x0a, 0x2e, 0x2f, 0x69, 0x6d, 0x61, 0x67, 0x65, 0x73, 0x2f, // images "./images/"
        0x01,                                                       // audio ""
        0x03, 0x05, 0x68, 0x65, 0x61, 0x64,                         // 3 strings: "head"
        0x09, 0x63, 0x6c, 0x69, 0x70, 0x70, 0x69, 0x6e, 0x67,       // "clipping"
        0x0a, 0x63, 0x72, 0x6f, 0x73, 0x73, 0x68, 0x61, 0x69, 0x72, // "crosshair"
        0x00, 0x00, 0x00, 0x00, 0x00,                               // bones, slots, ik, transform, path
        0x00, 0x00, 0x00, 0x00,                                     // default skin, skins, events, animations
    };
    spinetest::PlainLoader loader;
    std::string error;
    // The size is passed explicitly because the data contains zero bytes; building the string from
    // a plain char pointer would stop at the first one.
    std::unique_ptr<SkeletonData> data(
        spinetest::readBinary(std::string(reinterpret_cast<const char*>(bytes), sizeof(bytes)), loader, 1, &error));
    ASSERT_NE(data, nullptr) << error;
    EXPECT_EQ(spinetest::str(data->getHash()), "fx6hash");
    EXPECT_EQ(spinetest::str(data->getVersion()), "3.8.99");
    // These header numbers have exact float forms, so they can be compared for equality without a
    // tolerance.
    EXPECT_EQ(data->getX(), -12.5f);
    EXPECT_EQ(data->getY(), 4);
    EXPECT_EQ(data->getWidth(), 100.25f);
    EXPECT_EQ(data->getHeight(), 200.5f);
    EXPECT_EQ(data->getFps(), 30);
    EXPECT_EQ(spinetest::str(data->getImagesPath()), "./images/");
    EXPECT_EQ(spinetest::str(data->getAudioPath()), "");
    // A zero count for the default skin means there is none, so the pointer stays null instead of
    // leading to an empty skin.
    EXPECT_EQ(data->getDefaultSkin(), nullptr);
}

// Ten samples of the Bezier, not a solve; a missing c3 is 1.
TEST_F(ReaderTest, CurvesAreSampledBeziers) {
    // In "a" the curve has the handles (0.25, 0, 0.75, 1), with the second and fourth left to
    // their defaults; "d" leaves out the third as well.
    const char* json = R"({"bones":[{"name":"b"}],"animations":{
      "a":{"bones":{"b":{"rotate":[{"angle":0,"curve":0.25,"c3":0.75},{"time":1,"angle":100}]}}},
      "d":{"bones":{"b":{"rotate":[{"curve":0.25},{"time":1}]}}}}})";
    spinetest::PlainLoader loader;
    std::unique_ptr<SkeletonData> data(spinetest::readJson(json, loader));
    ASSERT_NE(data, nullptr);
    auto* rotate = dynamic_cast<RotateTimeline*>(data->findAnimation("a")->getTimelines()[0]);
    ASSERT_NE(rotate, nullptr);
    EXPECT_EQ(rotate->getCurveType(0), CurveTimeline::BEZIER);
    // Linear between two samples: at t = 0.2 the curve is at (0.176, 0.104), at t = 0.3 at (0.279,
    // 0.216). For 0.25 that gives 0.104 + 0.112 * 0.074 / 0.103 = 0.184466.
    EXPECT_NEAR(rotate->getCurvePercent(0, 0.25f), 0.184466f, 2e-5);
    EXPECT_NEAR(rotate->getCurvePercent(0, 0.1f), 0.0425532f, 2e-5);
    // These handles mirror each other around the middle, so half the time gives half the value.
    EXPECT_NEAR(rotate->getCurvePercent(0, 0.5f), 0.5f, 2e-5);
    EXPECT_NEAR(rotate->getCurvePercent(0, 0.95f), 0.982927f, 2e-5);
    // Input outside 0 to 1 is clamped: 2 gives the end value 1, and -1 gives 0.
    EXPECT_EQ(rotate->getCurvePercent(0, 2), 1);
    EXPECT_EQ(rotate->getCurvePercent(0, -1), 0);
    // Handles (0.25, 0, 1, 1): a c3 of 0 would give a different curve.
    auto* defaults = dynamic_cast<RotateTimeline*>(data->findAnimation("d")->getTimelines()[0]);
    // A timeline of two frames built by hand serves as the reference, so the default is compared
    // through the same sampling rather than through copied numbers.
    RotateTimeline expected(2);
    expected.setCurve(0, 0.25f, 0, 1, 1);
    for (float p : {0.2f, 0.5f, 0.8f})
        EXPECT_FLOAT_EQ(defaults->getCurvePercent(0, p), expected.getCurvePercent(0, p)) << p;
}

TEST_F(ReaderTest, MissingKeysTakeTheirDefaults) {
    // Each entry carries little more than its name and the references it needs, so the values
    // checked below come from the reader's defaults.
    const char* json = R"({"bones":[{"name":"r"},{"name":"c","parent":"r"}],
      "slots":[{"name":"s","bone":"c"}],
      "ik":[{"name":"i","bones":["c"],"target":"r"}],
      "transform":[{"name":"t","bones":["c"],"target":"r"}],
      "path":[{"name":"p","bones":["c"],"target":"s"}],
      "skins":[{"name":"default","attachments":{"s":{"a":{"width":4,"height":6},
        "pt":{"type":"point"}}}},{"name":"only-bones","bones":["c"]}],
      "events":{"e":{}}})";
    spinetest::PlainLoader loader;
    std::string error;
    std::unique_ptr<SkeletonData> data(spinetest::readJson(json, loader, 1, &error));
    ASSERT_NE(data, nullptr) << error;
    BoneData* c = data->findBone("c");
    EXPECT_EQ(c->getScaleX(), 1);
    EXPECT_EQ(c->getTransformMode(), TransformMode_Normal);
    // The default bone colour is not white: its red channel is 0x98, that is 152 / 255 or about
    // 0.596.
    EXPECT_FLOAT_EQ(c->getColor().r, 0x98 / 255.0f);
    SlotData* s = data->findSlot("s");
    EXPECT_EQ(s->getColor().a, 1);
    EXPECT_FALSE(s->hasDarkColor());
    EXPECT_EQ(s->getBlendMode(), BlendMode_Normal);
    IkConstraintData* i = data->findIkConstraint("i");
    EXPECT_EQ(i->getMix(), 1);
    EXPECT_EQ(i->getBendDirection(), 1);
    EXPECT_EQ(data->findTransformConstraint("t")->getShearMix(), 1);
    EXPECT_EQ(data->findPathConstraint("p")->getPositionMode(), PositionMode_Percent);
    EXPECT_EQ(data->findPathConstraint("p")->getRotateMix(), 1);
    // An attachment without a "type" is read as a region, and without a "path" it uses its own
    // name as the path.
    auto* region = dynamic_cast<RegionAttachment*>(data->getDefaultSkin()->getAttachment(0, "a"));
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(spinetest::str(region->getPath()), "a");
    EXPECT_EQ(region->getScaleY(), 1);
    // A skin may list bones and have no attachments at all.
    EXPECT_EQ(data->findSkin("only-bones")->getBones().size(), 1u);
    EventData* e = data->findEvent("e");
    EXPECT_EQ(spinetest::str(e->getStringValue()), "");
    // The two missing strings differ: the event's string value becomes an empty string, while the
    // audio path stays without a buffer, which marks it as not given.
    EXPECT_FALSE(e->getAudioPath().hasBuffer());
    EXPECT_EQ(data->findBoneIndex("missing"), -1);
    EXPECT_EQ(data->findSlotIndex("s"), 0);
    EXPECT_EQ(data->findPathConstraintIndex("p"), 0);
}

// A linked mesh may name a parent that is itself linked, later in the file,
// and a parent from another skin.
TEST_F(ReaderTest, LinkedMeshesResolveInParentOrder) {
    // "first" points to "second", which is declared after it, and "second" points to "base" in a
    // skin that follows later. Links can therefore be resolved only once all skins have been read.
    const char* json = R"({"bones":[{"name":"r"}],"slots":[{"name":"s","bone":"r"}],
      "skins":[{"name":"default","attachments":{"s":{
        "first":{"type":"linkedmesh","parent":"second"},
        "second":{"type":"linkedmesh","parent":"base","skin":"other"}}}},
      {"name":"other","attachments":{"s":{"base":{"type":"mesh","uvs":[0,0,1,0,0,1],"triangles":[0,1,2],
        "vertices":[0,0,1,0,0,1]}}}}]})";
    spinetest::PlainLoader loader;
    std::string error;
    std::unique_ptr<SkeletonData> data(spinetest::readJson(json, loader, 1, &error));
    ASSERT_NE(data, nullptr) << error;
    auto* first = dynamic_cast<MeshAttachment*>(data->getDefaultSkin()->getAttachment(0, "first"));
    auto* second = dynamic_cast<MeshAttachment*>(data->getDefaultSkin()->getAttachment(0, "second"));
    ASSERT_NE(first, nullptr);
    // The parent is the mesh named in the file, here "second", and not the "base" at the end of
    // the chain.
    EXPECT_EQ(first->getParentMesh(), second);
    // The three triangle indices exist only on "base", so they must reach "second" before "first"
    // copies from it; linking in file order would leave "first" empty.
    EXPECT_EQ(first->getTriangles().size(), 3u);
    EXPECT_EQ(first->getDeformAttachment(), second); // "deform" defaults to true
}

TEST_F(ReaderTest, FilesAndTheRefusedVersion) {
    spinetest::PlainLoader loader;
    SkeletonJson json(&loader);
    // A file that cannot be opened gives a null result and leaves a message with the path in the
    // reader, rather than throwing.
    EXPECT_EQ(json.readSkeletonDataFile("/nonexistent/a.json"), nullptr);
    EXPECT_EQ(spinetest::str(json.getError()), "Unable to read skeleton file: /nonexistent/a.json");
    SkeletonBinary binary(&loader);
    EXPECT_EQ(binary.readSkeletonDataFile("/nonexistent/a.skel"), nullptr);
    EXPECT_EQ(spinetest::str(binary.getError()), "Unable to read skeleton file: /nonexistent/a.skel");
    // The reader that has just failed is used again, so an earlier error must not spoil a later
    // read. SPINE_FIXTURES has to be a string literal, as it is joined to the file name at compile
    // time.
    std::unique_ptr<SkeletonData> fromFile(binary.readSkeletonDataFile(SPINE_FIXTURES "/chain.skel"));
    ASSERT_NE(fromFile, nullptr) << spinetest::str(binary.getError());
    EXPECT_EQ(fromFile->getBones().size(), 13u);

    std::string error;
    // Version 3.8.75 is refused although only the last part differs from the accepted 3.8.99. The
    // document has no bones or other sections, so the version alone decides.
    EXPECT_EQ(spinetest::readJson(R"({"skeleton":{"spine":"3.8.75"}})", loader, 1, &error), nullptr);
    EXPECT_NE(error.find("newer version"), std::string::npos) << error;
    // A 0x00 in place of the hash, then the length byte 0x07 for six characters of version. The
    // data ends there, so the reader has to refuse before it reads on.
    const unsigned char old[] = {0x00, 0x07, '3', '.', '8', '.', '7', '5'};
    EXPECT_EQ(spinetest::readBinary(std::string(reinterpret_cast<const char*>(old), sizeof(old)), loader, 1, &error),
              nullptr);
    EXPECT_NE(error.find("newer version"), std::string::npos) << error;
}

} // namespace
