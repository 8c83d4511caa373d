/*
 * Checks how a file name becomes a full path. A name may first be swapped through the lookup
 * dictionary, then search paths and resolutions are tried in order, and a hit is kept in a cache.
 * That cache is the state to watch: several tests change files or paths after a lookup and need
 * purgeCachedEntries before the change shows. The rest covers path normalising, the writable
 * folder, replacing the instance, and lookups from several threads.
 */
#include "TempDir.h"

#include <thread>
#include <vector>

using engine::FileUtils;
using engine::Value;
using engine::ValueMap;

TEST_F(FileTest, InitialStateResolvesInTheBundleAndCaches) {
    put(bundle + "main.js", "x");
    // The one empty entry stands for the bundle itself, as the default resource root is empty. It
    // is not reported among the original paths, which hold just what the caller gave.
    EXPECT_EQ(fu->getSearchPaths(), std::vector<std::string>{""});
    EXPECT_EQ(fu->getSearchResolutionsOrder(), std::vector<std::string>{""});
    EXPECT_TRUE(fu->getOriginalSearchPaths().empty());
    EXPECT_EQ(fu->fullPathForFilename("main.js"), bundle + "main.js");

    // Served from the cache even after the file is gone, until purged.
    unlink((bundle + "main.js").c_str());
    EXPECT_EQ(fu->fullPathForFilename("main.js"), bundle + "main.js");
    fu->purgeCachedEntries();
    EXPECT_EQ(fu->fullPathForFilename("main.js"), "");
}

TEST_F(FileTest, MissesAreNeverCached) {
    EXPECT_EQ(fu->fullPathForFilename("later.js"), "");
    // Asked twice before the file exists: had either miss been stored, the lookup after put would
    // still return an empty string.
    EXPECT_EQ(fu->fullPathForFilename("later.js"), "");
    put(bundle + "later.js", "x");
    EXPECT_EQ(fu->fullPathForFilename("later.js"), bundle + "later.js");
    EXPECT_EQ(fu->fullPathForFilename(""), "");
}

