// The runtime's base types and its memory accounting through the extension.
#include "engine/spine/runtime/tests/support/SpineTestSupport.h"

#include <algorithm>
#include <memory>

using namespace spine;
using spinetest::SpineTest;

namespace {

using ExtensionTest = SpineTest;

// Exercises String, Vector and Color on their edge cases, then loads a full skeleton and atlas to
// check how they are torn down. The fixture's extension counts allocations and logs frees and
// colour announcements with their addresses. The teardown test gathers addresses while everything
// is alive, clears the log, deletes the owners and then looks each address up in the log.
TEST_F(ExtensionTest, StringTellsNoBufferFromEmpty) {
    String none, empty(""), text("abc");
    EXPECT_EQ(none.buffer(), nullptr);
    ASSERT_NE(empty.buffer(), nullptr);
    EXPECT_STREQ(empty.buffer(), "");
    String copyOfNone(none), copyOfEmpty(empty);
    EXPECT_FALSE(copyOfNone.hasBuffer());
    EXPECT_TRUE(copyOfEmpty.hasBuffer());
    // Lookups compare length and bytes only.
    EXPECT_TRUE(none == empty);
    EXPECT_FALSE(String("ab") == String("abc"));
    // The length is passed because a plain literal would end at the zero byte, and the difference
    // after it would go unseen.
    EXPECT_TRUE(String("a\0b", 3) == String("a\0b", 3));
    EXPECT_FALSE(String("a\0b", 3) == String("a\0c", 3));
    text.append("de").append(-42LL);
    EXPECT_STREQ(text.buffer(), "abcde-42");
    // Releasing the old buffer before copying from it would lose the text here.
    text = text; // self-assignment keeps the text
    EXPECT_STREQ(text.buffer(), "abcde-42");
}

TEST_F(ExtensionTest, VectorStorageGoesThroughTheExtension) {
    size_t before = extension.allocations;
    Vector<String> names;
    for (int i = 0; i < 20; ++i) names.add(String("n").append(static_cast<long long>(i)));
    // The argument refers into the storage that growth replaces, so its value has to be taken
    // before the old storage goes.
    names.add(names[0]); // an element of its own storage, added while growing
    EXPECT_GT(extension.allocations, before);
    ASSERT_EQ(names.size(), 21u);
    EXPECT_STREQ(names[20].buffer(), "n0");
    Vector<String> copy(names);
    copy.removeAt(0);
    EXPECT_STREQ(copy[0].buffer(), "n1");
    // n19 stood at 19 and moved down by one when the first element went.
    EXPECT_EQ(copy.indexOf(String("n19")), 18);
    EXPECT_EQ(copy.indexOf(String("zz")), -1);
    copy.setSize(2, String());
    EXPECT_EQ(copy.size(), 2u);
    // Growing fills only the new places, 2 and 3, with the given value; the shrink above has no
    // use for its own.
    copy.setSize(4, String("x"));
    EXPECT_STREQ(copy[3].buffer(), "x");
    copy.removeAt(10); // past the end: nothing
    EXPECT_EQ(copy.size(), 4u);
}

TEST_F(ExtensionTest, ColourClampsInPlace) {
    Color c(2, -1, 0.5f, 1.5f);
    // The same object comes back, so calls can be chained and no copy is clamped by mistake.
    EXPECT_EQ(&c.clamp(), &c);
    EXPECT_EQ(c.r, 1);
    EXPECT_EQ(c.g, 0);
    EXPECT_EQ(c.b, 0.5f);
    EXPECT_EQ(c.a, 1);
}

// Freeing skeleton data, a skeleton and the atlas gives back every allocation,
// passes every object through freeMemory and announces every colour that
// bindings can hand out before its owner goes.
TEST_F(ExtensionTest, DestroyingEverythingFreesEachObjectAndAnnouncesEachColour) {
    std::string atlasText = spinetest::readFixture("full.atlas");
    auto* atlas = new Atlas(atlasText.data(), static_cast<int>(atlasText.size()), "", nullptr, false);
    ASSERT_TRUE(atlas->getError().isEmpty()) << spinetest::str(atlas->getError());
    auto* loader = new AtlasAttachmentLoader(atlas);
    std::string error;
    SkeletonData* data = spinetest::readJson(spinetest::readFixture("full.json"), *loader, 1, &error);
    ASSERT_NE(data, nullptr) << error;
    auto* skeleton = new Skeleton(data);
    skeleton->setSkin("alt");
    skeleton->setSlotsToSetupPose();

    // Kept as bare addresses: they are compared with the log after the deletes and must not be
    // dereferenced then.
    std::vector<const void*> objects;
    std::vector<std::pair<const void*, const void*>> colours; // owner, colour
    objects.push_back(data);
    objects.push_back(skeleton);
    colours.emplace_back(skeleton, &skeleton->getColor());
    for (BoneData* b : data->getBones()) objects.push_back(b);
    for (SlotData* s : data->getSlots()) {
        objects.push_back(s);
        colours.emplace_back(s, &s->getColor());
        colours.emplace_back(s, &s->getDarkColor());
    }
    for (Slot* s : skeleton->getSlots()) {
        objects.push_back(s);
        colours.emplace_back(s, &s->getColor());
        colours.emplace_back(s, &s->getDarkColor());
    }
    for (Bone* b : skeleton->getBones()) objects.push_back(b);
    for (IkConstraint* c : skeleton->getIkConstraints()) objects.push_back(c);
    for (Skin* skin : data->getSkins()) {
        objects.push_back(skin);
        // Attachments are reached through the skins' entries, slot by slot, so those of skins not
        // in use are checked too.
        for (size_t i = 0; i < skin->getSlotTableSize(); ++i) {
            for (const Skin::Entry& e : skin->getEntries(i)) {
                objects.push_back(e.attachment);
                if (auto* region = dynamic_cast<RegionAttachment*>(e.attachment))
                    colours.emplace_back(e.attachment, &region->getColor());
                if (auto* mesh = dynamic_cast<MeshAttachment*>(e.attachment))
                    colours.emplace_back(e.attachment, &mesh->getColor());
            }
        }
    }
    for (Animation* a : data->getAnimations()) {
        objects.push_back(a);
        for (Timeline* t : a->getTimelines()) {
            objects.push_back(t);
            // Events hang off their timeline and are separate allocations, so they need their own
            // entries.
            if (auto* events = dynamic_cast<EventTimeline*>(t))
                for (Event* e : events->getEvents()) objects.push_back(e);
        }
    }
    for (AtlasPage* p : atlas->getPages()) objects.push_back(p);
    for (AtlasRegion* r : atlas->getRegions()) objects.push_back(r);
    // Lower bounds, so a fixture that loads almost nothing cannot pass the loops below unnoticed.
    EXPECT_GT(objects.size(), 60u);
    EXPECT_GT(colours.size(), 30u);

    // Entries from loading go first: an address freed then and used again would look like a free
    // of the new object.
    extension.log.clear();
    // Users go before what they use: the skeleton before its data, the loader before its atlas.
    delete skeleton;
    delete data;
    delete loader;
    delete atlas;

    // Position of the first entry of that kind, 'f' for freed and 'a' for announced, or -1 if
    // there is none.
    auto indexOf = [&](char kind, const void* p) {
        for (size_t i = 0; i < extension.log.size(); ++i)
            if (extension.log[i].first == kind && extension.log[i].second == p) return static_cast<long>(i);
        return -1L;
    };
    for (const void* o : objects) EXPECT_GE(indexOf('f', o), 0) << "object not freed through the extension";
    for (const auto& c : colours) {
        // Positions in the log stand for time: announced at 12 and freed at 15 passes. An owner
        // that was not freed gives -1 and fails the comparison as well.
        long announced = indexOf('a', c.second), freed = indexOf('f', c.first);
        EXPECT_GE(announced, 0) << "colour not announced";
        EXPECT_LT(announced, freed) << "colour announced after its owner went";
    }
}

} // namespace
