// jsb.AssetsManager end to end from script against a served tree: the events
// (code, asset key, message) a check or an update sends, the files it leaves,
// verification, unpacking, hostile paths, the download limit and byte
// progress; and the script surface of the three classes.
#include "engine/bindings/auto/jsb_extension_auto.h"
#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/MainThread.h"
#include "engine/foundation/ThreadPool.h"
#include "engine/host/FileUtils.h"
#include "engine/hotupdate/tests/support/HotUpdateFixtures.h"
#include "engine/platform/loop/RunLoop.h"
#include "tests/support/MainThreadPump.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/ScriptEngineTest.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using engine::platform::RunLoop;
using hotupdatetest::fetch;
using hotupdatetest::ServedTree;

// Evaluated once per test into the global scope, so L, B, S, on and ended are shared by the
// scripts a test runs and must be cleared by hand between runs. A hook runs after its event is
// logged, so what it pushes lands behind that event. The 1e-4 guards the floor: 0.29 * 100 is
// 28.999999999999996 in doubles and would otherwise count as 28. State 1 is also what a manager
// with a loaded manifest reports before any check, so ended() says something only once an
// operation has been started.
const char* const kWatch = R"JS(
// L: every event but transfer progress, as "code|asset|message" (error codes
// appended to download errors); B: the whole percentages of byte progress;
// S: the ids of version and manifest progress; on[code]: hooks.
var L = [], B = [], S = [], on = {};
function watch(am) {
    am.setEventCallback(function (e) {
        var c = e.getEventCode(), id = e.getAssetId();
        if (c == 5 && (id == '@version' || id == '@manifest')) { if (S.indexOf(id) < 0) S.push(id); return; }
        if (c == 5 && id != '') { B.push(Math.floor(e.getPercent() * 100 + 1e-4)); return; }
        L.push(c + '|' + id + '|' + e.getMessage() + (c == 1 || c == 7 ? '|' + e.getCURLECode() + '|' + e.getCURLMCode() : ''));
        if (on[c]) on[c](e);
    });
    return am;
}
var ended = function () { var s = am.getState(); return s == 1 || s == 12 || s == 13; };
)JS";

// Gives each test a new script engine and a temporary folder. Under dir, base/ holds the manifest
// shipped with the game, store/ is the manager's storage and store_temp/ its staging folder. dir
// ends in a slash, so paths are made by plain concatenation.
class AssetsManagerBindingTest : public testsupport::ScriptEngineTest {
protected:
    // The loop is reset and the main thread override put in place before the engine starts, so no
    // work queued by an earlier test reaches this one. The watch script has to be evaluated before
    // makeManager can be used.
    void SetUp() override {
        ASSERT_TRUE(hotupdatetest::server().ready()) << hotupdatetest::server().failure();
        RunLoop::main().reset();
        mainThread = std::make_unique<engine::MainThread::Override>();
        dir = testsupport::makeTempDir("am-binding-");
        // An installed update puts its own folders in front of the search paths of this
        // process-wide object, so the list is kept here for TearDown to put back.
        savedPaths = engine::FileUtils::getInstance()->getSearchPaths();
        ASSERT_TRUE(startEngine({register_all_extension}, true));
        ASSERT_TRUE(evalOk(kWatch));
        // The path goes into a quoted script literal without escaping, so it must hold no single
        // quote or backslash.
        ASSERT_TRUE(evalOk("var DIR = '" + dir + "';"));
    }
    // The engine goes first, so no script is left to be called when the loop is reset. The search
    // paths are restored before the tree is deleted, because by then they may point into it.
    void TearDown() override {
        stopEngine();
        RunLoop::main().reset();
        mainThread.reset();
        engine::FileUtils::getInstance()->setSearchPaths(savedPaths);
        testsupport::removeTree(dir);
    }

    // Pumps the main thread until the script condition holds.
    bool waitFor(const std::string& condition, double seconds = 30.0) {
        // The script's result is compared as text with "true", so the condition must yield a
        // boolean: "L.length" would give "2" and wait until the time runs out. It is evaluated
        // again and again while pumping, so it should change nothing. The result is false on
        // timeout.
        return testsupport::runMainThreadUntil([&] { return run(condition) == "true"; }, seconds);
    }
    // The script's own result is dropped and what it wrote to the error stream while it ran is
    // returned. Globals it declares stay, which lets one script prepare an object for the next.
    std::string errorsOf(const std::string& script) {
        testsupport::OutputCapture capture;
        run(script);
        return capture.err();
    }
    // The base manifest in the game's place, and a manager over it watched by L.
    void makeManager(const std::string& baseManifest, const std::string& extra = "") {
        // The manifest must be on disk before the constructor runs, since that reads it. extra is
        // pasted right behind the storage path and has to bring its own leading comma. A second
        // call replaces the global am, but the earlier manager lives on until it is collected.
        testsupport::writeFile(dir + "base/project.manifest", baseManifest);
        ASSERT_TRUE(evalOk("var am = watch(new jsb.AssetsManager(DIR + 'base/project.manifest', DIR + 'store'" + extra +
                           "));"));
    }
    // The log in the order of sending; usable for an exact comparison only where that order is
    // fixed, as with a single file.
    std::string events() { return run("L.join('\\n')"); }
    // The search moves on by one character after a hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    static size_t countOf(const std::string& text, const std::string& needle) {
        size_t count = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
        return count;
    }
    // For runs with several downloads, whose events arrive in no fixed order. The slice makes a
    // copy, so L itself keeps the order of sending for later checks.
    std::string sortedEvents() { return run("L.slice().sort().join('\\n')"); }
    std::string stored(const std::string& relative) { return testsupport::readFile(dir + "store/" + relative); }
    bool exists(const std::string& path) { return engine::FileUtils::getInstance()->isFileExist(path); }

    // Held by pointer so that the override lasts exactly from SetUp to TearDown and not as long as
    // the fixture object.
    std::unique_ptr<engine::MainThread::Override> mainThread;
    std::string dir;
    std::vector<std::string> savedPaths;
};

