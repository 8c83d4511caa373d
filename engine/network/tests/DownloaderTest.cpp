// The downloader: the front end over a fake back end, and the libcurl back
// end against the local test server (limit, statuses, destinations, resume
// data, idle time-out, destruction).

#include "engine/network/Downloader.h"
#include "engine/host/FileUtils.h"
#include "engine/network/DownloaderLinux.h"
#include "engine/platform/loop/RunLoop.h"
#include "tests/support/Fifo.h"
#include "tests/support/MainThreadPump.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using engine::network::Downloader;
using engine::network::DownloaderHints;
using engine::network::DownloadTask;
using engine::network::IDownloaderImpl;
using engine::network::IDownloadTask;
using engine::platform::RunLoop;
using testsupport::httpGet;
using testsupport::readFile;

namespace {

// One flat record for the four kinds of callback; fields that a kind does not use keep their
// defaults. The task's strings are copied, so a record can be checked after its task is gone.
struct Event {
    Event(const std::string& kind, const DownloadTask& t, int code = 0, int internal = 0, const std::string& text = "")
        : kind(kind), identifier(t.identifier), storagePath(t.storagePath), code(code), internal(internal), text(text) {
    }
    std::string kind; // "data", "file", "error", "progress"
    std::string identifier;
    std::string storagePath;
    int code = 0;
    int internal = 0;
    std::string text;
    std::string body;
    int64_t received = 0, total = 0, expected = 0;
};

// Records every callback of a downloader.
void record(Downloader& d, std::vector<Event>* events) {
    // The callbacks hold a plain pointer to the vector, which must therefore outlive the last of
    // them.
    d.onDataTaskSuccess = [events](const DownloadTask& t, std::vector<unsigned char>& data) {
        Event e("data", t);
        e.body.assign(data.begin(), data.end());
        events->push_back(e);
    };
    d.onFileTaskSuccess = [events](const DownloadTask& t) { events->push_back(Event("file", t)); };
    d.onTaskError = [events](const DownloadTask& t, int code, int internal, const std::string& text) {
        events->push_back(Event("error", t, code, internal, text));
    };
    d.onTaskProgress = [events](const DownloadTask& t, int64_t received, int64_t total, int64_t expected) {
        Event e("progress", t);
        e.received = received, e.total = total, e.expected = expected;
        events->push_back(e);
    };
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// lstat neither opens the file nor follows a link, so a FIFO cannot block it and a dangling link
// still counts as present.
bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Byte i is (i * 7 + seed) % 251, so seed 1 starts 1, 8, 15. The run repeats after 251 bytes,
// which makes data joined at a wrong offset show in a comparison unless the shift is a multiple of
// 251. Two seeds such as 4 and 5 differ at each position.
std::string pattern(size_t n, int seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + seed) % 251);
    return s;
}

// ---------------------------------------------------------------------------
// Front end

class FakeImpl : public IDownloaderImpl {
public:
    // Starts no transfer: it keeps the tasks it is handed, and the test plays the back end by
    // calling the callbacks on it.
    explicit FakeImpl(std::vector<std::shared_ptr<const DownloadTask>>* created) : _created(created) {}
    IDownloadTask* createPlatformTask(std::shared_ptr<const DownloadTask>& task) override {
        _created->push_back(task);
        return new IDownloadTask();
    }
    void abort(const std::unique_ptr<IDownloadTask>&) override {}

private:
    std::vector<std::shared_ptr<const DownloadTask>>* _created;
};

// A downloader over the fake back end, recording its callbacks.
class DownloaderFrontEnd : public ::testing::Test {
protected:
    // d owns the back end and impl is a plain pointer to the same object, valid as long as d
    // lives. impl must stay declared before d, because members are initialised in declaration
    // order and d's initialiser reads it.
    DownloaderFrontEnd() : impl(new FakeImpl(&created)), d(std::unique_ptr<IDownloaderImpl>(impl)) {
        record(d, &events);
    }
    std::vector<std::shared_ptr<const DownloadTask>> created;
    FakeImpl* impl;
    Downloader d;
    std::vector<Event> events;
};

