// The script class jsb.Downloader against the local test server: argument
// and hints errors, task objects, progress numbers, the root a task holds,
// and downloads still running when the engine stops.
#include "engine/bindings/auto/jsb_network_auto.h"
#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/bindings/manual/jsb_network_manual.h"
#include "engine/host/FileUtils.h"
#include "engine/platform/loop/RunLoop.h"
#include "tests/support/MainThreadPump.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/ScriptEngineTest.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

namespace {

using engine::platform::RunLoop;

// Runs jsb.Downloader scripts against a local HTTP server, from refused arguments to an engine
// restart during a download. Callbacks write what they receive into the global script array L, and
// the tests read it back as strings. Results of running downloads arrive on the main thread, so a
// test has to pump it, mostly through waitFor, before it looks at L. Every test has a fresh engine
// and its own temporary directory as the writable path, under which the relative storage paths of
// the tasks end up.
class DownloaderBindingTest : public testsupport::ScriptEngineTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(server().ready()) << server().failure();
        // The main loop belongs to the process, so work left by an earlier test could otherwise
        // run in this one.
        RunLoop::main().reset();
        dir = testsupport::makeTempDir("downloader-binding-");
        engine::FileUtils::getInstance()->setWritablePath(dir);
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // a script can request the file. The length of 100000 comes back in the progress checks.
        std::ofstream(server().servedFile("script.bin"), std::ios::binary) << std::string(100000, 'q');
        ASSERT_TRUE(startEngine({register_all_network, register_all_network_manual}, true));
        // URL has no path, so the scripts append theirs, such as '/file/script.bin'.
        ASSERT_TRUE(evalOk("var L = []; var URL = '" + server().url("") + "';"));
    }
    void TearDown() override {
        // The engine goes first, then the work still queued on the loop, and the directory last,
        // as downloads write into it.
        stopEngine();
        RunLoop::main().reset();
        testsupport::removeTree(dir);
    }
    testsupport::HttpTestServer& server() { return testsupport::HttpTestServer::shared(); }

    // Pumps the main thread until the script condition holds.
    bool waitFor(const std::string& condition, double seconds = 30.0) {
        // The result is compared with the text "true", so the condition has to give a boolean; a
        // number such as 1 would never end the wait.
        return testsupport::runMainThreadUntil([&] { return run(condition) == "true"; }, seconds);
    }
    // Standard error of a script run.
    std::string errorsOf(const std::string& script) {
        testsupport::OutputCapture capture;
        run(script);
        return capture.err();
    }

    // File names are appended without a separator, so the path has to end with one.
    std::string dir;
};

TEST_F(DownloaderBindingTest, ArgumentAndHintErrors) {
    // The cases run in order in one engine and share globals. The first leaves h without a native
    // object, because its hints lack tempFileNameSuffix and do not convert; the second then calls
    // a method on that h. The fourth creates the d used from there on.
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"var h = new jsb.Downloader({countOfMaxProcessingTasks: 2, timeoutInSeconds: 5});",
         "wrong number of arguments: 1"},
        {"h.createDownloadFileTask('a', 'b')", "js_network_Downloader_createDownloadFileTask : Invalid Native Object"},
        {"new jsb.Downloader(1, 2)", "wrong number of arguments: 2"},
        {"var d = new jsb.Downloader(); d.createDownloadFileTask('a')",
         "wrong number of arguments: 1, was expecting 3"},
        {"d.setOnTaskError()", "wrong number of arguments: 0, was expecting 1"},
        {"d.setOnTaskProgress(1, 2)", "wrong number of arguments: 2, was expecting 1"},
    };
    for (const Case& c : cases) EXPECT_NE(errorsOf(c.script).find(c.message), std::string::npos) << c.script;

    // A refused task reports inside the call and gives no task object.
    EXPECT_EQ(run("d.setOnTaskError(function (t, c, i, s) { L.push([t.storagePath, c, i, s].join()); });"
                  "String(d.createDownloadFileTask('', 'x.bin')) + '|' + L.join()"),
              "null|x.bin,-1,0,URL or storage path is empty.");
    // Null switches the error callback off.
    EXPECT_EQ(run("d.setOnTaskError(null); String(d.createDownloadFileTask('u', ''))"), "null");
    // The one entry is from the first refused task; the second was refused with no callback set.
    EXPECT_EQ(run("L.length"), "1");
    // Hints that convert are taken.
    EXPECT_EQ(
        errorsOf("new jsb.Downloader({countOfMaxProcessingTasks: 1, timeoutInSeconds: 0, tempFileNameSuffix: '.p'})"),
        "");
}

