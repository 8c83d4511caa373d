// The engine's factory: the shared instance and the runtime object, loading
// skeleton and atlas files, lookups by texture index and uuid, the clock, and
// its place in the middleware manager.
#include "engine/dragonbones/EngineArmatureDisplay.h"
#include "engine/dragonbones/EngineFactory.h"
#include "engine/dragonbones/EngineTextureAtlasData.h"
#include "engine/dragonbones/runtime/armature/Armature.h"
#include "engine/dragonbones/runtime/core/BaseObject.h"
#include "engine/dragonbones/runtime/core/DragonBones.h"
#include "engine/dragonbones/runtime/model/DragonBonesData.h"
#include "engine/dragonbones/tests/support/EngineFactory.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/middleware/MiddlewareManager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

using dragonBones::EngineFactory;
using engine::middleware::MiddlewareManager;

// Reads in binary mode, so the bytes of a ".dbbin" file arrive unchanged. A file that cannot be
// opened gives an empty string and no error, so a caller has to check the contents before relying
// on them.
std::string readFixture(const std::string& name) {
    std::ifstream in(std::string(DB_FIXTURES_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Compares addresses and calls nothing on the producer, so a test can still ask about a factory
// after destroyFactory.
bool managerHas(engine::middleware::IMiddleware* producer) {
    const auto& list = MiddlewareManager::getInstance()->getUpdateList();
    return std::find(list.begin(), list.end(), producer) != list.end();
}

// Gives each test a temporary directory of its own and, at the end, takes down the shared factory,
// the object pool and the middleware manager. These are process-wide, so whatever a test left in
// them would otherwise reach the next one.
class FactoryTest : public ::testing::Test {
protected:
    FactoryTest() {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
        // The pointer it returns is into that local array, and assigning to dir copies the name
        // before the array goes out of scope.
        char pattern[] = "/tmp/dbfactoryXXXXXX";
        dir = mkdtemp(pattern);
    }
    ~FactoryTest() override {
        // getFactory creates the shared factory when there is none, so isInit is asked first to
        // avoid making one just to clear it. The pool is cleared after the factory and the
        // autoreleased objects are gone, since those steps can still return objects to it.
        if (EngineFactory::isInit()) EngineFactory::getFactory()->clear(true);
        EngineFactory::destroyFactory();
        engine::drainAutoreleasePool();
        dragonBones::BaseObject::clearPool();
        MiddlewareManager::destroyInstance();
        // The files go first because rmdir removes nothing but an empty directory. A path written
        // twice is listed twice; its second remove fails and the result is ignored.
        for (const std::string& file : files) std::remove(file.c_str());
        rmdir(dir.c_str());
    }
    // Writing a name again replaces the file's contents. The stream is a temporary that is flushed
    // and closed at the end of its statement, so the file is complete before the path is returned.
    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        files.push_back(path);
        return path;
    }
    std::string dir;
    std::vector<std::string> files;
};

TEST_F(FactoryTest, OneSharedFactoryDrivenByTheManagerUntilDestroyed) {
    EXPECT_FALSE(EngineFactory::isInit());
    // Asking for the clock must not create the factory: it gives null until getFactory has run.
    EXPECT_EQ(EngineFactory::getClock(), nullptr);
    EngineFactory* factory = EngineFactory::getFactory();
    EXPECT_TRUE(EngineFactory::isInit());
    EXPECT_EQ(EngineFactory::getFactory(), factory);
    EXPECT_TRUE(managerHas(factory));
    EXPECT_EQ(factory->getRenderOrder(), 0u);
    ASSERT_NE(factory->getSoundEventManager(), nullptr);
    EXPECT_EQ(factory->getSoundEventManager()->getArmature(), nullptr);

    // A second factory shares the runtime object and is not driven.
    auto* second = new EngineFactory();
    EXPECT_EQ(second->getDragonBones(), factory->getDragonBones());
    EXPECT_FALSE(managerHas(second));

    // The scale belongs to the shared runtime object, so 0 set through one factory is read back
    // through the other.
    factory->setTimeScale(0);
    EXPECT_EQ(factory->getTimeScale(), 0);
    EXPECT_EQ(second->getTimeScale(), 0);

    EngineFactory::destroyFactory();
    EXPECT_FALSE(EngineFactory::isInit());
    EXPECT_FALSE(managerHas(factory));
    EXPECT_EQ(EngineFactory::getClock(), nullptr);
    // The survivor has no runtime object left and does nothing with it.
    EXPECT_EQ(second->getDragonBones(), nullptr);
    // Without a runtime object the 3 has nowhere to go, and the getter falls back to 1.
    second->setTimeScale(3);
    EXPECT_EQ(second->getTimeScale(), 1);
    second->update(1);
    second->render(1);
    // This factory came from new and is not the shared instance, so destroyFactory does not cover
    // it.
    delete second;

    // A new shared factory starts a new runtime object and is driven again.
    EngineFactory* again = EngineFactory::getFactory();
    EXPECT_TRUE(managerHas(again));
    ASSERT_NE(EngineFactory::getClock(), nullptr);
    // The 0 set earlier went away with the old runtime object.
    EXPECT_EQ(again->getTimeScale(), 1);
}

TEST_F(FactoryTest, SkeletonFilesAreReadAsTextOrBytesByTheirPath) {
    EngineFactory* factory = EngineFactory::getFactory();
    const std::string json = readFixture("anim.json");
    const std::string binary = readFixture("anim.dbbin");
    ASSERT_FALSE(json.empty());
    // Checks the four signature bytes, and also fails if the fixture could not be read.
    ASSERT_EQ(binary.compare(0, 4, "DBDT"), 0);
    struct Case {
        const char* file;
        const std::string* bytes;
    };
    // A name merely holding ".json" is text; the rest are bytes, JSON or not.
    const Case cases[] = {{"a.json", &json}, {"a.json.bak", &json}, {"b.dbbin", &binary}, {"c.bytes", &json}};
    // The counter gives the cases the names d0 to d3, so none of them finds data stored by an
    // earlier case.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string name = "d" + std::to_string(n++);
        dragonBones::DragonBonesData* data = factory->loadDragonBonesFile(write(c.file, *c.bytes), name);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(factory->getDragonBonesData(name), data);
        // Loaded again by name: the same data, not parsed again.
        EXPECT_EQ(factory->loadDragonBonesFile(write(c.file, "garbage"), name), data);
    }
    // With an empty name every load parses (and is stored under the data's own name).
    dragonBones::DragonBonesData* first = factory->loadDragonBonesFile(write("e.json", json));
    ASSERT_NE(first, nullptr);
    // The data sits under its own name, so that is the key to remove before the second load stores
    // data of the same name. The first pointer is not used after this.
    factory->removeDragonBonesData(first->name);
    EXPECT_NE(factory->loadDragonBonesFile(write("e.json", json)), nullptr);

    // Only ".dbbin" paths are read by the path parser; anything else is the text.
    EXPECT_NE(factory->parseDragonBonesDataByPath(write("f.dbbin", binary), "byPath"), nullptr);
    // The file exists and holds good JSON, but its path is itself taken as the JSON text, which
    // does not parse.
    EXPECT_EQ(factory->parseDragonBonesDataByPath(write("g.json", json), "pathAsText"), nullptr);
    EXPECT_NE(factory->parseDragonBonesDataByPath(json, "text"), nullptr);
    EXPECT_EQ(factory->parseDragonBonesDataByPath(dir + "/missing.dbbin", "missing"), nullptr);
}

// All cases share the name "bad" on purpose. If a failed load stored anything under it, the next
// load would find that entry and return it instead of null.
TEST_F(FactoryTest, MissingOrMalformedFilesGiveNullAndKeepNothing) {
    EngineFactory* factory = EngineFactory::getFactory();
    const std::string binary = readFixture("anim.dbbin");
    const std::string json = readFixture("anim.json");
    const struct {
        // The bytes are a std::string because the run of 64 zero bytes would end at once as a C
        // string.
        const char* file;
        std::string bytes;
    } cases[] = {
        {"cut.dbbin", binary.substr(0, binary.size() / 2)},
        {"cut.json", json.substr(0, json.size() / 2)},
        {"empty.json", ""},
        {"zeros.bin", std::string(64, '\0')},
        {"header.dbbin", "DBDT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(factory->loadDragonBonesFile(write(c.file, c.bytes), "bad"), nullptr);
        // The same bytes go through the path parser too. The added ending makes it open the file:
        // "cut.json" becomes "pcut.json.dbbin".
        EXPECT_EQ(factory->parseDragonBonesDataByPath(write(std::string("p") + c.file + ".dbbin", c.bytes), "bad"),
                  nullptr);
    }
    EXPECT_EQ(factory->loadDragonBonesFile(dir + "/nothing.json", "bad"), nullptr);
    EXPECT_TRUE(factory->getAllDragonBonesData().empty());
    EXPECT_TRUE(factory->getAllTextureAtlasData().empty());
    EXPECT_EQ(factory->loadTextureAtlasFile(write("empty.atlas.json", ""), "bad"), nullptr);
    EXPECT_EQ(factory->loadTextureAtlasFile(dir + "/nothing.atlas.json", "bad"), nullptr);
}

TEST_F(FactoryTest, AtlasFilesPrefixTheirImagePathsAndRecordsAreFoundByTextureIndex) {
    EngineFactory* factory = EngineFactory::getFactory();
    const std::string atlas = R"({"name":"hero","imagePath":"hero.png","width":16,"height":16,"SubTexture":[
        {"name":"a","x":0,"y":0,"width":4,"height":4}]})";
    // The image path in the file is relative to the atlas file, so "hero.png" comes back with the
    // directory of hero.json in front.
    dragonBones::TextureAtlasData* fromFile = factory->loadTextureAtlasFile(write("hero.json", atlas), "hero");
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(fromFile->imagePath, dir + "/hero.png");

    // Records under one name, with and without a texture.
    engine::middleware::Texture2D* textures[] = {dbtest::makeTexture(16, 16), dbtest::makeTexture(16, 16)};
    // Both records will share the name "hero", so the texture index is what tells them apart.
    textures[0]->setRealTextureIndex(3);
    textures[1]->setRealTextureIndex(4);
    // With the one loaded from the file, "hero" holds three records once both of these are parsed.
    auto* three = static_cast<dragonBones::EngineTextureAtlasData*>(
        factory->parseTextureAtlasData(atlas.c_str(), textures[0], "hero"));
    auto* four = static_cast<dragonBones::EngineTextureAtlasData*>(
        factory->parseTextureAtlasData(atlas.c_str(), textures[1], "hero"));
    EXPECT_EQ(factory->getTextureAtlasDataByIndex("hero", 3), three);
    EXPECT_EQ(factory->getTextureAtlasDataByIndex("hero", 4), four);
    EXPECT_EQ(factory->getTextureAtlasDataByIndex("hero", 5), nullptr);
    EXPECT_EQ(factory->getTextureAtlasDataByIndex("other", 3), nullptr);

    factory->removeTextureAtlasDataByIndex("hero", 3);
    EXPECT_EQ(factory->getTextureAtlasDataByIndex("hero", 3), nullptr);
    // Three records less the one with index 3 leaves the file's record and the one with index 4.
    EXPECT_EQ(factory->getTextureAtlasData("hero")->size(), 2u);
    factory->removeTextureAtlasDataByIndex("hero", 4);
    // The record without texture is never matched, so the name stays.
    ASSERT_NE(factory->getTextureAtlasData("hero"), nullptr);
    EXPECT_EQ(factory->getTextureAtlasData("hero")->size(), 1u);
    // Takes the file's record away with the name. The other two have already left the list, so
    // this does not reach them and their pointers can still be used below.
    factory->removeTextureAtlasData("hero", true);
    factory->parseTextureAtlasData(atlas.c_str(), textures[0], "solo");
    // This name has a single record, so removing it empties the list and the name goes as well.
    factory->removeTextureAtlasDataByIndex("solo", 3);
    EXPECT_EQ(factory->getTextureAtlasData("solo"), nullptr);
    // Taken out, not pooled: their owner gives them back.
    three->returnToPool();
    four->returnToPool();
    // makeTexture leaves a reference with its caller, which is given up here.
    for (auto* texture : textures) texture->release();
}