// A refused task gives a null pointer and one error with code -1, already recorded when the create
// call returns; no run loop is turned here. The back end must not hear of it, which the empty
// created list shows.
TEST_F(DownloaderFrontEnd, RefusedTasksReportInsideTheCreateCall) {
    struct Case {
        bool file;
        std::string url, path, text;
    } cases[] = {
        {false, "", "", "URL or is empty."},
        {true, "", "a.bin", "URL or storage path is empty."},
        {true, "http://x/", "", "URL or storage path is empty."},
    };
    for (const Case& c : cases) {
        events.clear();
        auto task = c.file ? d.createDownloadFileTask(c.url, c.path, "id") : d.createDownloadDataTask(c.url, "id");
        EXPECT_EQ(task, nullptr);
        ASSERT_EQ(events.size(), 1u) << c.text;
        EXPECT_EQ(events[0].kind, "error");
        EXPECT_EQ(events[0].identifier, "id");
        EXPECT_EQ(events[0].code, -1);
        EXPECT_EQ(events[0].internal, 0);
        EXPECT_EQ(events[0].text, c.text);
    }
    EXPECT_TRUE(created.empty());
    // With no error callback a refusal must still return null: calling an empty std::function
    // would throw.
    d.onTaskError = nullptr;
    EXPECT_EQ(d.createDownloadDataTask(""), nullptr);
}

TEST_F(DownloaderFrontEnd, CompletionGoesToTheCallbackOfItsCase) {
    // The caller drops its pointers at once; the back end's keep the tasks.
    d.createDownloadDataTask("http://x/m", "mem");
    d.createDownloadFileTask("http://x/f", "f.bin", {{"X-A", "1"}}, "file");
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[1]->requestHeaders.at("X-A"), "1");
    std::vector<unsigned char> body{'o', 'k'}, none;
    IDownloaderImpl::TransferDataToBuffer transfer;
    // The arguments after the task are received, total and expected, so the 10 is what the first
    // event must carry as expected.
    impl->onTaskProgress(*created[0], 2, 2, 10, transfer);
    impl->onTaskDone(*created[0], 0, 0, "", body);
    impl->onTaskDone(*created[1], 0, 0, "", none);
    // The fake keeps no state, so a task that has already succeeded can be ended again. A nonzero
    // code must lead to the error callback, with both codes and the text passed on unchanged.
    impl->onTaskDone(*created[1], -3, 7, "refused", none);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, "progress");
    EXPECT_EQ(events[0].expected, 10);
    EXPECT_EQ(events[1].kind, "data");
    EXPECT_EQ(events[1].body, "ok");
    EXPECT_EQ(events[2].kind, "file");
    EXPECT_EQ(events[2].storagePath, "f.bin");
    EXPECT_EQ(events[3].kind, "error");
    EXPECT_EQ(events[3].code, -3);
    EXPECT_EQ(events[3].internal, 7);
    EXPECT_EQ(events[3].text, "refused");

    // With only the error callback set, success is silent.
    events.clear();
    d.onDataTaskSuccess = nullptr;
    d.onFileTaskSuccess = nullptr;
    impl->onTaskDone(*created[0], 0, 0, "", body);
    impl->onTaskDone(*created[1], 0, 0, "", none);
    EXPECT_TRUE(events.empty());
}

// ---------------------------------------------------------------------------
// Back end

class DownloaderTest : public ::testing::Test {
protected:
    // Each test starts with a fresh main run loop, its own directory and an empty request log. The
    // directory is also the writable path, against which relative storage paths are resolved. The
    // log has to be empty because tests search it for requests that must, or must not, have been
    // made.
    void SetUp() override {
        ASSERT_TRUE(server().ready()) << server().failure();
        RunLoop::main().reset();
        dir = testsupport::makeTempDir("downloader-");
        engine::FileUtils::getInstance()->setWritablePath(dir);
        httpGet(server().url("/log/reset"));
    }
    void TearDown() override {
        // The loop is reset while the directory still exists, and the tree is removed after that.
        RunLoop::main().reset();
        testsupport::removeTree(dir);
    }

