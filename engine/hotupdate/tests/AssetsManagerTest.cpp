// The manager natively against the test server: how often a run saves its
// staging record, and what unpacking writes for good and hostile zips.
#include "engine/hotupdate/tests/support/HotUpdateFixtures.h"

#include "engine/foundation/MainThread.h"
#include "engine/foundation/ThreadPool.h"
#include "engine/host/FileUtils.h"
#include "engine/hotupdate/AssetsManagerEx.h"
#include "engine/platform/loop/RunLoop.h"
#include "tests/support/MainThreadPump.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using engine::extension::AssetsManagerEx;
using engine::extension::EventAssetsManagerEx;
using hotupdatetest::ServedTree;
using hotupdatetest::writeZip;

// Runs the manager end to end in a fresh temporary directory, with a main-thread override that
// exists before a test makes its manager. A run test writes an older manifest to base/, serves a
// newer one from a ServedTree, and hands the manager dir + "store". Results come through the event
// callback and the state, and they advance only while the test pumps the main thread. Downloads
// and unpacked files are staged in store_temp/ and reach store/ when a run succeeds, so the folder
// a test looks in tells how far a run got.
class AssetsManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body but still run TearDown, where
        // resetting the unset mainThread does nothing.
        ASSERT_TRUE(hotupdatetest::server().ready()) << hotupdatetest::server().failure();
        mainThread = std::make_unique<engine::MainThread::Override>();
        dir = testsupport::makeTempDir("hotupdate-");
    }
    void TearDown() override {
        mainThread.reset();
        testsupport::removeTree(dir);
    }

    // Held by pointer so that SetUp and TearDown decide its lifetime, not the construction of the
    // fixture.
    std::unique_ptr<engine::MainThread::Override> mainThread;
    std::string dir;
};

// Closes of the staging record seen by inotify since the last call.
class WriteCounter {
public:
    // Non-blocking, so that the read in count() returns -1 once the queue is empty instead of
    // waiting for the next save.
    explicit WriteCounter(const std::string& directory) : _fd(inotify_init1(IN_NONBLOCK)) {
        // The directory is watched, not the record, so the record may be missing or replaced while
        // counting goes on. The directory itself must exist by now. Closes that happened before
        // this call are not counted.
        inotify_add_watch(_fd, directory.c_str(), IN_CLOSE_WRITE);
    }
    ~WriteCounter() { close(_fd); }
    // Drains the queued events and adds the matching ones to _count. Calling it inside an event
    // callback gives the number of saves finished by that moment.
    int count() {
        // The records are read in place through a cast pointer, so the buffer needs the alignment
        // of inotify_event.
        alignas(inotify_event) char buffer[8192];
        ssize_t n;
        while ((n = read(_fd, buffer, sizeof(buffer))) > 0) {
            // One read may return several records of different lengths: a fixed header followed by
            // `len` bytes of padded name. The step at the end of the loop must add both parts to
            // land on the next header.
            for (char* p = buffer; p < buffer + n;) {
                auto* e = reinterpret_cast<inotify_event*>(p);
                // Downloaded files are closed in the same directory, so the name has to match. An
                // event without a name has len 0, and its name must not be read.
                if (e->len > 0 && std::strcmp(e->name, "project.manifest.temp") == 0) ++_count;
                p += sizeof(inotify_event) + e->len;
            }
        }
        // _count is not reset, so this is the running total since construction.
        return _count;
    }

private:
    int _fd;
    int _count = 0;
};

