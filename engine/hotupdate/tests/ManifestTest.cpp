// Manifest reading, version rules, asset differences, units, search paths
// and the in-place document save.
#include "engine/hotupdate/Manifest.h"
#include "engine/host/FileUtils.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using engine::extension::AssetDiffType;
using engine::extension::compareManifestVersions;
using engine::extension::DownloadUnits;
using engine::extension::isContainedRelativePath;
using engine::extension::Manifest;

// Reference-counted manifests made on the stack side of a test.
struct Held {
    // Takes over the reference that `new` created, so no retain is needed. Copying a Held would
    // release the same manifest twice, so they are built in place.
    explicit Held(Manifest* m) : m(m) {}
    ~Held() { m->release(); }
    Manifest* operator->() const { return m; }
    // Open to the tests because hasSameVersion and diffAssets take a plain pointer.
    Manifest* m;
};

// Gives each test its own directory, removed afterwards. The path ends in a separator, so names
// are simply appended.
class ManifestTest : public ::testing::Test {
protected:
    void SetUp() override { dir = testsupport::makeTempDir("manifest-"); }
    void TearDown() override { testsupport::removeTree(dir); }
    std::string dir;
};

// Up to four numbers are compared as numbers, so 1.10.0 is newer than 1.9.9 and 2 is older than
// 10. Missing numbers count as 0, and a fifth or trailing letters are ignored. "abc" comes out
// newer than "1.0", as in a text comparison; taken as 0 it would be older.
TEST(ManifestVersions, ComparisonTable) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"1.10.0", "1.9.9", 1},
        {"1.2", "1.2.0.0", 0},
        {"1.2.3.4.5", "1.2.3.4", 0},
        {"1.2a", "1.2", 0},
        {"abc", "1.0", 1},
        {"", "0.0.0.1", -1},
        {"", "", 0},
        {"2", "10", -1},
        {"1.0", "abc", -1},
        {"-1.0", "0.0", -1},
        {"0.0.0.1", "", 1},
        {"3.0.0", "3.0.1", -1},
    };
    for (const Case& c : cases) {
        const int r = compareManifestVersions(c.a, c.b);
        // Reduces the result to -1, 0 or 1, since only its sign is promised.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

// A ".." component is refused even where the path would stay inside, as in a/../b. Dots within a
// name (a..b), a "." component and a trailing slash are accepted. A leading slash of either kind
// makes the path absolute.
TEST(ManifestPaths, ContainedRelativePathTable) {
    const std::map<std::string, bool> cases = {
        {"img/a.png", true}, {"a", true},     {"a/./b", true},     {"a..b/c", true},  {"", false},
        {"/etc/x", false},   {"\\x", false},  {"..", false},       {"a/../b", false}, {"a\\..\\b", false},
        {"a/..", false},     {"../a", false}, {"a/b/..\\", false}, {"dir/", true},
    };
    for (const auto& c : cases) EXPECT_EQ(isContainedRelativePath(c.first), c.second) << c.first;
}

// A key of the wrong type reads like a missing one and does not make the manifest fail. Where a
// name is repeated, the first usable entry wins.
TEST_F(ManifestTest, ReadsKeysAndIgnoresWrongTypes) {
    Held m(new Manifest(R"({
        "version": "1.0.2", "remoteVersionUrl": "http://h/v", "remoteManifestUrl": 5,
        "packageUrl": "base/dir", "engineVersion": "3.0",
        "groupVersions": {"g1": "2", "g2": 7, "g1": "9"},
        "updating": "yes",
        "assets": {
            "img/a.png": {"md5": "abc", "size": 1024, "compressed": false},
            "keyonly": {"size": 10.5, "downloadState": 1},
            "renamed": {"path": "sub/r.bin", "compressed": true, "size": 5000000000, "md5": 3},
            "notobject": "x",
            "img/a.png": {"md5": "second"}
        },
        "searchPaths": ["a", 3, "b/"]
    })",
                        "/w/"));
    ASSERT_TRUE(m->isLoaded());
    EXPECT_TRUE(m->isVersionLoaded());
    // "yes" is a string, not a boolean, so the flag keeps its default.
    EXPECT_FALSE(m->isUpdating());
    EXPECT_EQ(m->getVersion(), "1.0.2");
    EXPECT_EQ(m->getVersionFileUrl(), "http://h/v");
    EXPECT_EQ(m->getManifestFileUrl(), "");
    // The slash is added while reading, so that an asset's path can be appended directly.
    EXPECT_EQ(m->getPackageUrl(), "base/dir/");
    EXPECT_EQ(m->getManifestRoot(), "/w/");
    const auto& assets = m->getAssets();
    // Five entries give three assets: "notobject" is skipped because its value is a string, and
    // the second img/a.png because the name is already taken.
    ASSERT_EQ(assets.size(), 3u);
    const auto& a = assets.at("img/a.png");
    EXPECT_EQ(a.md5, "abc");
    EXPECT_EQ(a.path, "img/a.png");
    EXPECT_EQ(a.size, 1024.0f);
    // 3 is UNMARKED, the default for an entry without a downloadState.
    EXPECT_EQ(a.downloadState, 3);
    // Sizes are read only from integers, so 10.5 gives 0.
    EXPECT_EQ(assets.at("keyonly").size, 0.0f);
    EXPECT_EQ(assets.at("keyonly").path, "keyonly");
    EXPECT_EQ(assets.at("keyonly").downloadState, 1);
    EXPECT_EQ(assets.at("renamed").path, "sub/r.bin");
    EXPECT_TRUE(assets.at("renamed").compressed);
    // 5000000000 does not fit in 32 bits and gives 0 as well.
    EXPECT_EQ(assets.at("renamed").size, 0.0f);
    EXPECT_EQ(assets.at("renamed").md5, "");
    // The root comes first, then the entries in reverse order with a slash added where it is
    // missing. The 3 in the list is skipped.
    EXPECT_EQ(m->getSearchPaths(), (std::vector<std::string>{"/w/", "/w/b/", "/w/a/"}));

    // An empty package URL stays empty; a group that is not a string is "0"
    // and a repeated name keeps its first version (seen through hasSameVersion).
    Held other(new Manifest(R"({"version": "1.0.2", "packageUrl": "", "groupVersions": {"g1": "2", "g2": "0"}})", ""));
    EXPECT_EQ(other->getPackageUrl(), "");
    Held third(new Manifest(R"({"version": "1.0.2", "groupVersions": {"g1": "2", "g2": "0", "g1": "9"}})", ""));
    EXPECT_FALSE(m->hasSameVersion(other.m)); // m lists g1 twice
    Held twice(new Manifest(R"({"version": "1.0.2", "groupVersions": {"g1": "2", "g2": 7, "g1": "1"}})", ""));
    // The last g1 differs ("9" and "1"), yet they are equal: both lists are g1, g2, g1, and the
    // first version of g1 is "2" in both. The number 7 reads as "0" on both sides.
    EXPECT_TRUE(m->hasSameVersion(twice.m));
    EXPECT_FALSE(other->hasSameVersion(third.m));
    Held noGroups(new Manifest(R"({"version": "1.0.2"})", ""));
    Held noGroups2(new Manifest(R"({"version": "1.0.2", "assets": {}})", ""));
    // Without groups the version alone decides; an assets key makes no difference.
    EXPECT_TRUE(noGroups->hasSameVersion(noGroups2.m));
    Held reordered(new Manifest(R"({"version": "1.0.2", "groupVersions": {"g2": "0", "g1": "2"}})", ""));
    // The group names are compared as a list, so the same groups in another order are not equal.
    EXPECT_FALSE(other->hasSameVersion(reordered.m));
}