    testsupport::HttpTestServer& server() { return testsupport::HttpTestServer::shared(); }

    // Events other than progress.
    static std::vector<Event> ends(const std::vector<Event>& events) {
        std::vector<Event> out;
        for (const Event& e : events) {
            if (e.kind != "progress") out.push_back(e);
        }
        return out;
    }
    // Turns the main loop until n tasks have ended, and gives false when the time runs out first.
    // The count covers the whole vector, so a test that does not clear it asks for a running
    // total: 1, then 2, then 3.
    bool waitEnds(const std::vector<Event>& events, size_t n, double seconds = 20.0) {
        return testsupport::runMainThreadUntil([&] { return ends(events).size() >= n; }, seconds);
    }
    // Serves `bytes` at /file/name; returns the URL.
    std::string serve(const std::string& name, const std::string& bytes, const std::string& query = "") {
        writeFile(server().servedFile(name), bytes);
        return server().url("/file/" + name + query);
    }
    std::string log() { return httpGet(server().url("/log")); }

    std::string dir;
};

// With a limit of 2, A and B start while C and D wait. A's end lets C in. E, created while D alone
// is waiting, is expected to start at once, which makes three running tasks; D has to wait for B's
// end. The /hold requests stay open until /release names them, so the test decides the order of
// the ends.
TEST_F(DownloaderTest, LimitStartsWaitingTasksOneACompletion) {
    DownloaderHints hints;
    hints.countOfMaxProcessingTasks = 2;
    Downloader d(hints);
    std::vector<Event> events;
    record(d, &events);
    for (const char* name : {"A", "B", "C", "D"}) d.createDownloadDataTask(server().url("/hold/lim") + name, name);
    const auto started = [&](const char* name) {
        // The closing quote belongs to the search, so that a longer path with the same beginning
        // does not match.
        return log().find("\"/hold/lim" + std::string(name) + "\"") != std::string::npos;
    };
    ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return started("A") && started("B"); }));
    // That something does not start cannot be waited for; the pause gives a wrongly started task
    // time to reach the log.
    testsupport::runMainThreadFor(0.3);
    EXPECT_FALSE(started("C"));
    EXPECT_FALSE(started("D"));

    // A's end drops both leading empty entries and starts C alone.
    httpGet(server().url("/release/limA"));
    ASSERT_TRUE(waitEnds(events, 1));
    EXPECT_EQ(ends(events)[0].identifier, "A");
    EXPECT_EQ(ends(events)[0].body, "held limA");
    ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return started("C"); }));
    // The queue holds D only, so E starts at once: B, C and E run together.
    d.createDownloadDataTask(server().url("/hold/limE"), "E");
    ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return started("E"); }));
    testsupport::runMainThreadFor(0.3);
    EXPECT_FALSE(started("D"));
    httpGet(server().url("/release/limB"));
    ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return started("D"); }));
    // B was released before, so these three bring the total to five ends, counting A's.
    for (const char* name : {"C", "D", "E"}) httpGet(server().url("/release/lim") + name);
    ASSERT_TRUE(waitEnds(events, 5));
}