TEST_F(DownloaderBindingTest, TaskObjectsProgressAndResults) {
    // The progress callback skips the second task and adds up r, the bytes new since the last
    // call, while tr is the sum so far. The keys of kinds join the argument types and the expected
    // total, so a single key means that they were the same in every call.
    ASSERT_TRUE(evalOk(R"JS(
var d = new jsb.Downloader();
var created, received = 0, total = 0, kinds = {};
d.setOnTaskProgress(function (t, r, tr, te) {
    if (t.identifier != 'first') return;
    received += r; total = tr; kinds[typeof r + typeof tr + typeof te + te] = 1;
});
d.setOnFileTaskSuccess(function (t) {
    L.push('ok ' + (t !== created) + ' ' + JSON.stringify(t) + ' ' + (this === d));
});
d.setOnTaskError(function (t, c, i, s) { L.push('error ' + t.identifier + ' ' + c + ' ' + i + ' ' + s); });
created = d.createDownloadFileTask(URL + '/file/script.bin', 'got.bin', 'first');
d.createDownloadFileTask(URL + '/status/404', 'never.bin', 'second');
)JS"));
    EXPECT_EQ(run("JSON.stringify(created)"), "{\"identifier\":\"first\",\"requestURL\":\"" +
                                                  server().url("/file/script.bin") + "\",\"storagePath\":\"got.bin\"}");
    ASSERT_TRUE(waitFor("L.length == 2"));
    // The two downloads may end in either order, so L is sorted first, which puts "error" before
    // "ok". The "ok true" shows that the success callback gets another task object than the one
    // returned, with the same content.
    EXPECT_EQ(run("L.sort().join('\\n')"),
              "error second -3 0 Downloader: Failed to download " + server().url("/status/404") +
                  " with status code (404)\n"
                  "ok true {\"identifier\":\"first\",\"requestURL\":\"" +
                  server().url("/file/script.bin") + "\",\"storagePath\":\"got.bin\"} true");
    // The pieces add up to the last running sum and to the length of the file, 100000 each.
    EXPECT_EQ(run("received + ' ' + total + ' ' + Object.keys(kinds).join()"),
              "100000 100000 numbernumbernumber100000");
    std::ifstream in(dir + "got.bin", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              std::string(100000, 'q'));
}

TEST_F(DownloaderBindingTest, ADroppedDownloaderCallsBackAndIsCollectedAfterItsTasks) {
    // Both downloaders are local to the function, so after it returns no script variable refers to
    // them.
    ASSERT_TRUE(evalOk(R"JS(
(function () {
    var d = new jsb.Downloader();
    d.setOnFileTaskSuccess(function (t) { L.push('done ' + t.identifier); });
    d.createDownloadFileTask(URL + '/file/script.bin', 'a.bin', 'with');
    // No callbacks at all: the task still gives its root back.
    new jsb.Downloader().createDownloadFileTask(URL + '/file/script.bin', 'b.bin', 'without');
})();
)JS"));
    collectGarbage();
    // The main loop has not been pumped since the tasks started, so neither can have ended for the
    // script. Both downloaders must have survived the collection because of their tasks.
    const size_t mapped = se::NativePtrToObjectMap::size();
    EXPECT_EQ(mapped, 2u);
    ASSERT_TRUE(waitFor("L.length == 1"));
    EXPECT_EQ(run("L[0]"), "done with");
    // The second one's end comes on a turn of its own.
    EXPECT_TRUE(testsupport::runMainThreadUntil([&] {
        // The collection is part of the condition, since a downloader can only go once its task
        // has ended, which may happen on a later turn.
        collectGarbage();
        return se::NativePtrToObjectMap::size() == 0;
    }));
}

TEST_F(DownloaderBindingTest, ARestartWithDownloadsInFlightCallsNothingLater) {
    std::ofstream(server().servedFile("stalled.bin"), std::ios::binary) << std::string(10000, 's');
    ASSERT_TRUE(evalOk("var d = new jsb.Downloader();"
                       "d.setOnTaskProgress(function (t) { L.push(t.storagePath); });"
                       "d.setOnTaskError(function () { L.push('e'); });"
                       "d.createDownloadFileTask(URL + '/file/stalled.bin?stall=100', 'stalled.bin');"
                       "d.createDownloadFileTask(URL + '/file/script.bin', 'quick.bin');"));
    // Progress for the stalled file proves that its download is under way before the engine stops.
    ASSERT_TRUE(waitFor("L.indexOf('stalled.bin') >= 0"));
    stopEngine();
    // Whatever the worker had posted finds no downloader.
    testsupport::runMainThreadFor(0.1);
    ASSERT_TRUE(startEngine({register_all_network, register_all_network_manual}, true));
    EXPECT_EQ(run("typeof jsb.Downloader"), "function");
    // The resume data of the stalled file was kept.
    std::ifstream resume(dir + "stalled.bin.tmp");
    // The name is the storage path with ".tmp", as this downloader was made without hints. The
    // check has to come before TearDown removes the directory.
    EXPECT_TRUE(resume.good());
}

} // namespace