TEST_F(ManifestTest, FilesVersionFilesAndBadInput) {
    testsupport::writeFile(dir + "sub/project.manifest",
                           R"({"version": "2.0", "packageUrl": "http://p/", "assets": {"x": {"md5": "1"}}})");
    testsupport::writeFile(dir + "broken.manifest", "{ not json");
    // Valid JSON, but a manifest has to be an object.
    testsupport::writeFile(dir + "array.manifest", "[1, 2]");
    testsupport::writeFile(dir + "version.manifest",
                           R"({"version": "3.1", "packageUrl": "ignored", "updating": true})");

    Held m(new Manifest(dir + "sub/project.manifest"));
    ASSERT_TRUE(m->isLoaded());
    // A manifest read from a file takes the file's folder as its root.
    EXPECT_EQ(m->getManifestRoot(), dir + "sub/");

    Held v(new Manifest());
    v->parseVersionFile(dir + "version.manifest");
    EXPECT_TRUE(v->isVersionLoaded());
    // A version file sets only the version part. Its packageUrl is not read and the root stays
    // empty, but the updating flag is taken over.
    EXPECT_FALSE(v->isLoaded());
    EXPECT_TRUE(v->isUpdating());
    EXPECT_EQ(v->getVersion(), "3.1");
    EXPECT_EQ(v->getPackageUrl(), "");
    EXPECT_EQ(v->getManifestRoot(), "");
    // Only version-loaded: the updating flag is not touched.
    v->setUpdating(false);
    // setUpdating needs a fully loaded manifest, so the true that came from the file remains.
    EXPECT_TRUE(v->isUpdating());

    for (const char* bad : {"broken.manifest", "array.manifest", "missing.manifest"}) {
        Held b(new Manifest(dir + bad));
        EXPECT_FALSE(b->isLoaded()) << bad;
        EXPECT_FALSE(b->isVersionLoaded()) << bad;
    }
    Held empty(new Manifest("", "/root/"));
    EXPECT_FALSE(empty->isLoaded());
    // The given root is not taken over when the text is empty.
    EXPECT_EQ(empty->getManifestRoot(), "");

    // Reading again clears what was read before; a missing file does not
    // bring back the document read earlier.
    Held again(new Manifest(dir + "sub/project.manifest"));
    again->parseFile(dir + "missing.manifest");
    EXPECT_FALSE(again->isLoaded());
    // Tried through both readers, because each could otherwise fall back on the document kept from
    // the first read.
    again->parseVersionFile(dir + "missing.manifest");
    EXPECT_FALSE(again->isVersionLoaded());
    m->parseFile(dir + "broken.manifest");
    EXPECT_FALSE(m->isLoaded());
    // Clearing happens before the new text is judged, so a failed read leaves an empty manifest,
    // not the old one.
    EXPECT_TRUE(m->getAssets().empty());
    EXPECT_EQ(m->getVersion(), "");
}

// Assets are matched by key and compared by md5. "blank" counts as equal because a missing md5
// reads as an empty one.
TEST_F(ManifestTest, DiffAndUnfinishedUnits) {
    Held local(new Manifest(R"({"assets": {
        "same": {"md5": "1"}, "blank": {}, "changed": {"md5": "a", "path": "old/c"}, "gone": {"md5": "g", "path": "p/gone"}
    }})",
                            "/l/"));
    Held remote(new Manifest(R"({"packageUrl": "http://p", "assets": {
        "same": {"md5": "1"}, "blank": {"md5": ""}, "changed": {"md5": "b", "path": "new/c", "downloadState": 0},
        "added": {"md5": "n", "size": 7, "downloadState": 1},
        "done": {"md5": "d", "downloadState": 2}, "plain": {"md5": "e"}
    }})",
                             "/r/"));
    auto diff = local->diffAssets(remote.m);
    std::map<std::string, std::pair<AssetDiffType, std::string>> got;
    // Added and modified assets carry the other manifest's data, hence new/c. A deleted one exists
    // only locally and carries p/gone. An asset's download state plays no part: "done" is still
    // listed as added.
    for (const auto& d : diff) got[d.first] = {d.second.type, d.second.asset.path};
    const std::map<std::string, std::pair<AssetDiffType, std::string>> want = {
        {"changed", {AssetDiffType::MODIFIED, "new/c"}}, {"gone", {AssetDiffType::DELETED, "p/gone"}},
        {"added", {AssetDiffType::ADDED, "added"}},      {"done", {AssetDiffType::ADDED, "done"}},
        {"plain", {AssetDiffType::ADDED, "plain"}},
    };
    EXPECT_EQ(got, want);
    EXPECT_TRUE(remote->diffAssets(remote.m).empty());

    DownloadUnits units;
    // Put in beforehand to show that a unit already in the map is left as it is.
    units["added"].url = "kept";
    remote->collectUnfinishedUnits(&units);
    // Only states 0 and 1 are collected: "changed" and "added". "done" is 2, and "plain" has no
    // state and so counts as 3.
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units["added"].url, "kept");
    EXPECT_EQ(units["changed"].url, "http://p/new/c");
    EXPECT_EQ(units["changed"].storagePath, "/r/new/c");
    // The id is the asset's key, while the URL and the storage path are built from its path.
    EXPECT_EQ(units["changed"].customId, "changed");
    units.clear();
    // With the map empty, "added" now gets its real size and path.
    remote->collectUnfinishedUnits(&units);
    EXPECT_EQ(units["added"].size, 7.0f);
    EXPECT_EQ(units["added"].storagePath, "/r/added");
}