// A 404 is judged by destination: a file task fails and leaves no file, while a task to memory
// succeeds and hands over the body the server sent with the status. An empty body is a success
// too. Each task is awaited before the next is created, so the ends can be checked by index.
TEST_F(DownloaderTest, StatusesAndBodies) {
    Downloader d;
    std::vector<Event> events;
    record(d, &events);
    const std::string target = dir + "missing.bin";
    d.createDownloadFileTask(server().url("/status/404"), target, "file404");
    ASSERT_TRUE(waitEnds(events, 1));
    d.createDownloadDataTask(server().url("/status/404"), "mem404");
    ASSERT_TRUE(waitEnds(events, 2));
    d.createDownloadDataTask(server().url("/bytes/0"), "empty");
    ASSERT_TRUE(waitEnds(events, 3));
    const std::vector<Event> e = ends(events);
    EXPECT_EQ(e[0].kind, "error");
    EXPECT_EQ(e[0].code, -3);
    EXPECT_EQ(e[0].internal, 0);
    EXPECT_EQ(e[0].text, "Downloader: Failed to download " + server().url("/status/404") + " with status code (404)");
    EXPECT_FALSE(exists(target));
    EXPECT_EQ(e[1].kind, "data");
    EXPECT_EQ(e[1].body, "status body");
    EXPECT_EQ(e[2].kind, "data");
    EXPECT_EQ(e[2].body, "");

    // A closed port is a transfer error with curl's code and text.
    events.clear();
    d.createDownloadDataTask("http://127.0.0.1:1/", "closed");
    ASSERT_TRUE(waitEnds(events, 1));
    EXPECT_EQ(events.back().code, -3);
    // curl's 7 is CURLE_COULDNT_CONNECT.
    EXPECT_EQ(events.back().internal, 7);
    EXPECT_FALSE(events.back().text.empty());
}

// Progress is counted differently by destination. For a file, received is the step since the last
// report and total the running sum, so the steps must add up to 300000 with nothing lost or
// counted twice. For memory, received is the amount held and equals total.
TEST_F(DownloaderTest, ProgressOfAFileOfUnknownLength) {
    Downloader d;
    std::vector<Event> events;
    record(d, &events);
    const std::string bytes = pattern(300000, 1);
    d.createDownloadFileTask(serve("unknown.bin", bytes, "?nolength=1&noranges=1"), dir + "unknown.bin");
    d.createDownloadDataTask(serve("known.bin", bytes), "mem");
    ASSERT_TRUE(waitEnds(events, 2));
    EXPECT_EQ(readFile(dir + "unknown.bin"), bytes);
    int64_t fileSteps = 0, lastFileTotal = 0, lastMemHeld = 0;
    for (const Event& e : events) {
        if (e.kind != "progress") continue;
        // An empty storage path marks the task to memory.
        if (e.storagePath.empty()) {
            EXPECT_EQ(e.expected, int64_t(bytes.size()));
            EXPECT_EQ(e.received, e.total); // the bytes held: nothing was pulled out
            lastMemHeld = e.received;
        } else {
            // The server was asked to send no length, and -1 stands for an unknown one.
            EXPECT_EQ(e.expected, -1);
            fileSteps += e.received;
            lastFileTotal = e.total;
        }
    }
    EXPECT_EQ(fileSteps, int64_t(bytes.size()));
    EXPECT_EQ(lastFileTotal, int64_t(bytes.size()));
    EXPECT_EQ(lastMemHeld, int64_t(bytes.size()));
    for (const Event& e : ends(events)) {
        if (e.kind == "data") {
            EXPECT_EQ(e.body, bytes);
        }
    }
}

TEST_F(DownloaderTest, Destinations) {
    Downloader d;
    std::vector<Event> events;
    record(d, &events);
    const std::string url = serve("dest.bin", "destination bytes");
    ::mkdir((dir + "sub").c_str(), 0755);
    ::mkdir((dir + "taken").c_str(), 0755);
    // The file inside shows afterwards whether the directory in the way was left with its content.
    writeFile(dir + "taken/inside", "keep");
    writeFile(dir + "old.bin", "old");
    struct Case {
        std::string storagePath;
        std::string written; // empty: the task fails with -2
        int internal;
    } cases[] = {
        {"file://" + dir + "url.bin", dir + "url.bin", 0},
        {dir + "old.bin", dir + "old.bin", 0},
        {"sub/relative.bin", dir + "sub/relative.bin", 0},
        {"nodir/relative.bin", "", ENOENT},
        {dir + "taken", "", EISDIR},
    };
    for (const Case& c : cases) {
        events.clear();
        d.createDownloadFileTask(url, c.storagePath, "dest");
        ASSERT_TRUE(waitEnds(events, 1)) << c.storagePath;
        const Event e = ends(events)[0];
        if (!c.written.empty()) {
            EXPECT_EQ(e.kind, "file") << c.storagePath;
            EXPECT_EQ(readFile(c.written), "destination bytes");
        } else {
            EXPECT_EQ(e.kind, "error") << c.storagePath;
            EXPECT_EQ(e.code, -2);
            EXPECT_EQ(e.internal, c.internal);
            EXPECT_EQ(e.text, std::strerror(c.internal));
        }
    }
    // The directory in the way is left whole, and no scratch file stays.
    EXPECT_EQ(readFile(dir + "taken/inside"), "keep");
    // The iterator does not descend, so this covers dir itself and not sub or taken.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        EXPECT_EQ(entry.path().string().find(".part-"), std::string::npos) << entry.path();
    }
}

