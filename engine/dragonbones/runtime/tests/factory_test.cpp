// The factory base: parsing through its hooks, keeping data and atlases by
// name, lookups, removal and clearing.
#include "engine/dragonbones/runtime/model/ArmatureData.h"
#include "engine/dragonbones/runtime/model/DragonBonesData.h"
#include "engine/dragonbones/runtime/model/SkinData.h"
#include "engine/dragonbones/runtime/tests/support/DataDump.h"
#include "engine/dragonbones/runtime/tests/support/Fixtures.h"
#include "engine/dragonbones/runtime/tests/support/PlainFactory.h"
#include "tests/support/OutputCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace dragonBones;
using namespace dbtest;
using ::testing::ElementsAre;

namespace {

// Region "b" has a frame of width 0, and the scale differs from 1 so that the tests can tell the
// atlas's own scale from one given by the caller.
const char* const kAtlas = R"({"name":"atlas","imagePath":"atlas.png","width":256,"height":128,"scale":0.5,
  "format":"rgba4444","SubTexture":[{"name":"a","x":1,"y":2,"width":3,"height":4},
  {"name":"b","x":10,"y":20,"width":30,"height":40,"rotated":true,"frameX":-1,"frameY":-2,"frameWidth":0,"frameHeight":9}]})";

} // namespace

TEST(FactoryTest, SkeletonsAreStoredUnderTheGivenOrTheirOwnName) {
    PlainFactory factory;
    const std::string text = readFixture("fixture.json");
    DragonBonesData* own = factory.parseDragonBonesData(text.c_str());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(factory.getDragonBonesData("fixture"), own);
    // The same text under another key gives a second, independent record, so the scale of 2 does
    // not touch the first one.
    DragonBonesData* named = factory.parseDragonBonesData(text.c_str(), "hero", 2.0f);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(factory.getDragonBonesData("hero"), named);
    EXPECT_FLOAT_EQ(named->getArmature("arm2")->scale, 2.0f);
    EXPECT_FLOAT_EQ(named->getArmature("arm2")->getBone("arm")->length, 100.0f); // lengths scale at parse
    EXPECT_EQ(factory.getDragonBonesData("missing"), nullptr);

    // Lookups by armature: in the named data, or searched through all.
    EXPECT_EQ(factory.getArmatureData("arm2", "hero"), named->getArmature("arm2"));
    // Both stored skeletons contain "arm2" and either may be found, so the test asks only that
    // there is a result.
    EXPECT_NE(factory.getArmatureData("arm2"), nullptr);
    EXPECT_EQ(factory.getArmatureData("nobody"), nullptr);
    // A data name that is not stored gives null here, even though other data hold an armature of
    // that name.
    EXPECT_EQ(factory.getArmatureData("arm2", "missing"), nullptr);
}

// The rejected skeleton is still parsed and returned but not stored, so the caller has to free it;
// the handle does that. Only one entry remains, and it is the first.
TEST(FactoryTest, ADuplicateKeyKeepsTheFirstData) {
    PlainFactory factory;
    const std::string text = readFixture("fixture.json");
    DragonBonesData* first = factory.parseDragonBonesData(text.c_str());
    testsupport::OutputCapture capture;
    // Without a name the data's own name is the key, also for the duplicate test.
    DataHandle second(factory.parseDragonBonesData(text.c_str()));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(factory.getDragonBonesData("fixture"), first);
    EXPECT_EQ(factory.getAllDragonBonesData().size(), 1u);
    EXPECT_THAT(testsupport::lines(capture.out()), ElementsAre("DragonBones: data named \"fixture\" is already added"));
    factory.addDragonBonesData(first); // the same data again: nothing to say
}