TEST_F(FileTest, SearchPathsAndResolutionsTable) {
    put(bundle + "both.js", "bundle");
    put(bundle + "bundleonly.js", "bundle");
    put(docs + "hot/both.js", "docs");
    put(bundle + "img/hd/a.png", "hd");
    put(bundle + "img/a.png", "sd");
    put(bundle + "img/b.png", "sd");
    put(docs + "hot/img/hd/b.png", "hot hd");

    fu->setSearchPaths({docs + "hot"});
    // The stored path gains a final slash and is followed by the default root, while the original
    // list keeps the text exactly as given.
    EXPECT_EQ(fu->getSearchPaths(), (std::vector<std::string>{docs + "hot/", ""}));
    EXPECT_EQ(fu->getOriginalSearchPaths(), std::vector<std::string>{docs + "hot"});
    fu->setSearchResolutionsOrder({"hd"});
    EXPECT_EQ(fu->getSearchResolutionsOrder(), (std::vector<std::string>{"hd/", ""}));

    struct Case {
        const char* name;
        std::string expected;
    };
    // For img/b.png the order is hot/img/hd, hot/img, then the bundle's img/hd and img. The file
    // exists in the first and the last of these, and the first hit wins.
    const Case cases[] = {
        {"both.js", docs + "hot/both.js"},           // the writable copy wins
        {"bundleonly.js", bundle + "bundleonly.js"}, // the default root comes last
        {"img/a.png", bundle + "img/hd/a.png"},      // resolution between the folder and the name
        {"img/b.png", docs + "hot/img/hd/b.png"},    // search paths outer, resolutions inner
        {"img/c.png", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(fu->fullPathForFilename(c.name), c.expected) << c.name;

    unlink((bundle + "img/hd/a.png").c_str());
    // Without the purge the lookup would still return the deleted hd path. After it, the empty
    // resolution finds the plain img/a.png.
    fu->purgeCachedEntries();
    EXPECT_EQ(fu->fullPathForFilename("img/a.png"), bundle + "img/a.png");
}

TEST_F(FileTest, ResolutionOrderRules) {
    struct Case {
        std::vector<std::string> given;
        std::vector<std::string> expected;
    };
    // Entries gain a final slash, and an empty entry is appended when none is given. One that is
    // given keeps its place, so {"", "hd/"} tries the plain folder before hd.
    const Case cases[] = {
        {{"hd"}, {"hd/", ""}},
        {{"hd", ""}, {"hd/", ""}},
        {{"", "hd/"}, {"", "hd/"}},
        {{"a", "b/"}, {"a/", "b/", ""}},
    };
    for (const Case& c : cases) {
        fu->setSearchResolutionsOrder(c.given);
        EXPECT_EQ(fu->getSearchResolutionsOrder(), c.expected);
    }
    fu->setSearchResolutionsOrder({"hd"});
    fu->addSearchResolutionsOrder("x", true);
    fu->addSearchResolutionsOrder("y");
    // With true the entry goes to the front, otherwise to the end. "y/" therefore lands behind the
    // empty entry and is tried after the plain folder.
    EXPECT_EQ(fu->getSearchResolutionsOrder(), (std::vector<std::string>{"x/", "hd/", "", "y/"}));
}

TEST_F(FileTest, AddSearchPathKeepsEarlierResults) {
    put(bundle + "a.js", "bundle");
    put(docs + "a.js", "docs");
    EXPECT_EQ(fu->fullPathForFilename("a.js"), bundle + "a.js");
    fu->addSearchPath(docs, true);
    EXPECT_EQ(fu->getSearchPaths(), (std::vector<std::string>{docs, ""}));
    EXPECT_EQ(fu->getOriginalSearchPaths(), std::vector<std::string>{docs});
    // The bundle path was cached by the first lookup, and addSearchPath leaves the cache alone.
    // The docs copy wins only after the purge.
    EXPECT_EQ(fu->fullPathForFilename("a.js"), bundle + "a.js");
    fu->purgeCachedEntries();
    EXPECT_EQ(fu->fullPathForFilename("a.js"), docs + "a.js");

    // Added at the end, so it is searched after the bundle root.
    fu->addSearchPath("sub");
    EXPECT_EQ(fu->getSearchPaths(), (std::vector<std::string>{docs, "", "sub/"}));
}

TEST_F(FileTest, DefaultResourceRootPrefixesRelativeSearchPaths) {
    put(bundle + "res/a.js", "x");
    fu->setSearchPaths({"sub", "/abs"});
    EXPECT_EQ(fu->getSearchPaths(), (std::vector<std::string>{"sub/", "/abs/", ""}));
    fu->setDefaultResourceRootPath("res");
    EXPECT_EQ(fu->getDefaultResourceRootPath(), "res/");
    // Changing the root also rewrites paths set earlier: "sub" becomes "res/sub/", the absolute
    // path stays as it is, and the default entry turns into "res/".
    EXPECT_EQ(fu->getSearchPaths(), (std::vector<std::string>{"res/sub/", "/abs/", "res/"}));
    EXPECT_EQ(fu->fullPathForFilename("a.js"), bundle + "res/a.js");
    fu->setSearchPaths({"res/"});
    // The given name still receives the prefix, and no separate "res/" entry follows it.
    EXPECT_EQ(fu->getSearchPaths(), (std::vector<std::string>{"res/res/"}));
}

TEST_F(FileTest, AbsoluteNamesAreNormalisedWithoutCheck) {
    // Nothing exists at this path; an absolute name gets its text tidied and is returned without a
    // look at the disk.
    EXPECT_EQ(fu->fullPathForFilename("/no/such/../file"), "/no/file");
    // A folder counts as existing here, not just a regular file.
    EXPECT_TRUE(fu->isFileExist(bundle + "../bundle/"));
    EXPECT_FALSE(fu->isFileExist(bundle + "nothing"));
    put(bundle + "dir/f.txt", "x");
    EXPECT_TRUE(fu->isFileExist("dir/f.txt"));
    EXPECT_TRUE(fu->isFileExist("dir/../dir/f.txt"));
    EXPECT_FALSE(fu->isFileExist("dir/g.txt"));
}

TEST_F(FileTest, LookupDictionaryFiles) {
    put(bundle + "a.png", "a");
    put(bundle + "b.png", "b");
    // ASSERT_TRUE inside the lambda leaves only the lambda, so after a failed write the test
    // records the failure and runs on.
    auto writeDict = [&](const std::string& name, int version, bool withMetadata) {
        ValueMap filenames{{"a.png", Value("b.png")}};
        ValueMap dict{{"filenames", Value(filenames)}};
        if (withMetadata) dict["metadata"] = Value(ValueMap{{"version", Value(version)}});
        ASSERT_TRUE(fu->writeValueMapToFile(dict, bundle + name));
    };
    writeDict("v2.plist", 2, true);
    writeDict("nometa.plist", 1, false);
    writeDict("v1.plist", 1, true);

    fu->loadFilenameLookupDictionaryFromFile("v2.plist");
    fu->loadFilenameLookupDictionaryFromFile("nometa.plist");
    fu->loadFilenameLookupDictionaryFromFile("missing.plist");
    // None of the three files has taken effect, so a.png still maps to itself. This lookup also
    // caches that answer, which the v1 load then has to drop.
    EXPECT_EQ(fu->fullPathForFilename("a.png"), bundle + "a.png");

    fu->loadFilenameLookupDictionaryFromFile("v1.plist"); // clears the cache
    EXPECT_EQ(fu->fullPathForFilename("a.png"), bundle + "b.png");
    unlink((bundle + "b.png").c_str());
    EXPECT_EQ(fu->fullPathForFilename("a.png"), bundle + "b.png"); // cached under a.png
    // Joins the folder of the second name with the mapped first name; src/x does not exist, so no
    // file check is involved. A name without a mapping, such as c.png, is kept.
    EXPECT_EQ(fu->fullPathFromRelativeFile("a.png", "src/x/main.js"), "src/x/b.png");
    EXPECT_EQ(fu->fullPathFromRelativeFile("c.png", "main.js"), "c.png");
}

TEST_F(FileTest, NormalizePathTable) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A folder followed by ".." is removed only when a slash stands before the folder. In
    // "x/y/z/../../w" first z and then y go, leaving "x/w", while "a/../b" stays because nothing
    // precedes a. The same holds for a single dot: "a/./b" shrinks and "./a" does not.
    const Case cases[] = {
        {"/a/b/../c", "/a/c"},
        {"x/y/z/../../w", "x/w"},
        {"a/b/../c", "a/c"},
        {"a/../b", "a/../b"},
        {"../a", "../a"},
        {"ab/../c", "ab/../c"},
        {"ab/cd..ef", "ab/cd..ef"}, // two dots inside a name are a name
        {"a/b/...", "a/b/..."},
        {"a/./b/./c", "a/b/c"},
        {"a/././b", "a/b"},
        {"a/.", "a"},
        {"./a", "./a"},
        {"a/b/", "a/b/"},
        {"a/b/../", "a/"},
        {"/a/..", "/"},
        {"/..", "/.."},
        {"", ""},
        {"/", "/"},
    };
    for (const Case& c : cases) EXPECT_EQ(FileUtils::normalizePath(c.in), c.out) << c.in;
}

TEST_F(FileTest, PathUtilities) {
    EXPECT_EQ(FileUtils::getFileDir("a/b/c.js"), "a/b");
    EXPECT_EQ(FileUtils::getFileDir("c.js"), "");
    // The path is normalised first: "/a/x/../c.js" becomes "/a/c.js", whose folder is "/a".
    EXPECT_EQ(FileUtils::getFileDir("/a/x/../c.js"), "/a");
    EXPECT_EQ(fu->getFileExtension("Photo.PNG"), ".png");
    EXPECT_EQ(fu->getFileExtension("noext"), "");
    // The dot is searched for in the whole path, so one in a folder name counts and the result can
    // contain a slash.
    EXPECT_EQ(fu->getFileExtension("dir.d/file"), ".d/file");
    EXPECT_TRUE(fu->isAbsolutePath("/x"));
    EXPECT_FALSE(fu->isAbsolutePath("x"));
    EXPECT_FALSE(fu->isAbsolutePath(""));
    EXPECT_EQ(fu->getSuitableFOpen("a b"), "a b");
}

TEST_F(FileTest, WritablePath) {
    setenv("XDG_DATA_HOME", (root + "xdg").c_str(), 1);
    const std::string def = fu->getWritablePath();
    // The default is the data folder plus the name of the game folder, here "bundle"; asking for
    // it also creates it.
    EXPECT_EQ(def, root + "xdg/bundle/");
    EXPECT_TRUE(fu->isDirectoryExist(def));
    fu->setWritablePath(root + "mine");
    // A path set by the caller comes back unchanged, with no slash added.
    EXPECT_EQ(fu->getWritablePath(), root + "mine");

    ASSERT_TRUE(engine::FileUtilsLinux::setDocumentsDirectory(root + "docs2/deep"));
    // An empty path returns to the default, and the documents folder now takes priority over
    // XDG_DATA_HOME.
    fu->setWritablePath("");
    EXPECT_EQ(fu->getWritablePath(), root + "docs2/deep/");
    EXPECT_TRUE(fu->isDirectoryExist(root + "docs2/deep"));
}

TEST_F(FileTest, SingletonAndSettings) {
    EXPECT_EQ(FileUtils::getInstance(), fu);
    EXPECT_FALSE(fu->isPopupNotify());
    fu->setPopupNotify(true);
    EXPECT_TRUE(fu->isPopupNotify());
    fu->setPopupNotify(false);
    fu->addSearchPath("x");
    // Drops the current instance, so the next getInstance builds one without the search path "x".
    FileUtils::setDelegate(nullptr);
    FileUtils* fresh = FileUtils::getInstance();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->getSearchPaths(), std::vector<std::string>{""});
    // The fixture's pointer still refers to the dropped instance and has to move to the new one.
    fu = fresh;
}

TEST_F(FileTest, LookupsRunOnSeveralThreads) {
    for (int i = 0; i < 20; ++i) put(bundle + "f" + std::to_string(i) + ".js", "x");
    std::vector<std::thread> threads;
    // Workers count mismatches in an atomic and the main thread checks the sum after the joins.
    // Each worker makes 500 lookups over 20 names, so every name comes up 25 times per thread,
    // cached or not.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int n = 0; n < 500; ++n) {
                const std::string name = "f" + std::to_string(n % 20) + ".js";
                if (FileUtils::getInstance()->fullPathForFilename(name) != bundle + name) ++wrong;
            }
        });
    }
    // Purging while the workers run makes them switch between cache hits and fresh searches, and
    // the answer must be the same either way.
    for (int n = 0; n < 200; ++n) fu->purgeCachedEntries();
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong, 0);
}