// The server stalls after 50000 of 200000 bytes, and the downloader is destroyed there. That must
// leave the .tmp file and no target. A second downloader for the same path then asks for the
// remaining 150000 bytes, and comparing the whole file shows that the two parts meet at the right
// byte.
TEST_F(DownloaderTest, DestroyedWhileRunningKeepsResumeDataThatTheNextTaskUses) {
    const std::string bytes = pattern(200000, 3);
    const std::string target = dir + "resumed.bin";
    // Declared outside the block, so that a callback arriving after the destruction would still
    // have a vector to land in and be counted.
    std::vector<Event> events;
    {
        Downloader d;
        record(d, &events);
        d.createDownloadFileTask(serve("resume.bin", bytes, "?stall=50000"), target);
        ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return !events.empty() && events.back().total >= 50000; }));
    }
    const size_t seen = events.size();
    testsupport::runMainThreadFor(0.3);
    EXPECT_EQ(events.size(), seen) << "a callback after destruction";
    ASSERT_TRUE(exists(target + ".tmp"));
    EXPECT_FALSE(exists(target));

    // Same path: the recorded URL is asked from byte 50000 (the stall was before it).
    httpGet(server().url("/log/reset"));
    Downloader again;
    events.clear();
    record(again, &events);
    again.createDownloadFileTask(server().url("/file/resume.bin"), target);
    ASSERT_TRUE(waitEnds(events, 1));
    EXPECT_EQ(ends(events)[0].kind, "file");
    EXPECT_EQ(readFile(target), bytes);
    EXPECT_FALSE(exists(target + ".tmp"));
    // The quotes around the value pin the header exactly, with an open end after the dash.
    EXPECT_NE(log().find("\"bytes=50000-\""), std::string::npos) << log();
    // The progress reports come before the end, and nothing follows the end.
    EXPECT_EQ(events.front().kind, "progress");
    EXPECT_EQ(events.back().kind, "file");
}

