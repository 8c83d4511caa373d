// Hot update across runs of the host: the cached manifest and its assets on
// the next start, a newer base manifest that empties storage, an update cut
// off mid-download that resumes (with a Range request) on the next start,
// and a changed remote version that starts over.
#include "engine/hotupdate/tests/support/HotUpdateFixtures.h"
#include "tests/support/HostProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using hotupdatetest::fetch;
using hotupdatetest::ServedTree;

// Logs every event but byte progress as "E code|asset|message|resuming";
// loads hot.js once the manager has set the search paths and once the check or update has ended, then closes.
const char* const kGame = R"JS(
var am = new jsb.AssetsManager('project.manifest', STORE);
console.log('START ' + require('hot.js'));
// "HELD" once the small asset is in and the big one has its first 100000 bytes.
var held = false;
globalThis.gameTick = function () {
    if (!held && am.getState() == 10 && am.getDownloadedFiles() >= 1 && am.getDownloadedBytes() >= 100000) {
        held = true;
        console.log('HELD');
    }
};
am.setEventCallback(function (e) {
    var c = e.getEventCode(), id = e.getAssetId();
    if (c == 5 && id != '') return;
    console.log('E ' + c + '|' + id + '|' + e.getMessage() + '|' + e.isResuming());
    if (c == 4 || c == 8 || c == 9 || c == 1 || c == 2) {
        console.log('END ' + require('hot.js'));
        close();
    }
});
am.update();
)JS";

class HotUpdateHostTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(hotupdatetest::server().ready()) << hotupdatetest::server().failure(); }

    void writeGame(const std::string& baseVersion, const std::string& manifestUrl) {
        game.write("project.manifest", "{\"version\": \"" + baseVersion + "\", \"remoteManifestUrl\": \"" +
                                           manifestUrl + "\", \"assets\": {\"hot.js\": {\"md5\": \"base\"}}}");
        game.write("hot.js", "'base script'");
        game.write("main.js", "var STORE = '" + game.writable() + "/remote-assets';\n" + kGame);
    }
    std::vector<std::string> lines(const HostRun& run, const std::string& prefix) {
        return linesWithPrefix(run.out, "JS: " + prefix);
    }

    HostRun cutUpdate(const ServedTree& tree, const std::string& big);

    GameFolder game;
    const std::vector<std::string> args = {"--frames", "3000"};
};

std::string remoteManifest(const ServedTree& tree, const std::string& version, const std::string& assets,
                           const std::string& more = "") {
    return "{\"version\": \"" + version + "\", \"packageUrl\": \"" + tree.url("") + "\", \"assets\": {" + assets + "}" +
           more + "}";
}

TEST_F(HotUpdateHostTest, TheCacheServesTheNextStartUntilANewerBaseManifest) {
    ServedTree tree("hu-host-cache-");
    tree.write("hot.js", "'updated script'");
    // The installed manifest is the next start's local one: it names itself.
    tree.write("project.manifest", remoteManifest(tree, "1.1", "\"hot.js\": {\"md5\": \"new\"}",
                                                  ", \"remoteManifestUrl\": \"" + tree.url("project.manifest") + "\""));
    writeGame("1.0", tree.url("project.manifest"));

    HostRun first = runHost(args, game);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(lines(first, "START "), std::vector<std::string>{"base script"});
    EXPECT_EQ(lines(first, "E "), (std::vector<std::string>{"5||Start to update 1 files from remote package.|false",
                                                            "3|||false", "5|||false", "6|hot.js||false", "8|||false"}));
    EXPECT_EQ(lines(first, "END "), std::vector<std::string>{"updated script"});

    // The cached manifest and its search paths are in place from the start.
    HostRun second = runHost(args, game);
    EXPECT_EQ(lines(second, "START "), std::vector<std::string>{"updated script"}) << second.out << second.err;
    EXPECT_EQ(lines(second, "E "), std::vector<std::string>{"4|||false"});

    // A newer base manifest empties storage: the base script is back.
    writeGame("1.2", tree.url("project.manifest"));
    HostRun third = runHost(args, game);
    EXPECT_EQ(lines(third, "START "), std::vector<std::string>{"base script"}) << third.out << third.err;
    EXPECT_EQ(lines(third, "E "), std::vector<std::string>{"4|||false"});
    EXPECT_EQ(testsupport::readFile(game.writable() + "/remote-assets/hot.js"), "");
    EXPECT_EQ(testsupport::readFile(game.writable() + "/remote-assets/project.manifest"), "");
}