// With 20 files each one is 5 percent of the run, so a save per tenth means one save for two
// files: ten while files arrive and one at the end, not twenty.
TEST_F(AssetsManagerTest, ATwentyFileRunSavesItsRecordAtTheTenthMarksOnly) {
    ServedTree tree("hu-saves-");
    std::string assets;
    for (int i = 0; i < 20; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        tree.write(name, "content " + name);
        // The declared size is the real one: 8 characters of "content " plus the name, so 14 for
        // f7.txt. The comma goes before each entry but the first, which keeps the JSON valid.
        assets += std::string(i ? "," : "") + "\"" + name +
                  "\": {\"md5\": \"m\", \"size\": " + std::to_string(8 + name.size()) + "}";
    }
    tree.write("project.manifest",
               "{\"version\": \"1.1\", \"packageUrl\": \"" + tree.url("") + "\", \"assets\": {" + assets + "}}");
    testsupport::writeFile(dir + "base/project.manifest",
                           "{\"version\": \"1.0\", \"remoteManifestUrl\": \"" + tree.url("project.manifest") + "\"}");

    // The manager is reference-counted: `new` gives the test one reference, which the release() at
    // the end gives back.
    auto* manager = new AssetsManagerEx(dir + "base/project.manifest", dir + "store");
    std::vector<int> codes;
    std::vector<int> writesAtDone;
    std::unique_ptr<WriteCounter> writes;
    // The callback uses `writes`, which is still null here. That holds because ASSET_DONE cannot
    // come before update(), and the counter is made just ahead of that call.
    manager->setEventCallback([&](EventAssetsManagerEx* e) {
        codes.push_back(e->getEventCode());
        if (e->getEventCode() == AssetsManagerEx::ASSET_DONE) writesAtDone.push_back(writes->count());
    });
    // Checking and updating are separate steps here so that the test can stop in between and start
    // counting at a known point.
    manager->checkUpdate();
    ASSERT_TRUE(
        testsupport::runMainThreadUntil([&] { return manager->getState() == AssetsManagerEx::UPDATE_PREPARED; }));
    ASSERT_EQ(manager->getTotalFiles(), 20);
    // Made only after the state is UPDATE_PREPARED: store_temp/ exists by then, and saves made
    // during the check stay out of the count.
    writes = std::make_unique<WriteCounter>(dir + "store_temp/");
    manager->update();
    ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return manager->getState() == AssetsManagerEx::CURRENT; }));
    // Before the k-th file's event the record was saved after files 1, 3, ... below k.
    std::vector<int> expected;
    // Integer division counts the odd numbers below k: 0 for k = 1, 1 for k = 2 and 3, 2 for k =
    // 4, and 10 for k = 20.
    for (int k = 1; k <= 20; ++k) expected.push_back(k / 2);
    EXPECT_EQ(writesAtDone, expected);
    // And once more when the run ended.
    EXPECT_EQ(writes->count(), 11);
    // Found in store/, not in store_temp/, so the staged files were installed when the run ended.
    EXPECT_EQ(testsupport::readFile(dir + "store/f7.txt"), "content f7.txt");
    manager->release();
}

// All an asset's bytes may come in its first progress report (the transfer
// thread got them before the main thread ran): they count although a stall
// keeps a second report from coming.
TEST_F(AssetsManagerTest, TheBytesOfAnAssetsFirstProgressReportCount) {
    ServedTree tree("hu-first-report-");
    tree.write("big.bin", std::string(400000, 'B'));
    // The md5 value carries the stall for the test server: the transfer stops after 100000 of the
    // 400000 bytes. The asset therefore stays unfinished while the test looks at the byte count.
    tree.write("project.manifest",
               "{\"version\": \"1.1\", \"packageUrl\": \"" + tree.url("") +
                   "\", \"assets\": {\"big.bin\": {\"md5\": \"b&stall=100000\", \"size\": 400000}}}");
    testsupport::writeFile(dir + "base/project.manifest",
                           "{\"version\": \"1.0\", \"remoteManifestUrl\": \"" + tree.url("project.manifest") + "\"}");
    auto* manager = new AssetsManagerEx(dir + "base/project.manifest", dir + "store");
    // No checkUpdate() comes first: update() does the check itself and goes on to the download.
    manager->update();
    ASSERT_TRUE(
        testsupport::runMainThreadUntil([&] { return manager->getState() == AssetsManagerEx::ASSETS_DOWNLOADING; }));
    // The main thread rests until the transfer wrote what comes before the stall.
    auto written = [&] {
        // With the error code, a missing store_temp gives an empty iteration instead of an
        // exception, and the result is 0.
        std::error_code ec;
        uintmax_t most = 0;
        // The staged part's name has a suffix after "big.bin.part-", so it is found by prefix. If
        // several match, the largest counts.
        for (const auto& entry : std::filesystem::directory_iterator(dir + "store_temp", ec))
            if (entry.path().filename().string().rfind("big.bin.part-", 0) == 0)
                most = std::max(most, entry.file_size(ec));
        return most;
    };
    // waitFor is used instead of runMainThreadUntil on purpose: pumping here would deliver reports
    // for smaller amounts, and the first report would no longer hold all 100000 bytes.
    testsupport::waitFor([&] { return written() >= 100000; }, std::chrono::seconds(60));
    // Exact, because the stall comes at that byte. It also catches a wait that timed out early.
    ASSERT_EQ(written(), 100000u);
    // If the first report served only as a starting value for later ones, the count would stay at
    // 0 and this wait would run out.
    EXPECT_TRUE(testsupport::runMainThreadUntil([&] { return manager->getDownloadedBytes() >= 100000; }));
    EXPECT_EQ(manager->getDownloadedBytes(), 100000.0);
    manager->release();
}