// Three cases share one resume file left by a stall at 30000 bytes: a task with its own request
// headers, a file changed on the server, and a resume file cut short. Each must deliver a whole
// file rather than join old bytes to new ones. The events are not cleared between the cases, so
// their ends have the indexes 0, 1 and 2.
TEST_F(DownloaderTest, ResumeDataThatDoesNotApplyIsNotSpliced) {
    const std::string target = dir + "changed.bin";
    std::vector<Event> events;
    {
        Downloader d;
        record(d, &events);
        d.createDownloadFileTask(serve("changed.bin", pattern(100000, 4), "?stall=30000"), target);
        ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return !events.empty() && events.back().total >= 30000; }));
    }
    ASSERT_TRUE(exists(target + ".tmp"));
    // Kept in memory because the downloads below use up the file on disk; the second and third
    // case write it back first.
    const std::string resumeData = readFile(target + ".tmp");

    // Request headers: never resumed.
    Downloader d;
    events.clear();
    record(d, &events);
    httpGet(server().url("/log/reset"));
    d.createDownloadFileTask(server().url("/file/changed.bin"), target, {{"X-Own", "1"}}, "headers");
    ASSERT_TRUE(waitEnds(events, 1));
    EXPECT_EQ(log().find("bytes="), std::string::npos) << log();

    // The file changed on the server: If-Range no longer matches, so it comes whole. Its time moves on
    // by itself, so both validators differ whatever the clock's resolution.
    writeFile(target + ".tmp", resumeData);
    const auto before = std::filesystem::last_write_time(server().servedFile("changed.bin"));
    // Another seed and a shorter length: the old 30000 bytes followed by new ones would differ
    // from this from the first byte on.
    const std::string fresh = pattern(90000, 5);
    serve("changed.bin", fresh);
    std::filesystem::last_write_time(server().servedFile("changed.bin"), before + std::chrono::seconds(2));
    d.createDownloadFileTask(server().url("/file/changed.bin"), target, "changed");
    ASSERT_TRUE(waitEnds(events, 2));
    EXPECT_EQ(ends(events)[1].kind, "file");
    EXPECT_EQ(readFile(target), fresh);
    // The Range was asked for, so the whole file came by the server's answer and not because the
    // resume data was ignored.
    EXPECT_NE(log().find("bytes=30000-"), std::string::npos) << log();

    // A truncated resume file is dropped: no Range, the whole file.
    writeFile(target + ".tmp", resumeData.substr(0, resumeData.size() - 10));
    // The case before left a Range in the log, which would spoil the check for none.
    httpGet(server().url("/log/reset"));
    d.createDownloadFileTask(server().url("/file/changed.bin"), target, "truncated");
    // Ten bytes are missing from the resume file, yet the task must succeed and not report an
    // error.
    ASSERT_TRUE(waitEnds(events, 3));
    EXPECT_EQ(ends(events)[2].kind, "file");
    EXPECT_EQ(readFile(target), fresh);
    EXPECT_EQ(log().find("bytes="), std::string::npos) << log();
    EXPECT_FALSE(exists(target + ".tmp"));
}

// Something other than a regular file at the resume-data path is not read
// (a FIFO would block the main thread in the create call); it is dropped and
// the download starts over.
TEST_F(DownloaderTest, ResumeDataThatIsNoRegularFileIsNotRead) {
    const std::string target = dir + "fifo.bin";
    const std::string bytes = pattern(5000, 6);
    const std::string url = serve("fifo.bin", bytes);
    Downloader d;
    std::vector<Event> events;
    record(d, &events);
    {
        testsupport::Fifo fifo(target + ".tmp");
        ASSERT_TRUE(fifo.made());
        d.createDownloadFileTask(url, target);
        // Checked right after the create call and before the main loop turns: a reader released by
        // then would mean that the call itself had opened the FIFO.
        EXPECT_FALSE(fifo.releasedAReader());
    }
    ASSERT_TRUE(waitEnds(events, 1));
    EXPECT_EQ(ends(events)[0].kind, "file");
    EXPECT_EQ(readFile(target), bytes);
    EXPECT_FALSE(exists(target + ".tmp"));
}

// One stream stops after 100 of 1000 bytes and must fail after the idle time; the other sends six
// bytes 150 ms apart and must arrive whole. Either may end first, so the checks go by identifier
// and not by position.
TEST_F(DownloaderTest, IdleTimeOutEndsAStallButNotASlowStream) {
    DownloaderHints hints;
    // Far above the stream's 150 ms steps: a loaded machine may hold the server's thread for a second.
    hints.timeoutInSeconds = 4;
    Downloader d(hints);
    std::vector<Event> events;
    record(d, &events);
    d.createDownloadDataTask(serve("stall.bin", pattern(1000, 6), "?stall=100&noranges=1"), "stall");
    d.createDownloadDataTask(server().url("/trickle?n=6&ms=150"), "slow");
    // Longer than the default wait, to leave room above the 4 s idle limit.
    ASSERT_TRUE(waitEnds(events, 2, 30.0));
    for (const Event& e : ends(events)) {
        if (e.identifier == "stall") {
            EXPECT_EQ(e.kind, "error");
            EXPECT_EQ(e.code, -3);
            EXPECT_EQ(e.internal, 28); // CURLE_OPERATION_TIMEDOUT
        } else {
            EXPECT_EQ(e.kind, "data");
            EXPECT_EQ(e.body, "xxxxxx");
        }
    }
}