TEST_F(ManifestTest, PrependsSearchPathsToTheFileLayer) {
    auto* files = engine::FileUtils::getInstance();
    // The file layer is shared by the whole process, so its search paths are put back at the end.
    const std::vector<std::string> saved = files->getSearchPaths();
    // The file layer keeps its default root at the end of whatever it is given.
    auto with = [&](std::vector<std::string> front, const std::vector<std::string>& base) {
        front.insert(front.end(), base.begin(), base.end());
        return front;
    };
    files->setSearchPaths({"/x/"});
    // Read back instead of assumed, so the test need not know what the file layer adds.
    const std::vector<std::string> base = files->getSearchPaths();
    Held m(new Manifest(R"({"searchPaths": ["a", "b/"]})", "/w/"));
    m->prependToFileSearchPaths();
    // Here the entries keep the manifest's order and the root follows them, the reverse of what
    // getSearchPaths returns.
    EXPECT_EQ(files->getSearchPaths(), with({"/w/a/", "/w/b/", "/w/"}, base));
    // The root is not inserted twice; the search paths are.
    m->prependToFileSearchPaths();
    EXPECT_EQ(files->getSearchPaths(), with({"/w/a/", "/w/b/", "/w/a/", "/w/b/", "/w/"}, base));
    files->setSearchPaths({"/x/", "/w/"});
    const std::vector<std::string> already = files->getSearchPaths();
    Held bare(new Manifest(R"({"version": "1"})", "/w/"));
    bare->prependToFileSearchPaths();
    // The root is already listed behind /x/, and it is neither added again nor moved forward.
    EXPECT_EQ(files->getSearchPaths(), already);
    files->setSearchPaths(saved);
}