// Runs two bad manifests, each with and without an earlier staging record, and starts the manager
// twice on the same files. The second start shows that the first one left nothing behind that
// changes the outcome.
TEST_F(AssetsManagerTest, AnUnreadableRemoteManifestIsAParseErrorAndIsNotKept) {
    ServedTree tree("hu-unreadable-");
    // Deep enough to exhaust the native stack of a recursive parser.
    tree.write("deep.manifest", std::string(400000, '['));
    // Cut off after a complete version key, so a reader that kept what it had seen so far would
    // wrongly report version 2.0.
    tree.write("broken.manifest", "{\"version\": \"2.0\", \"assets\": ");
    // An interrupted update to 1.5 with one asset in state 1 (DOWNLOADING). These values are
    // recognised again after the failed check.
    const std::string record =
        R"({"version": "1.5", "updating": true, "assets": {"a.txt": {"md5": "1", "downloadState": 1}}})";
    for (const char* served : {"deep.manifest", "broken.manifest"}) {
        for (bool withRecord : {false, true}) {
            const std::string label = std::string(served) + (withRecord ? " over a staging record" : "");
            // Each combination starts from an empty directory; the writes below create the folders
            // they need.
            testsupport::removeTree(dir);
            testsupport::writeFile(dir + "base/project.manifest",
                                   std::string("{\"version\": \"1.0\", \"remoteManifestUrl\": \"") + tree.url(served) +
                                       "\"}");
            if (withRecord) testsupport::writeFile(dir + "store_temp/project.manifest.temp", record);
            // The directory is not reset between the two starts.
            for (int start = 0; start < 2; ++start) {
                auto* manager = new AssetsManagerEx(dir + "base/project.manifest", dir + "store");
                std::vector<int> codes;
                manager->setEventCallback([&](EventAssetsManagerEx* e) {
                    // The number of PROGRESS events depends on timing, so they are left out to
                    // allow an exact comparison below.
                    if (e->getEventCode() != AssetsManagerEx::PROGRESS) codes.push_back(e->getEventCode());
                });
                manager->checkUpdate();
                // Stops at the first event that is not PROGRESS. The label is streamed into the
                // checks because the loops run them for several combinations.
                ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return !codes.empty(); })) << label;
                EXPECT_EQ(codes, std::vector<int>{AssetsManagerEx::MANIFEST_PARSE_ERROR}) << label << start;
                EXPECT_EQ(manager->getState(), AssetsManagerEx::NOT_CHECKED) << label << start;
                manager->release();
                // The record the download replaced is back; without one, nothing stays.
                const std::string staged = testsupport::readFile(dir + "store_temp/project.manifest.temp");
                if (withRecord) {
                    // Read back as a manifest instead of compared as text, since a save may lay
                    // out the same JSON differently.
                    auto* kept = new engine::extension::Manifest(dir + "store_temp/project.manifest.temp");
                    EXPECT_TRUE(kept->isLoaded() && kept->isUpdating()) << label << start;
                    EXPECT_EQ(kept->getVersion(), "1.5") << label << start;
                    EXPECT_EQ(kept->getAssets().at("a.txt").downloadState, 1) << label << start;
                    kept->release();
                } else {
                    // readFile gives an empty string for a missing file, so this holds when no
                    // record is there.
                    EXPECT_EQ(staged, "") << label << start;
                }
            }
        }
    }
}

