// Hot update over loopback from a Node `http` server: time to UPDATE_DONE
// for 2,000 assets of 4 KB and for one 64 MB zip of 5,000 entries, and the
// unpacking alone in MB/s beside the unzip command on the same zip.

#include <benchmark/benchmark.h>

#include "bench/BenchSmoke.h"
#include "engine/foundation/MainThread.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/ThreadPool.h"
#include "engine/host/FileUtils.h"
#include "engine/hotupdate/AssetsManagerEx.h"
#include "engine/platform/loop/RunLoop.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using engine::extension::AssetsManagerEx;
using engine::platform::RunLoop;

namespace {

// Runs complete asset updates against a local server and times them, then times the unpacking step
// alone in two ways. A shared Peer generates the files with a Python script, starts the server and
// writes the manifests, in that order, because the manifests need the zip's size and the server's
// port. Each benchmark first asks skipWithoutPeer, which builds the Peer outside the timed loop.
// The update benchmarks then run updateOnce, which starts from empty storage and drives the main
// loop until the manager reports an end.
const int kSmallCount = benchsmoke::pick(100, 2000);
constexpr int kSmallSize = 4096;
// The zip's total is divided evenly: 64 MB over 5000 entries is 67108864 / 5000, rounded down to
// 13421 bytes each.
const int kZipEntries = benchsmoke::pick(250, 5000);
const int64_t kZipBytes = benchsmoke::pick<int64_t>(4LL << 20, 64LL << 20);

// Serves ROOT; the checksum query is ignored.
const char* const kServer =
    "const http=require('http'),fs=require('fs'),path=require('path');const root=process.argv[1];"
    "const s=http.createServer((q,r)=>{const p=path.join(root,q.url.split('?')[0].slice(1));fs.stat(p,(e,st)=>{"
    "if(e){r.statusCode=404;r.end();return;}r.writeHead(200,{'Content-Length':st.size});"
    "fs.createReadStream(p,{highWaterMark:1<<20}).pipe(r);});});"
    "s.keepAliveTimeout=60000;s.listen(0,'127.0.0.1',()=>console.log('READY '+s.address().port));";

// Gives the command's exit code, or -1 when it didn't exit normally, for example when a signal
// ended it. Callers treat anything but 0 as failure.
int runCommand(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A missing file counts as 0 bytes.
int64_t fileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// Holds two temporary trees: root is what the server hands out, work holds the local manifests,
// the storage and the unpacked files. File names are appended to both without a separator, so the
// paths have to end in a slash.
struct Peer {
    Peer()
        : root(testsupport::makeTempDir("bench-hotupdate-root-")), work(testsupport::makeTempDir("bench-hotupdate-")) {
        // 2,000 small assets, and one zip of incompressible entries.
        const std::string script = work + "make.py";
        // Random bytes don't compress, so the zip stays about as large as its contents. Its
        // entries are spread over 50 folders: entry 123 becomes d23/e123.bin.
        testsupport::writeFile(
            script, "import os, sys, zipfile\nroot = sys.argv[1]\nos.makedirs(root + 'small', exist_ok=True)\n"
                    "for i in range(" +
                        std::to_string(kSmallCount) +
                        "):\n"
                        "    open(root + 'small/a%d.bin' % i, 'wb').write(os.urandom(" +
                        std::to_string(kSmallSize) +
                        "))\n"
                        "z = zipfile.ZipFile(root + 'pkg.zip', 'w', zipfile.ZIP_DEFLATED)\n"
                        "for i in range(" +
                        std::to_string(kZipEntries) +
                        "):\n"
                        "    z.writestr('d%d/e%d.bin' % (i % 50, i), os.urandom(" +
                        std::to_string(kZipBytes / kZipEntries) +
                        "))\n"
                        "z.close()\n");
        ready = runCommand("python3 '" + script + "' '" + root + "'") == 0;
        // The root path follows the script on the command line, where the server reads it as its
        // first argument.
        server = std::make_unique<testsupport::TestServer>(std::vector<std::string>{"node", "-e", kServer, root}, 30.0);
        std::string assets;
        for (int i = 0; i < kSmallCount; ++i)
            assets += std::string(i ? "," : "") + "\"small/a" + std::to_string(i) +
                      ".bin\": {\"md5\": \"m\", \"size\": " + std::to_string(kSmallSize) + "}";
        writeManifests("small", assets);
        // The compressed flag marks the single asset as an archive to unpack, and its size is read
        // from the file Python has just written.
        writeManifests("zip", "\"pkg.zip\": {\"md5\": \"m\", \"compressed\": true, \"size\": " +
                                  std::to_string(fileSize(root + "pkg.zip")) + "}");
    }
    ~Peer() {
        // The server is stopped before the folder it serves is deleted.
        server.reset();
        testsupport::removeTree(root);
        testsupport::removeTree(work);
    }
    // Writes a pair of manifests. The remote one, version 2, goes to the served folder and lists
    // the assets; the local one, version 1, lists none and points to the remote one. The version
    // difference makes an update due, with every asset new.
    void writeManifests(const std::string& name, const std::string& assets) {
        testsupport::writeFile(root + name + ".manifest", "{\"version\": \"2\", \"packageUrl\": \"" + url("") +
                                                              "\", \"assets\": {" + assets + "}}");
        testsupport::writeFile(work + name + "/base.manifest",
                               "{\"version\": \"1\", \"remoteManifestUrl\": \"" + url(name + ".manifest") + "\"}");
    }
    // Empty until the server is ready, so the server has to be started before writeManifests is
    // called.
    std::string url(const std::string& name) const {
        return server && server->ready() ? "http://127.0.0.1:" + std::to_string(server->ports()[0]) + "/" + name : "";
    }
    std::string root, work;
    bool ready = false;
    std::unique_ptr<testsupport::TestServer> server;
};

Peer& peer() {
    static Peer p;
    return p;
}

// The first call builds the Peer. Both the generated files and the running server are needed, so
// either one missing skips the benchmark.
bool skipWithoutPeer(benchmark::State& state) {
    if (peer().ready && peer().server->ready()) return false;
    state.SkipWithError(("no node http server or python3: " + peer().server->failure()).c_str());
    return true;
}

// One update from scratch to UPDATE_DONE.
void updateOnce(benchmark::State& state, const std::string& name) {
    engine::MainThread::Override mainThread;
    engine::Scheduler* scheduler = &mainThread.scheduler();
    const std::string storage = peer().work + name + "/store";
    state.PauseTiming();
    const std::vector<std::string> searchPaths = engine::FileUtils::getInstance()->getSearchPaths();
    // Removes what an earlier iteration stored, both the final folder and its "_temp" sibling, so
    // that everything is downloaded again. Deleting thousands of files is kept out of the timing.
    testsupport::removeTree(storage + "/");
    testsupport::removeTree(storage + "_temp/");
    state.ResumeTiming();
    auto* manager = new AssetsManagerEx(peer().work + name + "/base.manifest", storage);
    bool ended = false;
    manager->setEventCallback([&](engine::extension::EventAssetsManagerEx* e) {
        const int code = e->getEventCode();
        // These four codes end the wait loop below; other events, such as progress, leave it
        // running.
        if (code == AssetsManagerEx::UPDATE_DONE || code == AssetsManagerEx::UPDATE_INCOMPLETE ||
            code == AssetsManagerEx::MANIFEST_DOWNLOAD_ERROR || code == AssetsManagerEx::MANIFEST_PARSE_ERROR)
            ended = true;
        if (code == AssetsManagerEx::UPDATE_INCOMPLETE) state.SkipWithError("update incomplete");
    });
    manager->update();
    // Stands in for an application's main loop: posted work gets 1 ms, then the scheduler advances
    // by 0.001 s. The manager's work needs both to move forward.
    while (!ended) {
        RunLoop::main().runPostedFor(std::chrono::milliseconds(1));
        scheduler->update(0.001f);
    }
    manager->release();
    // Each install puts its folder in front of the search paths: take it out.
    state.PauseTiming();
    engine::FileUtils::getInstance()->setSearchPaths(searchPaths);
    state.ResumeTiming();
}

void BM_UpdateSmallAssets(benchmark::State& state) {
    if (skipWithoutPeer(state)) return;
    for (auto _ : state) updateOnce(state, "small");
    // A full run counts 2000 * 4096 = 8192000 bytes per iteration.
    state.SetBytesProcessed(state.iterations() * kSmallCount * kSmallSize);
    state.counters["files_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kSmallCount), benchmark::Counter::kIsRate);
}
// Downloading involves waiting and other threads, which this thread's CPU time would miss, so the
// time and rates use the wall clock.
BENCHMARK(BM_UpdateSmallAssets)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UpdateOneZip(benchmark::State& state) {
    if (skipWithoutPeer(state)) return;
    for (auto _ : state) updateOnce(state, "zip");
    // Counts the bytes of the zip as transferred, not those of the unpacked files.
    state.SetBytesProcessed(state.iterations() * fileSize(peer().root + "pkg.zip"));
}
BENCHMARK(BM_UpdateOneZip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnpackZip(benchmark::State& state) {
    if (skipWithoutPeer(state)) return;
    const std::string dir = peer().work + "unpack/";
    const std::string zip = peer().root + "pkg.zip";
    for (auto _ : state) {
        state.PauseTiming();
        testsupport::removeTree(dir);
        // unpackZip is given no output folder, so it works on a copy in a fresh folder, away from
        // the zip that the server hands out. The copying isn't timed.
        runCommand("mkdir -p '" + dir + "' && cp '" + zip + "' '" + dir + "pkg.zip'");
        state.ResumeTiming();
        if (!AssetsManagerEx::unpackZip(dir + "pkg.zip")) state.SkipWithError("unpack failed");
    }
    state.SetBytesProcessed(state.iterations() * fileSize(zip));
}
BENCHMARK(BM_UnpackZip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnzipCommand(benchmark::State& state) {
    if (skipWithoutPeer(state)) return;
    const std::string dir = peer().work + "unzip/";
    const std::string zip = peer().root + "pkg.zip";
    for (auto _ : state) {
        state.PauseTiming();
        testsupport::removeTree(dir);
        state.ResumeTiming();
        // The -d option sends the output elsewhere, so the served zip can be read in place, and -o
        // avoids a prompt before overwriting. The time includes starting the shell and the
        // process.
        if (runCommand("unzip -q -o '" + zip + "' -d '" + dir + "'") != 0) state.SkipWithError("unzip failed");
    }
    state.SetBytesProcessed(state.iterations() * fileSize(zip));
}
BENCHMARK(BM_UnzipCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