TEST_F(ManifestTest, SearchPathsThatLeaveTheStorageAreSkippedWithALogLine) {
    // The same rule for a downloaded manifest's text and a cached manifest's file.
    const std::string json = R"({"searchPaths": ["ok", "../../../../etc", "/etc", "a/../../b", "..\\up", "", "c\\d"]})";
    testsupport::writeFile(dir + "store/project.manifest", json);
    for (bool fromFile : {false, true}) {
        // Begins before the manifest is read, so a line logged while reading would be caught too.
        testsupport::OutputCapture capture;
        Held m(fromFile ? new Manifest(dir + "store/project.manifest") : new Manifest(json, dir + "store/"));
        const std::string root = dir + "store/";
        // Of seven entries three stay, in reverse order: c\d, the empty one, which stands for the
        // root itself, and ok. A backslash alone is no reason to refuse an entry.
        EXPECT_EQ(m->getSearchPaths(), (std::vector<std::string>{root, root + "c\\d/", root, root + "ok/"}))
            << fromFile;
        // One line for each refused entry, in the manifest's order, and none for the empty entry.
        EXPECT_EQ(testsupport::lines(capture.out()),
                  (std::vector<std::string>{
                      "Manifest search path \"../../../../etc\" leaves the storage directory: skipped",
                      "Manifest search path \"/etc\" leaves the storage directory: skipped",
                      "Manifest search path \"a/../../b\" leaves the storage directory: skipped",
                      "Manifest search path \"..\\up\" leaves the storage directory: skipped",
                  }))
            << fromFile;
    }
}