// A relative name of `length` characters in folders of at most 200.
std::string longName(size_t length) {
    // Linux file systems commonly limit one name to 255 bytes, so long paths are built from
    // shorter folders. For 602: 200, a slash, 200, a slash, 200. For 511 the last part has 109
    // characters.
    std::string name;
    while (name.size() < length) {
        if (!name.empty()) name += '/';
        name += std::string(std::min<size_t>(200, length - name.size()), 'k');
    }
    return name;
}

// Each case checks the return value and that no file appeared at the places the hostile names aim
// at. A refused zip may still leave earlier harmless entries, such as fine.txt, which the loop
// does not check.
TEST_F(AssetsManagerTest, UnpackingGoodAndHostileZips) {
    // One level below dir, so that "../escape.txt" and "a/../../escape.txt" both aim at dir +
    // "escape.txt", where the test can look and TearDown cleans up.
    const std::string root = dir + "stage/";
    struct Case {
        const char* label;
        hotupdatetest::ZipEntries entries;
        bool ok;
    } cases[] = {
        {"nested", {{"dir/", ""}, {"dir/a.txt", "A"}, {"b/c/d.txt", std::string(20000, 'd')}, {"top.txt", "T"}}, true},
        {"parent", {{"fine.txt", "F"}, {"../escape.txt", "X"}}, false},
        {"inner parent", {{"a/../../escape.txt", "X"}}, false},
        {"absolute", {{"/tmp/hotupdate-absolute-escape.txt", "X"}}, false},
        {"backslash parent", {{"..\\escape.txt", "X"}}, false},
        {"backslash absolute", {{"\\escape.txt", "X"}}, false},
        {"empty name", {{"", "X"}}, false},
        {"long name", {{longName(602), "X"}}, false},
        {"name of 511", {{longName(511), "K"}}, true},
    };
    for (const Case& c : cases) {
        testsupport::removeTree(dir);
        // Brings stage/ back after the tree was removed, so the zip has a folder to be written to.
        testsupport::writeFile(root + ".keep", "");
        const std::string zip = root + "pkg.zip";
        ASSERT_TRUE(writeZip(zip, c.entries)) << c.label;
        EXPECT_EQ(AssetsManagerEx::unpackZip(zip), c.ok) << c.label;
        // Nothing ever lands outside the folder of the zip.
        EXPECT_EQ(testsupport::readFile(dir + "escape.txt"), "") << c.label;
        // The absolute target lies outside the test directory, so it needs its own check.
        EXPECT_FALSE(engine::FileUtils::getInstance()->isFileExist("/tmp/hotupdate-absolute-escape.txt")) << c.label;
    }
    // Relies on "name of 511" being the last case: its files are still there. Together with the
    // refused name of 602 it places the length limit between the two.
    EXPECT_EQ(testsupport::readFile(root + longName(511)), "K");

    testsupport::removeTree(dir);
    testsupport::writeFile(root + ".keep", "");
    // The first case once more, now for the contents. It has no folder entries for b/ and b/c/, so
    // unpacking must create those from the file's name.
    ASSERT_TRUE(writeZip(root + "pkg.zip", cases[0].entries));
    ASSERT_TRUE(AssetsManagerEx::unpackZip(root + "pkg.zip"));
    EXPECT_EQ(testsupport::readFile(root + "dir/a.txt"), "A");
    EXPECT_EQ(testsupport::readFile(root + "b/c/d.txt"), std::string(20000, 'd'));
    EXPECT_EQ(testsupport::readFile(root + "top.txt"), "T");

    // Not a zip, a cut zip, and no folder in the path.
    testsupport::writeFile(root + "junk.zip", "PK\x03\x04 not really");
    EXPECT_FALSE(AssetsManagerEx::unpackZip(root + "junk.zip"));
    // A zip keeps its central directory at the end, so the first half of the file lacks the list
    // of entries.
    const std::string whole = testsupport::readFile(root + "pkg.zip");
    testsupport::writeFile(root + "cut.zip", whole.substr(0, whole.size() / 2));
    EXPECT_FALSE(AssetsManagerEx::unpackZip(root + "cut.zip"));
    EXPECT_FALSE(AssetsManagerEx::unpackZip("pkg.zip"));
    EXPECT_FALSE(AssetsManagerEx::unpackZip(root + "missing.zip"));
}