// The body has no end, so the transfer can stop only at the bound of 268435456 bytes, which is 256
// * 1024 * 1024. The task's error text and the logged line are checked apart, because the line
// also names the URL.
TEST_F(DownloaderTest, ABodyToMemoryOverTheBoundFailsWithItsOwnLogLine) {
    Downloader d;
    std::vector<Event> events;
    record(d, &events);
    const std::string url = server().url("/endless/dl-over-bound?kb=64&ms=0");
    // In place before the task is created, so that the log line falls within the capture.
    testsupport::OutputCapture capture;
    d.createDownloadDataTask(url, "big");
    // A quarter of a gigabyte has to pass before the bound is reached, hence the long wait.
    ASSERT_TRUE(waitEnds(events, 1, 120.0));
    const std::string out = capture.out();
    const Event end = ends(events)[0];
    EXPECT_EQ(end.kind, "error");
    EXPECT_EQ(end.code, -3);
    EXPECT_EQ(end.internal, 23); // CURLE_WRITE_ERROR
    EXPECT_EQ(end.text, "Response body over 268435456 bytes");
    EXPECT_NE(out.find("Download of " + url + " is over 268435456 bytes in memory: the transfer is stopped\n"),
              std::string::npos)
        << out.substr(0, 2000);
}

// Drives the back end without the front end, so the test does the front end's part: it sets
// onTaskDone, builds the tasks, stores their platform tasks and deletes the first back end itself.
// An abort is reported through onTaskDone with code -3 and internal code -4, for a running task as
// for a waiting one.
TEST_F(DownloaderTest, AbortReportsACancellation) {
    auto* impl = new engine::network::DownloaderLinux(DownloaderHints());
    std::vector<Event> events;
    impl->onTaskDone = [&](const DownloadTask& t, int code, int internal, const std::string& text,
                           std::vector<unsigned char>&) { events.push_back(Event("error", t, code, internal, text)); };
    auto task = std::make_shared<DownloadTask>();
    task->requestURL = server().url("/hold/abort");
    // createPlatformTask takes a non-const reference to a pointer to const, so the converted
    // pointer needs a variable of its own.
    std::shared_ptr<const DownloadTask> handed = task;
    task->platformTask.reset(impl->createPlatformTask(handed));
    // Waiting for the request to show in the server's log makes sure the abort meets a running
    // transfer.
    ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return log().find("/hold/abort") != std::string::npos; }));
    impl->abort(task->platformTask);
    ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events[0].code, -3);
    EXPECT_EQ(events[0].internal, -4);
    EXPECT_EQ(events[0].text, "downloadFile:fail abort");
    // A task still waiting for a slot ends the same way and never starts.
    DownloaderHints one;
    one.countOfMaxProcessingTasks = 1;
    events.clear();
    engine::network::DownloaderLinux limited(one);
    limited.onTaskDone = impl->onTaskDone;
    std::vector<std::shared_ptr<DownloadTask>> tasks;
    // The held request takes the single slot, so the second task is still waiting when it is
    // aborted.
    for (const char* path : {"/hold/abort", "/echo?waiting"}) {
        tasks.push_back(std::make_shared<DownloadTask>());
        tasks.back()->requestURL = server().url(path);
        tasks.back()->identifier = path;
        std::shared_ptr<const DownloadTask> queued = tasks.back();
        tasks.back()->platformTask.reset(limited.createPlatformTask(queued));
    }
    limited.abort(tasks[1]->platformTask);
    ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events[0].identifier, "/echo?waiting");
    EXPECT_EQ(events[0].internal, -4);
    httpGet(server().url("/release/abort"));
    // The first task ends normally and frees the slot. Only then does the missing /echo in the log
    // prove that the aborted task was not started later.
    ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events[1].code, 0);
    EXPECT_EQ(log().find("/echo"), std::string::npos) << log();
    delete impl;
}

} // namespace