TEST_F(ManifestTest, AStateIsSavedInTheEntryTheAssetWasReadFrom) {
    const std::string path = dir + "project.manifest";
    // "e" occurs three times: first as a string, which is not an asset, then as the entry that is
    // used, then as a duplicate that is ignored.
    testsupport::writeFile(path, R"({"version":"1.0","assets":{"e":"str","e":{"md5":"1"},"e":{"md5":"2"}}})");
    Held m(new Manifest(path));
    ASSERT_TRUE(m->isLoaded());
    ASSERT_EQ(m->getAssets().at("e").md5, "1");
    // Looking up "e" in the document by name alone would find the string first, so the state has
    // to go to the second entry.
    m->markAssetState("e", 2);
    m->saveJson(path);
    Held back(new Manifest(path));
    EXPECT_EQ(back->getAssets().at("e").md5, "1");
    EXPECT_EQ(back->getAssets().at("e").downloadState, 2);
}

// Covers the ways a state can meet an entry: replacing a value of the wrong type (a), replacing a
// number (b) and adding a missing key (c).
TEST_F(ManifestTest, SaveKeepsUnknownKeysAndWritesStates) {
    const std::string path = dir + "project.manifest";
    testsupport::writeFile(path, R"({"version":"1.0","custom":{"keep":[1,2]},"assets":{)"
                                 R"("a":{"md5":"1","downloadState":"bad"},"b":{"md5":"2","downloadState":1},)"
                                 R"("c":{"md5":"3"},"d":"str"}})");
    Held m(new Manifest(path));
    ASSERT_TRUE(m->isLoaded());
    m->markAssetState("a", 2);
    m->markAssetState("b", 0);
    m->markAssetState("c", 1);
    // "d" is a string and "missing" is not in the file. Neither is an asset, so marking them
    // changes nothing and adds no entry.
    m->markAssetState("d", 1);
    m->markAssetState("missing", 1);
    m->setUpdating(true);
    EXPECT_TRUE(m->isUpdating());
    m->saveJson(path);
    // Compared as exact text: key order and the unknown "custom" stay, new keys go to the end of
    // their object, and the file ends in a newline.
    EXPECT_EQ(testsupport::readFile(path), R"({
    "version": "1.0",
    "custom": {
        "keep": [
            1,
            2
        ]
    },
    "assets": {
        "a": {
            "md5": "1",
            "downloadState": 2
        },
        "b": {
            "md5": "2",
            "downloadState": 0
        },
        "c": {
            "md5": "3",
            "downloadState": 1
        },
        "d": "str"
    },
    "updating": true
}
)");
    Held back(new Manifest(path));
    EXPECT_TRUE(back->isUpdating());
    EXPECT_EQ(back->getAssets().at("c").downloadState, 1);
    EXPECT_EQ(back->getAssets().at("a").downloadState, 2);
    // The key exists now, so this changes its value in place instead of adding it.
    back->setUpdating(false);
    back->saveJson(path);
    EXPECT_NE(testsupport::readFile(path).find("\"updating\": false"), std::string::npos);
}

} // namespace