// Entries of zero bytes (deflated about 1000 to 1), then every entry's
// uncompressed size in both headers set to `claimed` when it is not negative.
bool zerosZip(const std::string& zip, const std::vector<long long>& sizes, long long claimed = -1) {
    hotupdatetest::ZipEntries entries;
    // Entries are named e0, e1 and so on in the order of `sizes`; the callers build the same names
    // to look for the files.
    for (size_t i = 0; i < sizes.size(); ++i)
        entries.push_back({"e" + std::to_string(i), std::string(static_cast<size_t>(sizes[i]), '\0')});
    if (!writeZip(zip, entries)) return false;
    // Without a claim the headers keep the true sizes.
    if (claimed < 0) return true;
    std::string bytes = testsupport::readFile(zip);
    // The uncompressed size sits 22 bytes into a local header, 24 into a central one.
    const struct {
        const char* signature;
        size_t at;
    } headers[] = {{"PK\x03\x04", 22}, {"PK\x01\x02", 24}};
    for (const auto& h : headers) {
        // The length of 4 is passed explicitly, and the search resumes behind the signature just
        // found, so the headers of further entries are patched too.
        for (size_t i = bytes.find(h.signature, 0, 4); i != std::string::npos; i = bytes.find(h.signature, i + 4, 4)) {
            // A signature too close to the end for a whole size field makes the helper fail
            // instead of writing past the buffer.
            if (i + h.at + 4 > bytes.size()) return false;
            // Zip fields are little-endian, lowest byte first: 1000 is 0x3E8 and becomes E8 03 00
            // 00.
            for (int b = 0; b < 4; ++b) bytes[i + h.at + b] = static_cast<char>((claimed >> (8 * b)) & 0xff);
        }
    }
    return testsupport::writeFile(zip, bytes);
}