TEST(FactoryTest, EmbeddedAtlasesComeThroughTheAtlasHook) {
    PlainFactory factory;
    const std::string text = readFixture("mesh.json");
    // The key given for the skeleton also becomes the key of its embedded atlases, which is why
    // "rig" finds the atlas below.
    ASSERT_NE(factory.parseDragonBonesData(text.c_str(), "rig"), nullptr);
    // One record per embedded atlas, and one more that finds none left.
    ASSERT_EQ(factory.atlasHookCalls.size(), 2u);
    // A null record asks the hook for a new one. The second call also starts with null but finds
    // no atlas left, so only one is stored.
    EXPECT_EQ(factory.atlasHookCalls[0].record, nullptr);
    EXPECT_EQ(factory.atlasHookCalls[1].record, nullptr);
    const auto* atlases = factory.getTextureAtlasData("rig");
    ASSERT_NE(atlases, nullptr);
    ASSERT_EQ(atlases->size(), 1u);
    EXPECT_EQ(dumpAtlas(*(*atlases)[0]), "atlas meshAtlas image=mesh.png 128x64 scale=1 format=0\n"
                                         "  region hand (40,0,20,30) rotated=1 frame(-2,-3,34,24)\n"
                                         "  region quad (0,0,32,32) rotated=0\n");
    // Regions of a build's named atlas are found; others only when searching.
    EXPECT_NE(factory._getTextureData("rig", "hand"), nullptr);
    EXPECT_EQ(factory._getTextureData("other", "hand"), nullptr);
    // Until now an unknown atlas name gave null. With autoSearch on, the region is looked for in
    // the other atlases too, and the same call succeeds.
    factory.autoSearch = true;
    EXPECT_NE(factory._getTextureData("other", "hand"), nullptr);
}

TEST(FactoryTest, AtlasJsonIsFilledThenHandedBackWithItsTexture) {
    PlainFactory factory;
    // Only its address matters: it stands for a texture that the factory passes through without
    // looking inside.
    int texture = 0;
    TextureAtlasData* atlas = factory.parseTextureAtlasData(kAtlas, &texture, "ui");
    ASSERT_NE(atlas, nullptr);
    // One atlas takes two hook calls: the first, with null, makes the record; the second hands the
    // filled record back together with the texture. A subclass therefore sees the texture only
    // once the regions are known.
    ASSERT_EQ(factory.atlasHookCalls.size(), 2u);
    EXPECT_EQ(factory.atlasHookCalls[0].record, nullptr);
    EXPECT_EQ(factory.atlasHookCalls[1].record, atlas);
    EXPECT_EQ(factory.atlasHookCalls[1].texture, &texture);
    EXPECT_EQ(static_cast<PlainTextureAtlasData*>(atlas)->texture, &texture);
    ASSERT_NE(factory.getTextureAtlasData("ui"), nullptr);
    // A factory scale of 1 takes the atlas's own (as its inverse); a frame
    // without an area is no frame.
    EXPECT_EQ(dumpAtlas(*atlas), "atlas atlas image=atlas.png 256x128 scale=2 format=3\n"
                                 "  region a (1,2,3,4) rotated=0\n"
                                 "  region b (10,20,30,40) rotated=1\n");
    // A scale other than 1 is used as given, 0.25 here, and replaces the atlas's own. With an
    // empty key the atlas is stored under the name in its JSON, "atlas".
    TextureAtlasData* scaled = factory.parseTextureAtlasData(kAtlas, nullptr, "", 0.25f);
    ASSERT_NE(scaled, nullptr);
    EXPECT_FLOAT_EQ(scaled->scale, 0.25f);
    EXPECT_EQ(factory.getTextureAtlasData("atlas")->front(), scaled); // under its own name

    // Counted before the failures, so that the equal count afterwards shows that both failed
    // parses gave their records back to the pool.
    const std::size_t inUse = objectsInUse();
    testsupport::OutputCapture capture;
    // A scale of 0 has no inverse and is refused; the second text breaks off inside its list. Both
    // return null, store nothing under "bad" and print one line.
    EXPECT_EQ(factory.parseTextureAtlasData(R"({"scale":0})", nullptr, "bad"), nullptr);
    EXPECT_EQ(factory.parseTextureAtlasData(R"({"SubTexture":[)", nullptr, "bad"), nullptr);
    EXPECT_EQ(factory.getTextureAtlasData("bad"), nullptr);
    EXPECT_EQ(objectsInUse(), inUse);
    EXPECT_EQ(testsupport::lines(capture.out()).size(), 2u);
}