// Pastes both arguments in unescaped. extra is a list of finished JSON members without a leading
// comma: "2" with "assets": {} gives {"version": "2", "assets": {}}, and an empty extra gives
// {"version": "2"}.
std::string manifestJson(const std::string& version, const std::string& extra) {
    return "{\"version\": \"" + version + "\"" + (extra.empty() ? "" : ", " + extra) + "}";
}

// Each row's base manifest sends the check down another route, depending on which URLs it names
// and what the server has there. The version file is asked first; when it is absent or cannot be
// fetched, the check falls back to the full manifest, which is why the 404 row lists both ids as
// progress.
TEST_F(AssetsManagerBindingTest, CheckOutcomes) {
    ServedTree tree("hu-check-");
    tree.write("same.version", manifestJson("1.0", ""));
    tree.write("newer.version", manifestJson("2.0", ""));
    tree.write("same.manifest", manifestJson("1.0", "\"assets\": {}"));
    tree.write("newer.manifest", manifestJson("2.0", "\"assets\": {}"));
    tree.write("broken.manifest", "{ \"version\": ");
    const std::string v = "\"remoteVersionUrl\": \"" + tree.url("same.version") + "\"";
    const std::string missing = tree.url("missing.manifest");
    // events is the whole expected log. "4||" is code 4 with an empty asset key and message;
    // "1|||0|0" is code 1 with both empty, followed by the two error codes, which the watcher adds
    // for codes 1 and 7. progress is the content of S joined with commas.
    struct Case {
        const char* label;
        std::string base;
        std::string events;
        int state;
        std::string progress;
    } cases[] = {
        {"current by version file", manifestJson("1.0", v), "4||", 12, "@version"},
        {"no version URL", manifestJson("1.0", "\"remoteManifestUrl\": \"" + tree.url("same.manifest") + "\""), "4||",
         12, "@manifest"},
        {"version file 404",
         manifestJson("1.0", "\"remoteVersionUrl\": \"" + tree.url("none.version") + "\", \"remoteManifestUrl\": \"" +
                                 tree.url("same.manifest") + "\""),
         "4||", 12, "@version,@manifest"},
        // Without URLs the check ends inside the call, so the second one runs too.
        {"no manifest URL", manifestJson("1.0", ""), "1|||0|0\n1|||0|0", 1, ""},
        {"newer version file, no manifest URL",
         manifestJson("1.0", "\"remoteVersionUrl\": \"" + tree.url("newer.version") + "\""), "1|||0|0", 1, "@version"},
        {"manifest 404", manifestJson("1.0", "\"remoteManifestUrl\": \"" + missing + "\""),
         "1|@manifest|Downloader: Failed to download " + missing + " with status code (404)|-3|0", 13, ""},
        {"parse error", manifestJson("1.0", "\"remoteManifestUrl\": \"" + tree.url("broken.manifest") + "\""), "2||", 1,
         "@manifest"},
    };
    for (const Case& c : cases) {
        makeManager(c.base);
        // The logs are cleared first because they outlive the previous row's manager. The two
        // calls run in one script, with no pumping between them, so a download begun by the first
        // is still pending when the second comes.
        ASSERT_TRUE(evalOk("L = []; S = []; am.checkUpdate(); am.checkUpdate();")) << c.label;
        ASSERT_TRUE(waitFor("L.length > 0")) << c.label;
        // A second check while the first is pending was ignored.
        EXPECT_EQ(events(), c.events) << c.label;
        EXPECT_EQ(run("am.getState()"), std::to_string(c.state)) << c.label;
        // An empty progress means the row does not compare it, not that S must be empty.
        if (!c.progress.empty()) {
            EXPECT_EQ(run("S.join()"), c.progress) << c.label;
        }
        // A check that found the local version current removed the staging folder.
        if (c.state == 12) {
            EXPECT_FALSE(engine::FileUtils::getInstance()->isDirectoryExist(dir + "store_temp/")) << c.label;
        }
        // The global has to let go before the collection, or the manager would stay reachable and
        // live on beside the next row's.
        ASSERT_TRUE(evalOk("am = null;"));
        collectGarbage();
    }
}

