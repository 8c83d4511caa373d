// Skeleton data shared by uuid: reference counts, the destroy callback's
// reports and the order in which an entry's objects go.
#include "engine/spine/EngineLoaders.h"
#include "engine/spine/SkeletonDataMgr.h"
#include "engine/spine/runtime/tests/support/SpineTestSupport.h"
#include "engine/spine/tests/SpineFixtures.h"

#include <algorithm>

using namespace spine;
using spinetest::SpineTest;

namespace {

// Checks how a SkeletonDataMgr counts the users of an entry and takes it apart after the last one.
// Registering hands data, atlas and loader to the manager and counts as the first reference;
// acquiring adds one and releasing drops one. At zero the entry leaves the map, its indices are
// reported to the callback, and then its objects are freed. The fixture keeps plain pointers to
// the latest entry and asks the test extension which addresses are still live, so they can be
// checked after the manager has freed them.
class DataManagerTest : public SpineTest {
protected:
    // Registers an entry of fresh data, atlas and loader under uuid.
    void registerEntry(const std::string& uuid, const std::vector<int>& indices) {
        data = new SkeletonData();
        atlas = spinetest::makeAtlas(spinetest::kTinyAtlas, nullptr);
        loader = new EngineAtlasAttachmentLoader(atlas);
        mgr.registerData(uuid, data, atlas, loader, indices);
    }
    bool alive(void* p) const { return spinetest::isLive(extension, p); }
    size_t freedAt(void* p) const {
        // The position in the order of freeing. A pointer that was not freed gives the list's
        // size, so check that both are gone before comparing two positions.
        return std::find(extension.freed.begin(), extension.freed.end(), p) - extension.freed.begin();
    }

    SkeletonDataMgr mgr;
    SkeletonData* data = nullptr;
    Atlas* atlas = nullptr;
    AttachmentLoader* loader = nullptr;
    std::vector<int> reported;
};

TEST_F(DataManagerTest, TheLastReleaseReportsEachIndexInOrderThenFreesDataAtlasAndLoader) {
    registerEntry("hero", {7, 3, 7});
    mgr.setDestroyCallback([this](int index) {
        // Every report comes before anything of the entry is freed.
        EXPECT_TRUE(alive(data) && alive(atlas) && alive(loader));
        EXPECT_FALSE(mgr.isRegistered("hero"));
        reported.push_back(index);
    });
    EXPECT_EQ(mgr.acquireData("hero"), data);
    EXPECT_EQ(mgr.acquireData("hero"), data);
    // One from registering and two from the acquires, so it takes three releases to end the entry.
    EXPECT_EQ(mgr.getReferenceCount("hero"), 3u);
    mgr.releaseData("hero");
    mgr.releaseData("hero");
    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(mgr.isRegistered("hero"));
    EXPECT_TRUE(alive(data));
    mgr.releaseData("hero");
    EXPECT_EQ(reported, (std::vector<int>{7, 3, 7}));
    EXPECT_FALSE(mgr.isRegistered("hero"));
    EXPECT_FALSE(alive(data) || alive(atlas) || alive(loader));
    EXPECT_LT(freedAt(data), freedAt(atlas));
    EXPECT_LT(freedAt(atlas), freedAt(loader));
    // A further release of the gone uuid changes nothing.
    mgr.releaseData("hero");
    EXPECT_EQ(reported.size(), 3u);
}

TEST_F(DataManagerTest, UnknownUuidsAreNotErrorsAndMakeNoEntry) {
    EXPECT_EQ(mgr.acquireData("nobody"), nullptr);
    mgr.releaseData("nobody");
    EXPECT_FALSE(mgr.isRegistered("nobody"));
    EXPECT_EQ(mgr.getReferenceCount("nobody"), 0u);
}

TEST_F(DataManagerTest, EntriesWithoutIndicesOrWithoutCallbackGoSilently) {
    int calls = 0;
    mgr.setDestroyCallback([&calls](int) { ++calls; });
    registerEntry("empty", {});
    mgr.releaseData("empty");
    EXPECT_EQ(calls, 0);
    mgr.setDestroyCallback(nullptr);
    registerEntry("quiet", {1, 2});
    mgr.releaseData("quiet");
    EXPECT_EQ(calls, 0);
    // Having no callback skips the reports only; the objects are freed all the same.
    EXPECT_FALSE(alive(data));
}

// What a callback does to the manager while an entry is being reported.
TEST_F(DataManagerTest, ACallbackMayClearReplaceOrReleaseWhileReporting) {
    struct Case {
        const char* name;
        std::vector<int> expectFirst, expectSecond;
    };
    // The manager looks up the current callback for each index. Cleared during index 1, it reports
    // nothing more; replaced there, it sends 2 and 3 to the new one.
    const Case cases[] = {
        {"clear", {1}, {}},
        {"replace", {1}, {2, 3}},
        {"release again", {1, 2, 3}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> first, second;
        const std::string what = c.name;
        registerEntry("u", {1, 2, 3});
        // Set anew for each case, since the case before may have left it cleared or replaced.
        mgr.setDestroyCallback([&, what](int index) {
            first.push_back(index);
            if (what == "clear") mgr.setDestroyCallback(nullptr);
            if (what == "replace") mgr.setDestroyCallback([&second](int i) { second.push_back(i); });
            if (what == "release again") mgr.releaseData("u"); // already erased: nothing
        });
        mgr.releaseData("u");
        EXPECT_EQ(first, c.expectFirst);
        EXPECT_EQ(second, c.expectSecond);
        EXPECT_FALSE(mgr.isRegistered("u"));
        EXPECT_FALSE(alive(data));
    }
}

TEST_F(DataManagerTest, RegisteringAnUnreferencedUuidAgainReplacesTheOldEntry) {
    mgr.setDestroyCallback([this](int index) { reported.push_back(index); });
    registerEntry("again", {4});
    SkeletonData* first = data;
    registerEntry("again", {5});
    EXPECT_EQ(reported, std::vector<int>{4});
    // The new data was allocated while the old still lived, so the two addresses differ and this
    // check is about the old object.
    EXPECT_FALSE(alive(first));
    EXPECT_EQ(mgr.acquireData("again"), data);
    // Registering and acquiring left two references, hence two releases before index 5 is
    // reported.
    mgr.releaseData("again");
    mgr.releaseData("again");
    EXPECT_EQ(reported, (std::vector<int>{4, 5}));
}

TEST_F(DataManagerTest, TheSharedManagerIsOneAndSeparateFromMadeOnes) {
    SkeletonDataMgr* shared = SkeletonDataMgr::getInstance();
    EXPECT_EQ(shared, SkeletonDataMgr::getInstance());
    registerEntry("mine", {});
    EXPECT_FALSE(shared->isRegistered("mine"));
    mgr.releaseData("mine");
}

} // namespace