TEST(FactoryTest, BinaryBytesGoToTheBinaryParserAndStayWithTheData) {
    PlainFactory factory;
    const std::string bytes = readFixture("mesh.dbbin");
    std::unique_ptr<char[]> block(new char[bytes.size()]);
    std::memcpy(block.get(), bytes.data(), bytes.size());
    const char* start = block.get();
    DragonBonesData* data = factory.parseDragonBonesData(std::move(block), bytes.size(), "bin");
    ASSERT_NE(data, nullptr);
    // Strictly greater than start, because the leading bytes and the header come before the
    // arrays.
    EXPECT_TRUE(data->binary > start && data->binary < start + bytes.size()); // read in place
    EXPECT_EQ(factory.getTextureAtlasData("bin")->size(), 1u);
    const std::string json = readFixture("mesh.json");
    // The temporary handle lives until the end of the full expression, long enough for dumpData to
    // read the data it holds.
    EXPECT_EQ(dumpData(*data), dumpData(*parseJson(json)));

    // Text (ending at its first zero byte) that starts like a binary file is
    // read as one, and ends too early.
    testsupport::OutputCapture capture;
    EXPECT_EQ(factory.parseDragonBonesData(bytes.c_str(), "text"), nullptr);
    EXPECT_EQ(factory.getDragonBonesData("text"), nullptr);
}

TEST(FactoryTest, AMalformedEmbeddedAtlasRejectsTheWholeFile) {
    PlainFactory factory;
    std::string text = readFixture("mesh.json");
    // Depends on how the fixture is written: the search text is 12 characters long, including one
    // space after the colon, and its first occurrence has to be the atlas's width. The check below
    // stops the test if the fixture no longer contains it.
    const std::size_t at = text.find("\"width\": 128");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 12, "\"width\": -1");
    const std::size_t inUse = objectsInUse();
    testsupport::OutputCapture capture;
    // The skeleton itself is well formed, but a negative width in its atlas fails the call as a
    // whole. Nothing may remain under the key, neither skeleton nor atlas, and the records made so
    // far go back to the pool.
    EXPECT_EQ(factory.parseDragonBonesData(text.c_str(), "rig"), nullptr);
    EXPECT_EQ(factory.getDragonBonesData("rig"), nullptr);
    EXPECT_EQ(factory.getTextureAtlasData("rig"), nullptr);
    EXPECT_EQ(objectsInUse(), inUse);
}

// Passing false takes an entry out without disposing it, which leaves the object to the caller;
// the default disposes it. The pointers may still be asked isInPool() afterwards, because pooled
// objects stay allocated.
TEST(FactoryTest, RemovingAndClearingDisposeOnlyWhenAsked) {
    PlainFactory factory;
    const std::string text = readFixture("fixture.json");
    DragonBonesData* kept = factory.parseDragonBonesData(text.c_str(), "kept");
    DragonBonesData* disposed = factory.parseDragonBonesData(text.c_str(), "disposed");
    TextureAtlasData* atlas = factory.parseTextureAtlasData(kAtlas, nullptr, "ui");
    // A second atlas under the same key joins the first in a list, unlike skeletons, where a key
    // holds one.
    TextureAtlasData* second = factory.parseTextureAtlasData(kAtlas, nullptr, "ui");
    ASSERT_EQ(factory.getTextureAtlasData("ui")->size(), 2u);

    factory.removeDragonBonesData("kept", false);
    factory.removeDragonBonesData("disposed");
    // Removing an unknown name has no effect.
    factory.removeDragonBonesData("never there");
    EXPECT_EQ(factory.getDragonBonesData("kept"), nullptr);
    EXPECT_FALSE(kept->isInPool());
    EXPECT_TRUE(disposed->isInPool());

    // Takes the whole list out, so both atlases now belong to the test. Only the first is added
    // again below.
    factory.removeTextureAtlasData("ui", false);
    EXPECT_EQ(factory.getTextureAtlasData("ui"), nullptr);
    EXPECT_FALSE(atlas->isInPool());
    factory.addTextureAtlasData(atlas, "ui");
    factory.addTextureAtlasData(atlas, "ui"); // once per list
    factory.addDragonBonesData(kept);
    EXPECT_EQ(factory.getTextureAtlasData("ui")->size(), 1u);

    factory.clear(false);
    EXPECT_TRUE(factory.getAllDragonBonesData().empty());
    EXPECT_FALSE(kept->isInPool());
    // Added again without a name, and so stored under the data's own, because clear(false) had
    // released it undisposed. The clear() that follows disposes what the factory holds.
    factory.addDragonBonesData(kept);
    factory.addTextureAtlasData(atlas);
    factory.clear();
    EXPECT_TRUE(kept->isInPool());
    EXPECT_TRUE(atlas->isInPool());
    // It was not added again after its list was removed, so clear() could not reach it and the
    // test gives it back itself.
    second->returnToPool();
}