// Goes from 1.0 to 1.1 with one entry of each kind: a.txt has a new checksum, b/c.txt is new,
// same.txt is unchanged, gone.txt is dropped. Only the first two are fetched, hence "2 files" and
// a total of 2.
TEST_F(AssetsManagerBindingTest, CheckThenUpdateFromTheEventInstallsTheNewVersion) {
    ServedTree tree("hu-install-");
    tree.write("a.txt", "new a");
    tree.write("b/c.txt", "new c");
    tree.write("project.manifest",
               manifestJson("1.1", "\"packageUrl\": \"" + tree.url("") +
                                       "\", \"custom\": 5, \"searchPaths\": [\"b\"], \"assets\": {"
                                       "\"a.txt\": {\"md5\": \"2\"}, \"b/c.txt\": {\"md5\": \"c\", \"size\": 5},"
                                       "\"same.txt\": {\"md5\": \"s\"}}"));
    // Installed by an earlier update: a file the new version drops, one it
    // keeps, and a file outside storage that a hostile entry names.
    testsupport::writeFile(dir + "store/gone.txt", "old");
    testsupport::writeFile(dir + "store/same.txt", "same");
    testsupport::writeFile(dir + "victim.txt", "keep me");
    // The entry "v" is missing from the new version, so like gone.txt it is up for deletion. Its
    // path leads from store/ to victim.txt one level up, and that file must survive.
    makeManager(manifestJson("1.0", "\"remoteManifestUrl\": \"" + tree.url("project.manifest") +
                                        "\", \"assets\": {\"a.txt\": {\"md5\": \"1\"}, \"gone.txt\": {\"md5\": \"g\"},"
                                        "\"same.txt\": {\"md5\": \"s\"}, \"v\": {\"path\": \"../victim.txt\"}}"));
    // Calls update() from inside the event that reports the new version. The state is logged
    // first, because update() moves it on.
    ASSERT_TRUE(evalOk("on[3] = function () { L.push('state ' + am.getState()); am.update(); }; am.checkUpdate();"));
    ASSERT_TRUE(waitFor("ended()"));
    // Two files download side by side, so the log is compared sorted. Each file that succeeds
    // brings one 6|name| and one bare 5||, which makes two bare ones here beside the one that
    // carries the start message.
    EXPECT_EQ(sortedEvents(), "3||\n"
                              "5||\n"
                              "5||\n"
                              "5||Start to update 2 files from remote package.\n"
                              "6|a.txt|\n"
                              "6|b/c.txt|\n"
                              "8||\n"
                              "state 9");
    // Up to the start message nothing runs in parallel, so these three have a fixed order, as has
    // the closing 8|| checked below.
    EXPECT_EQ(run("L.slice(0, 3).join()"), "3||,state 9,5||Start to update 2 files from remote package.");
    EXPECT_EQ(run("L[L.length - 1]"), "8||");
    EXPECT_EQ(run("am.getState() + ' ' + am.getTotalFiles() + ' ' + am.getDownloadedFiles() + ' ' + am.isResuming()"),
              "12 2 2 false");
    EXPECT_EQ(stored("a.txt"), "new a");
    EXPECT_EQ(stored("b/c.txt"), "new c");
    EXPECT_EQ(stored("same.txt"), "same");
    EXPECT_FALSE(exists(dir + "store/gone.txt"));
    EXPECT_EQ(testsupport::readFile(dir + "victim.txt"), "keep me");
    EXPECT_FALSE(engine::FileUtils::getInstance()->isDirectoryExist(dir + "store_temp/"));
    // The installed manifest is the next start's cache, with unknown keys kept.
    const std::string installed = stored("project.manifest");
    EXPECT_NE(installed.find("\"custom\": 5"), std::string::npos);
    EXPECT_NE(installed.find("\"version\": \"1.1\""), std::string::npos);
    // Asking twice must give the same script object, not a new wrapper per call. m stays a global
    // for the next check.
    EXPECT_EQ(run("var m = am.getLocalManifest(); m === am.getLocalManifest()"), "true");
    // After the install the new manifest is the local one, its root has moved from base/ to the
    // storage folder, and no remote manifest is left, which script sees as null.
    EXPECT_EQ(run("m.getVersion() + ' ' + (m.getManifestRoot() == DIR + 'store/') + ' ' + am.getRemoteManifest()"),
              "1.1 true null");
    // The manifest's own search path "b" must come before the storage root, and both before
    // whatever was there. The size is asserted first because two elements are indexed.
    const std::vector<std::string> paths = engine::FileUtils::getInstance()->getSearchPaths();
    ASSERT_GE(paths.size(), 2u);
    EXPECT_EQ(paths[0], dir + "store/b/");
    EXPECT_EQ(paths[1], dir + "store/");
    // Nothing left to retry, nothing to update.
    ASSERT_TRUE(evalOk("L = []; am.downloadFailedAssets(); am.update();"));
    EXPECT_EQ(events(), "");
}

// Without a check beforehand the start message comes before 3||, the reverse of the order when
// update() is called from the 3|| event. One file means no parallel downloads, so the unsorted log
// can be compared.
TEST_F(AssetsManagerBindingTest, UpdateAloneStartsTheRunBeforeAnnouncingIt) {
    ServedTree tree("hu-alone-");
    tree.write("a.txt", "A");
    tree.write("project.manifest", manifestJson("2", "\"packageUrl\": \"" + tree.url("") +
                                                         "\", \"assets\": {\"a.txt\": {\"md5\": \"x\"}}"));
    makeManager(manifestJson("1", "\"remoteManifestUrl\": \"" + tree.url("project.manifest") + "\""));
    ASSERT_TRUE(evalOk("am.update();"));
    ASSERT_TRUE(waitFor("ended()"));
    EXPECT_EQ(events(), "5||Start to update 1 files from remote package.\n3||\n5||\n6|a.txt|\n8||");
    EXPECT_EQ(stored("a.txt"), "A");
}