// The big asset stalls after 100000 bytes on a request without Range.
std::string stallingAssets(const std::string& big) {
    return "\"small.txt\": {\"md5\": \"s\", \"size\": 5}, \"big.bin\": {\"md5\": \"b&stall=100000\", \"size\": " +
           std::to_string(big.size()) + "}";
}

// An update of version 2.0 to small.txt and big.bin, ended by SIGTERM once
// small.txt is in and big.bin has stalled after its first 100000 bytes.
HostRun HotUpdateHostTest::cutUpdate(const ServedTree& tree, const std::string& big) {
    tree.write("small.txt", "small");
    tree.write("big.bin", big);
    tree.write("project.manifest", remoteManifest(tree, "2.0", stallingAssets(big)));
    writeGame("1.0", tree.url("project.manifest"));
    return runHostAndSignal(args, game, "JS: HELD", SIGTERM);
}

TEST_F(HotUpdateHostTest, AnInterruptedUpdateResumesOnTheNextStart) {
    ServedTree tree("hu-host-resume-");
    const std::string big(400000, 'B');
    HostRun cut = cutUpdate(tree, big);
    EXPECT_NE(cut.out.find("JS: E 6|small.txt||false"), std::string::npos) << cut.out << cut.err;
    const std::string record = testsupport::readFile(game.writable() + "/remote-assets_temp/project.manifest.temp");
    EXPECT_NE(record.find("\"updating\": true"), std::string::npos) << record;

    fetch("/log/reset");
    HostRun resumed = runHost(args, game);
    EXPECT_EQ(
        lines(resumed, "E "),
        (std::vector<std::string>{"5||Resuming from previous unfinished update, 1 files remains to be finished.|true",
                                  "3|||true", "5|||true", "6|big.bin||true", "8|||true"}))
        << resumed.out << resumed.err;
    // Only the unfinished asset, without the checksum query, from where it stopped.
    const std::string log = fetch("/log");
    EXPECT_EQ(log.find("small.txt"), std::string::npos) << log;
    EXPECT_NE(log.find("[\"/file/" + tree.name() + "/big.bin\", \"bytes=100000-\""), std::string::npos) << log;
    EXPECT_EQ(testsupport::readFile(game.writable() + "/remote-assets/big.bin"), big);
    EXPECT_EQ(testsupport::readFile(game.writable() + "/remote-assets/small.txt"), "small");
}

TEST_F(HotUpdateHostTest, AChangedRemoteVersionStartsOver) {
    ServedTree tree("hu-host-restart-");
    const std::string big(400000, 'B');
    HostRun cut = cutUpdate(tree, big);
    ASSERT_NE(cut.out.find("JS: HELD"), std::string::npos) << cut.out << cut.err;

    tree.write("project.manifest",
               remoteManifest(tree, "2.1", "\"small.txt\": {\"md5\": \"s\"}, \"big.bin\": {\"md5\": \"b2\"}"));
    fetch("/log/reset");
    HostRun fresh = runHost(args, game);
    EXPECT_EQ(lines(fresh, "E ").front(), "5||Start to update 2 files from remote package.|false") << fresh.out;
    EXPECT_EQ(lines(fresh, "E ").back(), "8|||false");
    const std::string log = fetch("/log");
    EXPECT_NE(log.find("\"ranges\": []"), std::string::npos) << log;
    EXPECT_EQ(testsupport::readFile(game.writable() + "/remote-assets/big.bin"), big);
}

} // namespace