// Two limits are tested: the sum of unpacked bytes against the bound, and one entry's bytes
// against the size in its header. Reaching the bound exactly is allowed. With 10 MiB, two entries
// of 4 MiB fit, and the third would make 12 MiB.
TEST_F(AssetsManagerTest, UnpackingStopsAtTheBoundAndAtEntriesLargerThanTheirHeaders) {
    const std::string root = dir + "stage/";
    const long long MiB = 1 << 20;
    struct Case {
        const char* label;
        std::vector<long long> sizes;
        // Negative means the headers stay truthful.
        long long claimed;
        uint64_t bound;
        bool ok;
        // Whether entry i exists after the call. A refusal does not remove what was written before
        // it: the two entries that fit stay, and so does the start of the entry that outgrew its
        // header.
        std::vector<bool> written;
    } cases[] = {
        {"one entry past the bound", {8 * MiB}, -1, static_cast<uint64_t>(MiB), false, {false}},
        {"exactly the bound", {8 * MiB}, -1, static_cast<uint64_t>(8 * MiB), true, {true}},
        {"the third entry passes it",
         {4 * MiB, 4 * MiB, 4 * MiB},
         -1,
         static_cast<uint64_t>(10 * MiB),
         false,
         {true, true, false}},
        {"inflates past its header", {64 * 1024}, 1000, AssetsManagerEx::MAX_UNPACKED_BYTES, false, {true}},
        {"headers claim 2 GiB", {64 * 1024}, 0x7fffffffLL, AssetsManagerEx::MAX_UNPACKED_BYTES, false, {false}},
    };
    for (const Case& c : cases) {
        testsupport::removeTree(dir);
        testsupport::writeFile(root + ".keep", "");
        ASSERT_TRUE(zerosZip(root + "pkg.zip", c.sizes, c.claimed)) << c.label;
        EXPECT_EQ(AssetsManagerEx::unpackZip(root + "pkg.zip", c.bound), c.ok) << c.label;
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            const std::string entry = root + "e" + std::to_string(i);
            EXPECT_EQ(engine::FileUtils::getInstance()->isFileExist(entry), c.written[i]) << c.label << i;
            // Never more than the header allows.
            if (c.written[i] && c.claimed >= 0) {
                // Reached only by the case that claims 1000 for 65536 zeros: the file exists but
                // must end at 1000 bytes or fewer.
                EXPECT_LE(testsupport::readFile(entry).size(), static_cast<size_t>(c.claimed)) << c.label;
            }
        }
    }

    const struct {
        // The size a manifest declares for the package. The bound is 100 times that, as 1024 gives
        // 102400. Zero, negative and NaN sizes fall back to the maximum, and 2e7 is capped to it.
        float declared;
        uint64_t bound;
    } bounds[] = {
        {0.0f, AssetsManagerEx::MAX_UNPACKED_BYTES},          {-5.0f, AssetsManagerEx::MAX_UNPACKED_BYTES},
        {std::nanf(""), AssetsManagerEx::MAX_UNPACKED_BYTES}, {1024.0f, 102400},
        {2e7f, AssetsManagerEx::MAX_UNPACKED_BYTES},
    };
    for (const auto& b : bounds) EXPECT_EQ(AssetsManagerEx::unpackedBytesBound(b.declared), b.bound) << b.declared;
}

// The bound follows the package's size in the manifest.
TEST_F(AssetsManagerTest, AZipBombIsAnUnpackError) {
    ServedTree tree("hu-bomb-");
    // 2 MiB of zeros, which deflate to a few kilobytes. The manifest declares 4000 bytes, so the
    // bound is 400000, far below the 2097152 that would come out.
    ASSERT_TRUE(zerosZip(tree.path("pkg.zip"), {2 << 20}));
    tree.write("project.manifest", "{\"version\": \"2\", \"packageUrl\": \"" + tree.url("") +
                                       "\", \"assets\": {\"pkg.zip\": {\"compressed\": true, \"size\": 4000}}}");
    testsupport::writeFile(dir + "base/project.manifest",
                           "{\"version\": \"1\", \"remoteManifestUrl\": \"" + tree.url("project.manifest") + "\"}");
    auto* manager = new AssetsManagerEx(dir + "base/project.manifest", dir + "store");
    std::vector<std::pair<int, std::string>> events;
    manager->setEventCallback([&](EventAssetsManagerEx* e) {
        if (e->getEventCode() != AssetsManagerEx::PROGRESS) events.push_back({e->getEventCode(), e->getMessage()});
    });
    manager->update();
    ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return manager->getState() == AssetsManagerEx::INCOMPLETE; }));
    const std::string message = "Unable to decompress file " + dir + "store_temp/pkg.zip";
    // One failed zip gives two events with the same message, first for the unpacking and then for
    // the asset. The run's own result follows once nothing is left to do.
    EXPECT_EQ(events, (std::vector<std::pair<int, std::string>>{{AssetsManagerEx::NEW_VERSION, ""},
                                                                {AssetsManagerEx::UNPACK_ERROR, message},
                                                                {AssetsManagerEx::ASSET_ERROR, message},
                                                                {AssetsManagerEx::UPDATE_INCOMPLETE, ""}}));
    EXPECT_FALSE(engine::FileUtils::getInstance()->isFileExist(dir + "store_temp/e0"));
    manager->release();
}