TEST(FactoryTest, BuildPackagesFindDataArmatureAndSkin) {
    PlainFactory factory;
    const std::string text = readFixture("anim.json");
    ASSERT_NE(factory.parseDragonBonesData(text.c_str(), "heroData"), nullptr);
    BuildArmaturePackage package;
    ASSERT_TRUE(factory._fillBuildArmaturePackage(package, "heroData", "hero", "alt", ""));
    EXPECT_EQ(package.dataName, "heroData");
    EXPECT_EQ(package.textureAtlasName, "heroData"); // the data's key unless named
    EXPECT_EQ(package.skin->name, "alt");
    // An empty data name searches the stored skeletons and writes the key that matched into the
    // package. The package is the one filled above, so this also shows that its earlier skin and
    // atlas name are replaced.
    ASSERT_TRUE(factory._fillBuildArmaturePackage(package, "", "subArm", "nope", "atlas"));
    EXPECT_EQ(package.dataName, "heroData");
    EXPECT_EQ(package.textureAtlasName, "atlas");
    EXPECT_EQ(package.skin, package.armature->defaultSkin); // an unknown skin gives the default
    // A named data without the armature is searched no further unless asked to.
    EXPECT_FALSE(factory._fillBuildArmaturePackage(package, "other", "hero", "", ""));
    // Now the unknown name "other" no longer ends the search, and "hero" is found in "heroData".
    factory.autoSearch = true;
    EXPECT_TRUE(factory._fillBuildArmaturePackage(package, "other", "hero", "", ""));
}

// One accepted field is enough: "3.0" passes because its compatible version is "4.5". The last row
// shows that a version has to match as a whole, since "5.55" and "5.5.0" merely begin like an
// accepted one.
TEST(FactoryTest, VersionsAreReadFromEitherField) {
    const struct {
        const char* version;
        const char* compatibleVersion;
        bool accepted;
    } rows[] = {
        {"5.5", "", true}, {"5.6", "", true},  {"4.0", "", true}, {"3.0", "4.5", true},
        {"", "5.0", true}, {"6.0", "", false}, {"", "", false},   {"5.55", "5.5.0", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.version) + " / " + row.compatibleVersion);
        // The armature list is empty, so nothing but the two version fields can decide the
        // outcome.
        const std::string text = std::string(R"({"name":"v","version":")") + row.version +
                                 R"(","compatibleVersion":")" + row.compatibleVersion + R"(","armature":[]})";
        testsupport::OutputCapture capture;
        EXPECT_EQ(parseJson(text) != nullptr, row.accepted);
    }
}

TEST(FactoryTest, TheEmbeddedAtlasKeyMayBeCapitalised) {
    PlainFactory factory;
    std::string text = readFixture("mesh.json");
    const std::size_t at = text.find("\"textureAtlas\"");
    ASSERT_NE(at, std::string::npos);
    // The match begins at the quote, so the letter to change is one further on. Replacing it in
    // place keeps the rest of the text where it was.
    text[at + 1] = 'T';
    ASSERT_NE(factory.parseDragonBonesData(text.c_str(), "rig"), nullptr);
    ASSERT_NE(factory.getTextureAtlasData("rig"), nullptr);
    EXPECT_NE(factory.getTextureAtlasData("rig")->front()->getTexture("hand"), nullptr);
}
