// Download throughput over loopback from a Node `http` server: one 256 MB
// file task, 200 files of 256 KB (6 at a time) and the same 200 as in-memory
// tasks, beside the curl command on the same files (`-o`, and
// `--parallel --parallel-max 6`). The main thread's CPU time per MB shows
// what the bookkeeping costs the game's thread.

#include <benchmark/benchmark.h>

#include "bench/BenchSmoke.h"
#include "engine/network/Downloader.h"
#include "engine/platform/loop/RunLoop.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

#include <sys/wait.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using engine::network::Downloader;
using engine::platform::RunLoop;

namespace {

// The first value is the smoke run's, the second the full run's: 16 MB against 256 MB.
const int64_t kLarge = benchsmoke::pick<int64_t>(16LL << 20, 256LL << 20);
const int kSmallCount = benchsmoke::pick(20, 200);
constexpr int64_t kSmall = 256 << 10;

// With node -e the first extra argument is process.argv[1], here the folder to serve. Listening on
// port 0 lets the system choose a free port, which the READY line prints. The 60 second keep-alive
// holds idle connections open between iterations, and Content-Length tells the client the size
// before the body arrives.
const char* const kServer =
    "const http=require('http'),fs=require('fs'),path=require('path');const root=process.argv[1];"
    "const s=http.createServer((q,r)=>{const p=path.join(root,q.url.slice(1));fs.stat(p,(e,st)=>{"
    "if(e){r.statusCode=404;r.end();return;}r.writeHead(200,{'Content-Length':st.size});"
    "fs.createReadStream(p,{highWaterMark:1<<20}).pipe(r);});});"
    "s.keepAliveTimeout=60000;s.listen(0,'127.0.0.1',()=>console.log('READY '+s.address().port));";

void writeFile(const std::string& path, int64_t size) {
    std::ofstream out(path, std::ios::binary);
    std::string block(1 << 20, '\0');
    // The pattern repeats every 251 bytes, a prime, so it does not line up with power-of-two
    // buffer sizes.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31 % 251);
    // The size need not be a multiple of the 1 MB block. For 256 KB the single write is cut to
    // 262144 bytes, then left falls below zero and the loop ends.
    for (int64_t left = size; left > 0; left -= static_cast<int64_t>(block.size()))
        out.write(block.data(), static_cast<std::streamsize>(std::min<int64_t>(left, block.size())));
}

// Owns the served folder, the output folder and the server process. The files are written before
// the server starts, so a ready server already has everything to serve.
struct Peer {
    Peer() : root(testsupport::makeTempDir("bench-download-root-")), out(testsupport::makeTempDir("bench-download-")) {
        writeFile(root + "large.bin", kLarge);
        for (int i = 0; i < kSmallCount; ++i) writeFile(root + "small" + std::to_string(i) + ".bin", kSmall);
        server = std::make_unique<testsupport::TestServer>(std::vector<std::string>{"node", "-e", kServer, root}, 30.0);
    }
    ~Peer() {
        // The server reads from root, so it has to go before the folder is removed.
        server.reset();
        testsupport::removeTree(root);
        testsupport::removeTree(out);
    }
    std::string url(const std::string& name) const {
        return "http://127.0.0.1:" + std::to_string(server->ports()[0]) + "/" + name;
    }
    std::string root, out;
    std::unique_ptr<testsupport::TestServer> server;
};

// Made on first use and shared by the benchmarks, so the files are written and node is started
// once per run. The destructor cleans up at normal exit.
Peer& peer() {
    static Peer p;
    return p;
}

// True means the benchmark is already marked as skipped and the caller must return at once. It has
// to come before any url() call, which reads the server's port.
bool skipWithoutPeer(benchmark::State& state) {
    if (peer().server->ready()) return false;
    state.SkipWithError(("no node http server: " + peer().server->failure()).c_str());
    return true;
}

// Counts only the calling thread's CPU time. Time asleep in the run loop and work done on other
// threads are left out, which is why differences must be taken on the same thread.
double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// Runs the tasks `start` creates until `count` have ended; the main
// thread's CPU seconds spent.
double runTasks(Downloader& d, int count, const std::function<void()>& start) {
    // The handlers below capture this local by reference and stay set on d after the return. That
    // holds because the function waits for all count tasks to end, and the next call replaces the
    // handlers before it starts new tasks.
    int ended = 0;
    d.onFileTaskSuccess = [&](const engine::network::DownloadTask&) { ++ended; };
    d.onDataTaskSuccess = [&](const engine::network::DownloadTask&, std::vector<unsigned char>&) { ++ended; };
    d.onTaskError = [&](const engine::network::DownloadTask& t, int, int, const std::string& text) {
        std::fprintf(stderr, "%s: %s\n", t.requestURL.c_str(), text.c_str());
        // A failed task counts as ended too; otherwise the loop below would wait for it forever.
        ++ended;
    };
    d.onTaskProgress = [](const engine::network::DownloadTask&, int64_t, int64_t, int64_t) {};
    // Read before start(), so the cost of creating the tasks is part of the result.
    const double cpu = threadCpuSeconds();
    start();
    while (ended < count) RunLoop::main().runPostedFor(std::chrono::milliseconds(10));
    return threadCpuSeconds() - cpu;
}

// mainCpu is the sum over all iterations, so it is divided by the total megabytes. For example, 10
// iterations of 50 MB with 0.05 s of CPU give 50000 / 500 = 100 us per MB.
void report(benchmark::State& state, int64_t bytesPerIteration, double mainCpu) {
    state.SetBytesProcessed(state.iterations() * bytesPerIteration);
    const double mb = static_cast<double>(state.iterations() * bytesPerIteration) / (1 << 20);
    state.counters["main_us_per_MB"] = mainCpu * 1e6 / mb;
}

void BM_DownloaderLargeFile(benchmark::State& state) {
    if (skipWithoutPeer(state)) return;
    Downloader d;
    double cpu = 0;
    for (auto _ : state) {
        cpu += runTasks(d, 1, [&] { d.createDownloadFileTask(peer().url("large.bin"), peer().out + "large.bin"); });
    }
    report(state, kLarge, cpu);
}
// A download is mostly waiting for this thread, so the rates must come from wall time; the default
// would use the main thread's CPU time and overstate the throughput.
BENCHMARK(BM_DownloaderLargeFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DownloaderSmallFiles(benchmark::State& state) {
    if (skipWithoutPeer(state)) return;
    Downloader d;
    double cpu = 0;
    for (auto _ : state) {
        // All tasks are created in one go, with no limit set here, so the time includes whatever
        // queueing the Downloader does.
        cpu += runTasks(d, kSmallCount, [&] {
            for (int i = 0; i < kSmallCount; ++i) {
                const std::string name = "small" + std::to_string(i) + ".bin";
                d.createDownloadFileTask(peer().url(name), peer().out + name);
            }
        });
    }
    report(state, kSmall * kSmallCount, cpu);
}
BENCHMARK(BM_DownloaderSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DownloaderInMemory(benchmark::State& state) {
    if (skipWithoutPeer(state)) return;
    Downloader d;
    double cpu = 0;
    for (auto _ : state) {
        // These tasks get no file path; their bodies arrive as byte vectors in onDataTaskSuccess.
        cpu += runTasks(d, kSmallCount, [&] {
            for (int i = 0; i < kSmallCount; ++i)
                d.createDownloadDataTask(peer().url("small" + std::to_string(i) + ".bin"));
        });
    }
    report(state, kSmall * kSmallCount, cpu);
}
BENCHMARK(BM_DownloaderInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// system() returns a wait status, not an exit code. Anything but a normal exit, such as death by
// signal, becomes -1, so callers need only compare with 0.
int runCommand(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_CurlLargeFile(benchmark::State& state) {
    if (skipWithoutPeer(state)) return;
    // The curl- prefix keeps this output apart from the file the Downloader writes in the same
    // folder. Each iteration also pays for starting a shell and curl.
    const std::string command = "curl -s -o '" + peer().out + "curl-large.bin' '" + peer().url("large.bin") + "'";
    for (auto _ : state) {
        if (runCommand(command) != 0) state.SkipWithError("curl failed");
    }
    // No main_us_per_MB here: the work happens in a child process, which this thread's clock does
    // not see.
    state.SetBytesProcessed(state.iterations() * kLarge);
}
BENCHMARK(BM_CurlLargeFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlParallelSmallFiles(benchmark::State& state) {
    if (skipWithoutPeer(state)) return;
    const std::string config = peer().out + "curl.config";
    {
        // The inner block closes the stream, so the whole config is on disk before curl reads it.
        // Each url line is followed by the output line that belongs to it.
        std::ofstream out(config);
        for (int i = 0; i < kSmallCount; ++i) {
            const std::string name = "small" + std::to_string(i) + ".bin";
            out << "url = \"" << peer().url(name) << "\"\noutput = \"" << peer().out << "curl-" << name << "\"\n";
        }
    }
    const std::string command =
        "curl -s --no-progress-meter --parallel --parallel-max 6 -K '" + config + "' 2>/dev/null";
    for (auto _ : state) {
        if (runCommand(command) != 0) state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(state.iterations() * kSmall * kSmallCount);
}
BENCHMARK(BM_CurlParallelSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