TEST_F(AssetsManagerTest, AManagerReleasedWhileItsZipWaitsIsNeverCalledBack) {
    ServedTree tree("hu-unpack-gone-");
    ASSERT_TRUE(writeZip(tree.path("pkg.zip"), {{"x.txt", "X"}}));
    tree.write("project.manifest", "{\"version\": \"2\", \"packageUrl\": \"" + tree.url("") +
                                       "\", \"assets\": {\"pkg.zip\": {\"compressed\": true}}}");
    testsupport::writeFile(dir + "base/project.manifest",
                           "{\"version\": \"1\", \"remoteManifestUrl\": \"" + tree.url("project.manifest") + "\"}");
    // Hold the unpacking queue so the zip's job waits behind our task.
    std::promise<void> gate;
    // A shared future can be copied into the task's closure, which a plain std::future, being
    // move-only, could not.
    std::shared_future<void> opened = gate.get_future().share();
    bool blockerDone = false;
    // The first argument picks the queue and must be the one the zip's job uses, or the gate would
    // hold nothing back. blockerDone is set by the completion, which arrives when the main thread
    // is pumped.
    engine::AsyncTaskPool::getInstance()->enqueue(
        2, [&](void*) { blockerDone = true; }, nullptr, [opened] { opened.wait(); });

    // Tells when the zip has arrived and its job is queued.
    struct Watched : AssetsManagerEx {
        using AssetsManagerEx::AssetsManagerEx;
        bool arrived = false;
        void handleDownloadSuccess(const std::string& url, const std::string& path, const std::string& id) override {
            // The base call comes first because it queues the unpacking; `arrived` must not be
            // true before that job is waiting.
            AssetsManagerEx::handleDownloadSuccess(url, path, id);
            // The manifest's own download may pass through here as well, so only the asset's id
            // counts.
            if (id == "pkg.zip") arrived = true;
        }
    };
    auto* manager = new Watched(dir + "base/project.manifest", dir + "store");
    std::vector<int> codes;
    manager->setEventCallback([&](EventAssetsManagerEx* e) { codes.push_back(e->getEventCode()); });
    manager->update();
    const std::string zip = dir + "store_temp/pkg.zip";
    ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return manager->arrived; }));
    const std::vector<int> before = codes;
    // Released while the job is still blocked, and only then is the gate opened. In the other
    // order the job could finish before the manager is gone.
    manager->release();
    gate.set_value();
    ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return blockerDone; }));
    // The unpacking still ran (and removed the zip); its completion went nowhere.
    ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return !engine::FileUtils::getInstance()->isFileExist(zip); }));
    // Missing events prove little if nobody pumped for them: this gives a late completion time to
    // run before the codes are compared.
    testsupport::runMainThreadFor(0.3);
    EXPECT_EQ(codes, before);
    EXPECT_EQ(testsupport::readFile(dir + "store_temp/x.txt"), "X");
}