// A skeleton goes when its name contains the given text anywhere. "abc" takes "abc", "xabc" and
// "abcd" but leaves "ab", which is too short to contain it; "zzz" matches none.
TEST_F(FactoryTest, SkeletonsAreRemovedByUuidSubstring) {
    const std::string json = readFixture("anim.json");
    const struct {
        const char* uuid;
        std::set<std::string> kept;
    } cases[] = {
        {"abc", {"ab"}},
        {"", {}},
        {"zzz", {"abc", "xabc", "abcd", "ab"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uuid);
        // Fetched inside the loop because each round ends by destroying the factory, so all four
        // names are parsed afresh for the next case.
        EngineFactory* factory = EngineFactory::getFactory();
        for (const char* name : {"abc", "xabc", "abcd", "ab"}) {
            ASSERT_NE(factory->parseDragonBonesData(json.c_str(), name), nullptr);
        }
        factory->removeDragonBonesDataByUUID(c.uuid);
        std::set<std::string> kept;
        for (const auto& entry : factory->getAllDragonBonesData()) kept.insert(entry.first);
        EXPECT_EQ(kept, c.kept);
        factory->clear(true);
        EngineFactory::destroyFactory();
    }
}

TEST_F(FactoryTest, BuiltArmaturesHaveEngineDisplaysThatLiveUntilTheArmatureIsCleared) {
    EngineFactory* factory = EngineFactory::getFactory();
    ASSERT_NE(factory->parseDragonBonesData(readFixture("anim.json").c_str(), "hero"), nullptr);
    EXPECT_EQ(factory->buildArmatureDisplay("nobody", "hero"), nullptr);
    dragonBones::EngineArmatureDisplay* display = factory->buildArmatureDisplay("hero", "hero");
    ASSERT_NE(display, nullptr);
    dragonBones::Armature* armature = display->getArmature();
    ASSERT_NE(armature, nullptr);
    // The cast selects the display's proxy base, the type that getProxy is compared as.
    EXPECT_EQ(armature->getProxy(), static_cast<dragonBones::IArmatureProxy*>(display));
    EXPECT_EQ(display->getAnimation(), armature->getAnimation());
    for (dragonBones::Slot* slot : armature->getSlots()) {
        EXPECT_NE(dynamic_cast<dragonBones::EngineSlot*>(slot), nullptr);
    }
    // Drops the autoreleased reference, so the counts below cover lasting references alone.
    engine::drainAutoreleasePool();
    // The armature's reference alone keeps it; a script's dbClear cannot take it twice.
    display->retain();
    EXPECT_EQ(display->getReferenceCount(), 2u);
    factory->add(armature);
    display->dispose();
    EXPECT_EQ(display->getArmature(), nullptr);
    // Once this update of zero length has run, the disposed armature has let go of the display:
    // the count falls from 2 to 1, the test's own reference.
    factory->update(0);
    EXPECT_EQ(display->getReferenceCount(), 1u);
    display->dbClear();
    EXPECT_EQ(display->getReferenceCount(), 1u);
    // Gives up the last reference, so the display must not be used after this.
    display->release();
}

} // namespace