// The versions differ but the asset lists are the same, so there is nothing to fetch.
// checkUpdate() alone then installs the new manifest, and 8|| is sent before 3||.
TEST_F(AssetsManagerBindingTest, EqualAssetsWithANewerVersionInstallAtOnce) {
    ServedTree tree("hu-equal-");
    const std::string assets = "\"assets\": {\"a.txt\": {\"md5\": \"1\"}}";
    tree.write("project.manifest", manifestJson("1.0.1", assets));
    makeManager(manifestJson("1.0.0", "\"remoteManifestUrl\": \"" + tree.url("project.manifest") + "\", " + assets));
    ASSERT_TRUE(evalOk("am.checkUpdate();"));
    // Waits for the count of both events and not for the state, since the order of the two is what
    // is checked next.
    ASSERT_TRUE(waitFor("L.length == 2"));
    EXPECT_EQ(events(), "8||\n3||");
    EXPECT_EQ(run("am.getState() + ' ' + am.getLocalManifest().getVersion()"), "12 1.0.1");
}

TEST_F(AssetsManagerBindingTest, FailedVerificationThenDownloadFailedAssets) {
    ServedTree tree("hu-verify-");
    tree.write("a.txt", "A");
    tree.write("b.txt", "B");
    tree.write("project.manifest", manifestJson("2", "\"packageUrl\": \"" + tree.url("") +
                                                         "\", \"assets\": {\"a.txt\": {\"md5\": \"ma\", \"size\": 1},"
                                                         " \"b.txt\": {\"md5\": \"mb\"}}"));
    makeManager(manifestJson("1", "\"remoteManifestUrl\": \"" + tree.url("project.manifest") + "\""));
    // Returning nothing rejects; the asset object carries the manifest's entry.
    ASSERT_TRUE(evalOk(R"JS(
var seen = [];
am.setVerifyCallback(function (path, asset) {
    seen.push(path.slice(DIR.length) + ' ' + JSON.stringify(asset) + ' ' + (this === am));
    if (asset.path == 'a.txt') return 1;
});
am.update();
)JS"));
    ASSERT_TRUE(waitFor("ended()"));
    // Sorted because the files finish in any order. The paths show that verification happens in
    // staging, before anything reaches storage. The text compares the order of the asset's keys
    // too, and b.txt, which has no size in the manifest, reports 0. The final true says the
    // callback's this is the manager.
    EXPECT_EQ(
        run("seen.sort().join('\\n')"),
        "store_temp/a.txt {\"md5\":\"ma\",\"path\":\"a.txt\",\"compressed\":false,\"size\":1,\"downloadState\":1} "
        "true\n"
        "store_temp/b.txt {\"md5\":\"mb\",\"path\":\"b.txt\",\"compressed\":false,\"size\":0,\"downloadState\":1} "
        "true");
    // The rejected file gets a 7 with both error codes 0, as no transfer failed, and no bare 5||
    // of its own. The run then closes with 9|| in place of 8||.
    EXPECT_EQ(sortedEvents(), "3||\n5||\n5||Start to update 2 files from remote package.\n6|a.txt|\n"
                              "7|b.txt|Asset file verification failed after downloaded|0|0\n9||");
    EXPECT_EQ(run("am.getState()"), "13");
    // a.txt passed verification, yet it is not in storage while b.txt is still outstanding.
    EXPECT_FALSE(exists(dir + "store/a.txt"));
    // update() in INCOMPLETE does nothing and stays pending; the retry fetches b alone.
    ASSERT_TRUE(evalOk("L = []; seen = []; am.update(); am.setVerifyCallback(function () { return 'yes'; });"
                       "am.downloadFailedAssets();"));
    ASSERT_TRUE(waitFor("ended()"));
    // The retry sends no start message and no 3||. A non-empty string is accepted as a yes. a.txt,
    // kept in staging from the first run, is installed together with b.txt, as the two checks
    // below show.
    EXPECT_EQ(events(), "5||\n6|b.txt|\n8||");
    EXPECT_EQ(stored("a.txt"), "A");
    EXPECT_EQ(stored("b.txt"), "B");
}

// A failed download gives the downloader's codes; retrying from inside the
// UPDATE_INCOMPLETE event runs at once, nested in the sending operation.
TEST_F(AssetsManagerBindingTest, ARetryFromTheIncompleteEventRunsNested) {
    ServedTree tree("hu-retry-");
    tree.write("a.txt", "A");
    tree.write("b.txt", "B");
    tree.write("project.manifest",
               manifestJson("2", "\"packageUrl\": \"" + tree.url("") +
                                     "\", \"assets\": {\"a.txt\": {}, \"b.txt\": {}, \"missing.txt\": {}}"));
    makeManager(manifestJson("1", "\"remoteManifestUrl\": \"" + tree.url("project.manifest") + "\""));
    // tries is 0 throughout the first run, so b.txt is rejected there and accepted in the retry;
    // missing.txt fails in both. The hook raises tries before it retries, so the second 9||
    // returns early and the test does not loop.
    ASSERT_TRUE(evalOk(R"JS(
var tries = 0;
am.setVerifyCallback(function (path, asset) { return asset.path != 'b.txt' || tries > 0; });
on[9] = function () {
    if (++tries > 1) return;
    L.push('retry');
    am.downloadFailedAssets();
    L.push('state ' + am.getState() + ' ' + am.getTotalFiles());
};
am.update();
)JS"));
    // tries gets to 2 only with the second 9||, so this wait covers both runs.
    ASSERT_TRUE(waitFor("tries == 2"));
    // The checksum is sent as the md5 query, and an entry without one leaves it empty, hence the
    // bare "?md5=" at the end of the address.
    const std::string missing =
        "7|missing.txt|Downloader: Failed to download " + tree.url("missing.txt") + "?md5= with status code (404)|-3|0";
    // missing.txt appears twice, once per run. The two bare 5|| belong to a.txt in the first run
    // and b.txt in the second. "state 10 2" is a running update with two files, b.txt and
    // missing.txt, so a.txt is not fetched again.
    EXPECT_EQ(sortedEvents(), "3||\n5||\n5||\n5||Start to update 3 files from remote package.\n6|a.txt|\n6|b.txt|\n"
                              "7|b.txt|Asset file verification failed after downloaded|0|0\n" +
                                  missing + "\n" + missing + "\n9||\n9||\nretry\nstate 10 2");
    // The three entries stand next to each other: the retry had already changed the state and the
    // total when downloadFailedAssets() returned to the hook.
    EXPECT_EQ(run("L.slice(L.indexOf('9||'), L.indexOf('9||') + 3).join()"), "9||,retry,state 10 2");
    EXPECT_EQ(run("am.getState()"), "13");
}

// The handle gets the local version first and the remote one second, with the manager as this. Its
// answer must be a number or a boolean; the string '-1' is not converted, so 2.0 is treated as
// equal to 1.0 and the check ends with 4||.
TEST_F(AssetsManagerBindingTest, ACompareHandleReturningAStringCountsAsEqual) {
    ServedTree tree("hu-compare-");
    tree.write("project.manifest", manifestJson("2.0", "\"assets\": {}"));
    testsupport::writeFile(dir + "base/project.manifest",
                           manifestJson("1.0", "\"remoteManifestUrl\": \"" + tree.url("project.manifest") + "\""));
    ASSERT_TRUE(evalOk("var calls = []; var am = watch(new jsb.AssetsManager(DIR + 'base/project.manifest', "
                       "DIR + 'store', function (a, b) { calls.push(a + '<>' + b + ' ' + (this === am)); "
                       "return '-1'; })); am.checkUpdate();"));
    // Capturing may begin after checkUpdate() because the handle needs the remote version, which
    // arrives only while the wait below pumps.
    testsupport::OutputCapture capture;
    ASSERT_TRUE(waitFor("L.length > 0"));
    EXPECT_EQ(events(), "4||");
    EXPECT_EQ(run("calls.join()"), "1.0<>2.0 true");
    EXPECT_NE(capture.err().find("Function: operator()"), std::string::npos) << capture.err();
    EXPECT_NE(capture.err().find("lambda function : Error processing return value with type int"), std::string::npos);

    // A number or a boolean is taken; a throwing handle counts as equal too.
    // An older local version with equal (no) assets installs at once.
    struct Handle {
        // body is the function body of the handle and events the full log it leads to. -1 marks
        // the local version as older, and with no assets on either side that gives the immediate
        // install, 8|| then 3||. false counts as 0, which is equal.
        const char* body;
        const char* events;
    } handles[] = {{"return -1;", "8||\n3||"}, {"return false;", "4||"}, {"throw new Error('x');", "4||"}};
    // Gives each handle its own storage folder, other0 to other2. The first one installs 2.0, and
    // a manager over the same folder would start from that cached manifest.
    int n = 0;
    for (const Handle& h : handles) {
        ASSERT_TRUE(evalOk(std::string("L = []; var am = watch(new jsb.AssetsManager(DIR + 'base/project.manifest', "
                                       "DIR + 'other") +
                           std::to_string(n++) + "', function () { " + h.body + " })); am.checkUpdate();"));
        ASSERT_TRUE(waitFor("ended()")) << h.body;
        EXPECT_EQ(events(), h.events) << h.body;
        ASSERT_TRUE(evalOk("am = null;"));
    }
}

// One good archive first, then a manifest where z.txt is the sole entry that can succeed, to show
// that bad entries neither stop the rest nor leave files behind.
TEST_F(AssetsManagerBindingTest, ZipsUnpackBesideThemselvesAndBadOnesFail) {
    ServedTree tree("hu-zip-");
    // An entry whose name ends in a slash stands for a folder. The archive sits at the root of the
    // tree, so its content lands at the root of the storage folder, and the archive itself is gone
    // afterwards.
    ASSERT_TRUE(hotupdatetest::writeZip(tree.path("pkg.zip"), {{"pkg/", ""}, {"pkg/x.txt", "X"}, {"y.txt", "Y"}}));
    tree.write("bad.zip", "PK not a zip at all");
    ASSERT_TRUE(hotupdatetest::writeZip(tree.path("evil.zip"), {{"ok.txt", "fine"}, {"../../evil.txt", "E"}}));
    tree.write("z.txt", "Z");
    tree.write("good.manifest",
               manifestJson("2", "\"packageUrl\": \"" + tree.url("") +
                                     "\", \"assets\": {\"pkg.zip\": {\"md5\": \"1\", \"compressed\": true}}"));
    // Three entries have unacceptable paths: a parent step, an absolute path, and a parent step
    // with a backslash. For the last one C++ turns the four backslashes into two and JSON the two
    // into one, so the manager sees ..\back.txt.
    tree.write("bad.manifest",
               manifestJson("2", "\"packageUrl\": \"" + tree.url("") +
                                     "\", \"assets\": {\"bad.zip\": {\"md5\": \"1\", \"compressed\": true},"
                                     "\"evil.zip\": {\"md5\": \"1\", \"compressed\": true},"
                                     "\"up\": {\"path\": \"../up.txt\"}, \"abs\": {\"path\": \"/tmp/hu-abs.txt\"},"
                                     "\"back\": {\"path\": \"..\\\\back.txt\"}, \"z.txt\": {\"md5\": \"z\"}}"));
    makeManager(manifestJson("1", "\"remoteManifestUrl\": \"" + tree.url("good.manifest") + "\""));
    ASSERT_TRUE(evalOk("am.update();"));
    ASSERT_TRUE(waitFor("ended()"));
    EXPECT_EQ(run("L[L.length - 1]"), "8||");
    EXPECT_EQ(stored("pkg/x.txt"), "X");
    EXPECT_EQ(stored("y.txt"), "Y");
    EXPECT_FALSE(exists(dir + "store/pkg.zip"));

    // Both manifests carry version 2. With the first one still cached in store/, the second would
    // compare as equal and nothing would be downloaded, so the folder is removed once the old
    // manager is gone.
    ASSERT_TRUE(evalOk("am = null; L = [];"));
    collectGarbage();
    // Removed after the collection, so that the old manager is no longer using the folder.
    testsupport::removeTree(dir + "store/");
    makeManager(manifestJson("1", "\"remoteManifestUrl\": \"" + tree.url("bad.manifest") + "\""));
    // With a single slot a failed entry has to give it back, or the entries behind it would never
    // start and the run would not end.
    ASSERT_TRUE(evalOk("am.setMaxConcurrentTask(1); am.update();"));
    ASSERT_TRUE(waitFor("ended()"));
    const std::string staging = dir + "store_temp/";
    const std::string events = sortedEvents();
    // A bad archive reports twice with the same message: a 10 without an asset key, then a 7 that
    // names the asset.
    for (const std::string zip : {"bad.zip", "evil.zip"}) {
        const std::string message = "Unable to decompress file " + staging + zip;
        EXPECT_NE(events.find("10||" + message + "\n"), std::string::npos) << zip << "\n" << events;
        EXPECT_NE(events.find("7|" + zip + "|" + message + "|0|0"), std::string::npos) << zip;
        // The error comes first.
        EXPECT_EQ(run("L.indexOf('10||" + message + "') + 1 == L.indexOf('7|" + zip + "|" + message + "|0|0')"),
                  "true");
        // The archive that failed to unpack must not stay in staging.
        EXPECT_FALSE(exists(staging + zip));
    }
    // The search stops at the message, so the error codes behind it are not compared.
    for (const std::string id : {"up", "abs", "back"})
        EXPECT_NE(events.find("7|" + id + "|Asset path is not a relative path inside the storage directory"),
                  std::string::npos)
            << id << "\n"
            << events;
    EXPECT_NE(events.find("6|z.txt|"), std::string::npos);
    EXPECT_EQ(run("L[L.length - 1] + ' ' + am.getState()"), "9|| 13");
    EXPECT_FALSE(exists(dir + "evil.txt"));
    EXPECT_FALSE(exists(dir + "up.txt"));
    EXPECT_FALSE(exists(dir + "back.txt"));
    EXPECT_FALSE(exists("/tmp/hu-abs.txt"));
}

// The server holds the file requests at a gate, which freezes the update at its limit long enough
// to count what has been sent.
TEST_F(AssetsManagerBindingTest, TheManagerKeepsToItsDownloadLimit) {
    ServedTree tree("hu-limit-");
    std::string assets;
    for (int i = 0; i < 5; ++i) {
        // The manifest's checksum is pasted into the query unescaped, so a file is requested with
        // ?md5=x&hold= and the tree's name. The manifest itself has no such query and passes
        // freely.
        tree.write("f" + std::to_string(i), std::string(1000, 'a' + i));
        // The checksum query carries the server's gate.
        assets += std::string(i ? "," : "") + "\"f" + std::to_string(i) + "\": {\"md5\": \"x&hold=" + tree.name() +
                  "\", \"size\": 1000}";
    }
    tree.write("project.manifest",
               manifestJson("2", "\"packageUrl\": \"" + tree.url("") + "\", \"assets\": {" + assets + "}"));
    makeManager(manifestJson("1", "\"remoteManifestUrl\": \"" + tree.url("project.manifest") + "\""));
    ASSERT_EQ(run("am.setMaxConcurrentTask(2); am.getMaxConcurrentTask()"), "2");
    // The request log belongs to the server that all tests share, so it is emptied before the
    // update starts.
    fetch("/log/reset");
    ASSERT_TRUE(evalOk("am.update();"));
    // State 10 means the manifest has been handled and the files are being fetched.
    ASSERT_TRUE(waitFor("am.getState() == 10"));
    // The needle starts with the quote before the path and ends with the f of the file names, so
    // f0 to f4 count and project.manifest does not.
    const auto assetArrivals = [&] { return countOf(fetch("/log"), "\"/file/" + tree.name() + "/f"); };
    // Two requests wait at the gate and nothing else starts.
    testsupport::runMainThreadFor(0.7);
    EXPECT_EQ(assetArrivals(), 2u);
    // The held requests have finished nothing, so there is no 6 in the log and no bare 5|| yet.
    EXPECT_EQ(events(), "5||Start to update 5 files from remote package.\n3||");
    // Opens the gate for this tree; the remaining three files then pass as slots come free.
    fetch("/release/" + tree.name());
    ASSERT_TRUE(waitFor("ended()"));
    EXPECT_EQ(run("L[L.length - 1]"), "8||");
    // Five arrivals in all, so no file was requested twice.
    EXPECT_EQ(assetArrivals(), 5u);
}

// The gate keeps the download open while the last script reference goes away, so the answer
// arrives when there is no manager left to take it.
TEST_F(AssetsManagerBindingTest, DroppingTheManagerStopsTheUpdate) {
    ServedTree tree("hu-drop-");
    tree.write("a.txt", "A");
    tree.write("project.manifest",
               manifestJson("2", "\"packageUrl\": \"" + tree.url("") +
                                     "\", \"assets\": {\"a.txt\": {\"md5\": \"x&hold=" + tree.name() + "\"}}"));
    makeManager(manifestJson("1", "\"remoteManifestUrl\": \"" + tree.url("project.manifest") + "\""));
    ASSERT_TRUE(evalOk("am.update();"));
    ASSERT_TRUE(waitFor("am.getState() == 10"));
    // L is emptied along with the reference, since it already holds the events from before the
    // drop.
    ASSERT_TRUE(evalOk("am = null; L = [];"));
    collectGarbage();
    // The release must follow the collection; the pumping after it gives a late answer time to do
    // harm, an event or a file in either folder.
    fetch("/release/" + tree.name());
    testsupport::runMainThreadFor(0.7);
    EXPECT_EQ(events(), "");
    EXPECT_FALSE(exists(dir + "store/a.txt"));
    EXPECT_FALSE(exists(dir + "store_temp/a.txt"));
}

// The sizes add up to 1000000 bytes, so one percent is 10000 bytes, and a transfer reports far
// more often than the percentage changes.
TEST_F(AssetsManagerBindingTest, ByteProgressComesOncePerWholePercent) {
    ServedTree tree("hu-bytes-");
    tree.write("a", std::string(300000, 'a'));
    tree.write("b", std::string(200000, 'b'));
    tree.write("c", std::string(500000, 'c'));
    tree.write("project.manifest", manifestJson("2", "\"packageUrl\": \"" + tree.url("") +
                                                         "\", \"assets\": {\"a\": {\"size\": 300000}, "
                                                         "\"b\": {\"size\": 200000}, \"c\": {\"size\": 500000}}"));
    makeManager(manifestJson("1", "\"remoteManifestUrl\": \"" + tree.url("project.manifest") + "\""));
    ASSERT_TRUE(evalOk("am.update();"));
    ASSERT_TRUE(waitFor("ended()"));
    EXPECT_EQ(run("L[L.length - 1]"), "8||");
    // Each value must be greater than the one before, so both a repeat and a step back fail. The
    // length is tested as well because every() is true for an empty array.
    EXPECT_EQ(run("B.length > 0 && B.every(function (p, i) { return i == 0 || p > B[i - 1]; })"), "true")
        << run("B.join()");
    // An asset's first report is not yet counted, so the run may end short of 100.
    EXPECT_EQ(run("B[B.length - 1] <= 100 && am.getDownloadedBytes() <= am.getTotalBytes()"), "true");
    EXPECT_EQ(run("am.getTotalBytes()"), "1000000");
}

// The scripts share one global scope and build on each other: a, m, b, lm and kept are made in one
// step and used in later ones, so the order of the steps matters.
TEST_F(AssetsManagerBindingTest, ScriptSurface) {
    testsupport::writeFile(dir + "base/project.manifest", manifestJson("1.0", "\"searchPaths\": [\"s\"]"));
    // message is searched for in the captured errors and need not be all of them. The row that
    // declares a must stay above the rows that use it, and a is used again after the loop.
    struct Case {
        const char* script;
        const char* message;
    } errors[] = {
        {"new jsb.AssetsManager('a')", "wrong number of arguments: 1"},
        {"new jsb.Manifest(1, 2, 3)", "wrong number of arguments: 3"},
        {"jsb.AssetsManager.create('a')", "wrong number of arguments: 1, was expecting 2"},
        {"new jsb.EventAssetsManager('n', null)",
         "js_extension_EventAssetsManagerEx_constructor : Error processing arguments"},
        {"var a = new jsb.AssetsManager('', DIR + 's'); a.loadLocalManifest()", "wrong number of arguments: 0"},
        {"a.loadLocalManifest({}, 'x')", "wrong number of arguments: 2"},
        {"a.setEventCallback()", "wrong number of arguments: 0, was expecting 1"},
        {"a.getState.call(new jsb.Manifest())", "js_extension_AssetsManagerEx_getState : Invalid Native Object"},
        {"a.setMaxConcurrentTask({})",
         "js_extension_AssetsManagerEx_setMaxConcurrentTask : Error processing arguments"},
        // An object of another class is no manager or manifest.
        {"a.loadRemoteManifest(a)", "js_extension_AssetsManagerEx_loadRemoteManifest : Error processing arguments"},
        {"new jsb.EventAssetsManager('n', new jsb.Manifest(), 1)",
         "js_extension_EventAssetsManagerEx_constructor : Error processing arguments"},
    };
    for (const Case& c : errors) EXPECT_NE(errorsOf(c.script).find(c.message), std::string::npos) << c.script;

    // join() writes null as nothing, so the two gaps are the missing manifests. An empty manifest
    // path leaves the manager in state 0, and the storage path has gained a closing slash.
    EXPECT_EQ(run("[a.getState(), a.getLocalManifest(), a.getRemoteManifest(), a.getStoragePath() == DIR + 's/', "
                  "a.getMaxConcurrentTask(), a.isResuming()].join()"),
              "0,,,true,32,false");
    // The object form takes a loaded manifest once; its search paths go in front.
    EXPECT_EQ(run("var m = new jsb.Manifest('{\"version\": \"3\"}', '/r/'); "
                  "[a.loadLocalManifest(new jsb.Manifest(), ''), a.loadLocalManifest(null, ''), "
                  "a.loadLocalManifest(m, ''), a.loadLocalManifest(m, ''), a.getState(), a.getLocalManifest() === m]"
                  ".join()"),
              "false,false,true,false,1,true");
    // Given a manifest file, the manager is in state 1 straight away. The manifest lists its root
    // first and then its own entries, the reverse of the order the search paths have after an
    // install.
    EXPECT_EQ(
        run("var b = jsb.AssetsManager.create(DIR + 'base/project.manifest', DIR + 't'); "
            "[b instanceof jsb.AssetsManager, b.getState(), b.getLocalManifest().getSearchPaths().join()].join()"),
        "true,1," + dir + "base/," + dir + "base/s/");
    // Keys missing from the manifest read as empty strings, which join() shows as the three
    // closing commas.
    EXPECT_EQ(run("var lm = new jsb.Manifest(DIR + 'base/project.manifest'); [lm.isLoaded(), lm.isVersionLoaded(), "
                  "lm.getVersion(), lm.isUpdating(), lm.getPackageUrl(), lm.getVersionFileUrl(), "
                  "lm.getManifestFileUrl()].join()"),
              "true,true,1.0,false,,,");
    // Parsing again replaces the manifest's content but leaves the updating flag alone. The
    // package URL gets a closing slash, and the root is taken from the second argument.
    EXPECT_EQ(run("lm.setUpdating(true); lm.parseJSONString('{\"packageUrl\": \"p\"}', '/q/'); "
                  "[lm.isUpdating(), lm.getPackageUrl(), lm.getManifestRoot()].join()"),
              "true,p/,/q/");
    // A file that does not exist leaves the manifest unloaded, although it was loaded before.
    EXPECT_EQ(run("lm.parseFile(DIR + 'none'); lm.isLoaded()"), "false");

    // The frame's end drops create's own reference.
    engine::drainAutoreleasePool();
    // Events made by script, and one kept after its manager went.
    EXPECT_EQ(run("var e = new jsb.EventAssetsManager('x', b, 7); [e.getEventCode(), e.getAssetId(), e.getMessage(), "
                  "e.getCURLECode(), e.getCURLMCode(), e.getAssetsManagerEx() === b].join()"),
              "7,,,0,0,true");
    // An event may be made without a manager; the values it would ask the manager for then come
    // back as 0 or false.
    EXPECT_EQ(run("var n = new jsb.EventAssetsManager('x', null, 3); [n.getAssetsManagerEx(), n.getTotalFiles(), "
                  "n.getPercent(), n.isResuming()].join()"),
              ",0,0,false");
    // The base manifest has no URLs, so the check ends inside the call and kept is set before b
    // lets go of the manager.
    ASSERT_TRUE(evalOk("var kept; b.setEventCallback(function (ev) { kept = ev; }); b.checkUpdate(); b = null;"));
    EXPECT_EQ(run("kept.getEventCode() + ' ' + kept.getMessage()"), "1 ");
    collectGarbage();
    // The event keeps its own code but does not keep the manager alive: once that is collected,
    // the event returns null for it and 0 for the counts.
    EXPECT_EQ(run("[kept.getEventCode(), kept.getAssetsManagerEx(), kept.getTotalFiles(), kept.getDownloadedBytes()]"
                  ".join()"),
              "1,,0,0");
    // Null switches events off.
    ASSERT_TRUE(evalOk("kept = null; var c = new jsb.AssetsManager(DIR + 'base/project.manifest', DIR + 'u'); "
                       "c.setEventCallback(function () { kept = 1; }); c.setEventCallback(null); c.checkUpdate();"));
    // kept would be 1 if the replaced callback had still been called.
    EXPECT_EQ(run("String(kept) + ' ' + c.getState()"), "null 1");
}

} // namespace