// Zips unpack on the worker while other downloads go on (run under
// ThreadSanitizer too), then everything is installed.
TEST_F(AssetsManagerTest, ZipsUnpackWhileOtherDownloadsRun) {
    ServedTree tree("hu-unpack-run-");
    std::string assets;
    for (int z = 0; z < 3; ++z) {
        hotupdatetest::ZipEntries entries;
        for (int e = 0; e < 20; ++e)
            entries.push_back({"z" + std::to_string(z) + "/e" + std::to_string(e), std::string(5000 + e, 'a' + z)});
        ASSERT_TRUE(writeZip(tree.path("p" + std::to_string(z) + ".zip"), entries));
        // The trailing comma is fine because the plain files follow in the same object.
        assets += "\"p" + std::to_string(z) + ".zip\": {\"compressed\": true},";
    }
    for (int i = 0; i < 30; ++i) {
        tree.write("f" + std::to_string(i), std::string(20000, 'f'));
        assets += std::string(i ? "," : "") + "\"f" + std::to_string(i) + "\": {}";
    }
    tree.write("project.manifest",
               "{\"version\": \"2\", \"packageUrl\": \"" + tree.url("") + "\", \"assets\": {" + assets + "}}");
    testsupport::writeFile(dir + "base/project.manifest",
                           "{\"version\": \"1\", \"remoteManifestUrl\": \"" + tree.url("project.manifest") + "\"}");
    auto* manager = new AssetsManagerEx(dir + "base/project.manifest", dir + "store");
    int done = 0;
    manager->setEventCallback(
        [&](EventAssetsManagerEx* e) { done += e->getEventCode() == AssetsManagerEx::ASSET_DONE; });
    manager->update();
    ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return manager->getState() == AssetsManagerEx::CURRENT; }));
    // 3 zips and 30 plain files; the 60 entries inside the zips are not counted as assets.
    EXPECT_EQ(done, 33);
    // Zip 2 is filled with 'a' + 2, and its entry 19 has 5000 + 19 bytes, so a mixed-up entry
    // would show.
    EXPECT_EQ(testsupport::readFile(dir + "store/z2/e19"), std::string(5019, 'c'));
    EXPECT_EQ(testsupport::readFile(dir + "store/f29"), std::string(20000, 'f'));
    // The zip itself is not installed, only what it held.
    EXPECT_FALSE(engine::FileUtils::getInstance()->isFileExist(dir + "store/p0.zip"));
    manager->release();
}

TEST_F(AssetsManagerTest, RefusedStoragePathsCreateNothing) {
    testsupport::writeFile(dir + "base/project.manifest", R"({"version": "1.0"})");
    for (const char* storage : {"", "/", "//"}) {
        auto* manager = new AssetsManagerEx(dir + "base/project.manifest", storage);
        int events = 0;
        manager->setEventCallback([&](EventAssetsManagerEx*) { ++events; });
        EXPECT_EQ(manager->getState(), AssetsManagerEx::UNINITIALISED) << storage;
        // Loading explicitly later does not get round the refusal.
        EXPECT_FALSE(manager->loadLocalManifest(dir + "base/project.manifest")) << storage;
        manager->checkUpdate();
        EXPECT_EQ(events, 1) << storage; // NO_LOCAL_MANIFEST
        manager->release();
    }
    // "store" is staged in store_temp/, and by that pattern "/" would be staged here, at the top
    // of the file system.
    EXPECT_FALSE(engine::FileUtils::getInstance()->isDirectoryExist("/_temp/"));
}

TEST_F(AssetsManagerTest, AnEventOutlivingItsManagerReadsNothingFromIt) {
    testsupport::writeFile(dir + "base/project.manifest", R"({"version": "1.0"})");
    auto* manager = new AssetsManagerEx(dir + "base/project.manifest", dir + "store");
    EventAssetsManagerEx* kept = nullptr;
    manager->setEventCallback([&](EventAssetsManagerEx* e) {
        // Keeps the event beyond the callback; the release() at the end of the test balances it.
        e->retain();
        kept = e;
    });
    manager->checkUpdate(); // no manifest URL: MANIFEST_DOWNLOAD_ERROR at once
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->getAssetsManagerEx(), manager);
    EXPECT_EQ(kept->getEventCode(), AssetsManagerEx::MANIFEST_DOWNLOAD_ERROR);
    manager->release();
    // The event's link to the manager is cleared when the manager goes, so the getters that ask it
    // answer with zero or false. The event code is stored in the event and survives.
    EXPECT_EQ(kept->getAssetsManagerEx(), nullptr);
    EXPECT_EQ(kept->getTotalFiles(), 0);
    EXPECT_EQ(kept->getDownloadedFiles(), 0);
    EXPECT_EQ(kept->getPercent(), 0.0f);
    EXPECT_EQ(kept->getPercentByFile(), 0.0f);
    EXPECT_EQ(kept->getTotalBytes(), 0.0);
    EXPECT_FALSE(kept->isResuming());
    EXPECT_EQ(kept->getEventCode(), AssetsManagerEx::MANIFEST_DOWNLOAD_ERROR);
    kept->release();
}

} // namespace
