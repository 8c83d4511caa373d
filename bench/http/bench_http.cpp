// Requests per second over loopback against a Node `http` server with
// keep-alive (small bodies): the client's immediate path with 1, 16 and 64 in
// flight, its queued path, XMLHttpRequests from script with 16 in flight, and
// the curl command on the same URLs (a serial list; --parallel-max 16). The
// main thread's longest scheduler step (deliveries and the sends they make)
// stands for the frame a game would lose to the requests.
//
// Rounds interleaved, medians:
//   bench_http --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true

#include <benchmark/benchmark.h>

#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/bindings/manual/jsb_xmlhttprequest.h"
#include "engine/foundation/MainThread.h"
#include "engine/foundation/Scheduler.h"
#include "engine/network/HttpClient.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/TestServer.h"

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

using engine::network::HttpClient;
using engine::network::HttpRequest;
using engine::network::HttpResponse;

namespace {

constexpr int kBatch = 256;

const char* const kServer = "const s=require('http').createServer((q,r)=>r.end('ok\\n'));s.keepAliveTimeout=60000;"
                            "s.listen(0,'127.0.0.1',()=>console.log('READY '+s.address().port));";

struct Peer {
    testsupport::TestServer server{{"node", "-e", kServer}, 30.0};
    std::string url(int i) const {
        return "http://127.0.0.1:" + std::to_string(server.ports()[0]) + "/" + std::to_string(i);
    }
};

// Destroyed at exit, which kills the server.
Peer& peer() {
    static Peer p;
    return p;
}

engine::Scheduler& scheduler() {
    static engine::MainThread::Override* main = new engine::MainThread::Override();
    return main->scheduler();
}

// One scheduler step, then a short sleep: a main thread spinning flat out
// would take a core from the transfer threads it waits for. Returns the
// step's seconds.
double pump() {
    const auto begin = std::chrono::steady_clock::now();
    scheduler().update(0.0f);
    const std::chrono::duration<double> step = std::chrono::steady_clock::now() - begin;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    return step.count();
}

// The longest main-thread step seen over the run, in milliseconds.
struct LongestStep {
    double seconds = 0;
    void pump() { seconds = std::max(seconds, ::pump()); }
    void report(benchmark::State& state) const { state.counters["longest_step_ms"] = seconds * 1e3; }
};

bool skipWithoutPeer(benchmark::State& state) {
    scheduler(); // deliveries go there from the first send on
    if (peer().server.ready()) return false;
    state.SkipWithError(("no node http server: " + peer().server.failure()).c_str());
    return true;
}

// Sends kBatch requests keeping `inFlight` of them running.
void runBatch(int inFlight, bool queued, LongestStep* longest) {
    int sent = 0, done = 0;
    std::vector<HttpRequest*> requests;
    auto sendOne = [&](HttpRequest* request) {
        request->setUrl(peer().url(sent++));
        if (queued) {
            HttpClient::getInstance()->send(request);
        } else {
            HttpClient::getInstance()->sendImmediate(request);
        }
    };
    for (int i = 0; i < inFlight && sent < kBatch; ++i) {
        auto* request = new HttpRequest();
        request->setRequestType(HttpRequest::Type::GET);
        request->setResponseCallback([&, request](HttpClient*, HttpResponse*) {
            ++done;
            if (sent < kBatch) sendOne(request);
        });
        requests.push_back(request);
        sendOne(request);
    }
    while (done < kBatch) longest->pump();
    for (HttpRequest* r : requests) r->release();
}

void BM_Immediate(benchmark::State& state) {
    if (skipWithoutPeer(state)) return;
    LongestStep longest;
    for (auto _ : state) runBatch(static_cast<int>(state.range(0)), false, &longest);
    state.SetItemsProcessed(state.iterations() * kBatch);
    longest.report(state);
}
BENCHMARK(BM_Immediate)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Queued(benchmark::State& state) {
    if (skipWithoutPeer(state)) return;
    LongestStep longest;
    for (auto _ : state) runBatch(kBatch, true, &longest);
    state.SetItemsProcessed(state.iterations() * kBatch);
    longest.report(state);
}
BENCHMARK(BM_Queued)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlCommand(benchmark::State& state) {
    if (skipWithoutPeer(state)) return;
    const bool parallel = state.range(0) > 1;
    std::string command = "curl -s -o /dev/null";
    if (parallel) command += " --no-progress-meter -Z --parallel-max " + std::to_string(state.range(0));
    // curl's URL globbing: one request per number.
    command +=
        " 'http://127.0.0.1:" + std::to_string(peer().server.ports()[0]) + "/[1-" + std::to_string(kBatch) + "]'";
    for (auto _ : state) {
        const int status = std::system(command.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("curl failed");
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_CurlCommand)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

bool g_batchDone = false;

bool batchDone(se::State&) {
    g_batchDone = true;
    return true;
}
SE_BIND_FUNC(batchDone)

// 16 script objects opened once and sent again from their onloadend.
void BM_XhrFromScript(benchmark::State& state) {
    if (skipWithoutPeer(state)) return;
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->addBeforeInitHook([] { JSBClassRegistry::init(); });
    engine->addAfterCleanupHook([] { JSBClassRegistry::destroy(); });
    engine->addRegisterCallback(register_all_xmlhttprequest);
    {
        testsupport::OutputCapture quiet;
        engine->start();
    }
    const std::string setup =
        "var url = '" + peer().url(0) +
        "', left = 0, done = 0, total = 0, xhrs = [];\n"
        "for (var i = 0; i < 16; i++) { var x = new XMLHttpRequest(); x.open('GET', url);\n"
        "  x.onloadend = function () {\n"
        "    if (++done === total) batchDone(); else if (left > 0) { left--; this.send(); } };\n"
        "  xhrs.push(x); }\n"
        "function batch(n) { done = 0; total = n; left = n - 16; xhrs.forEach(function (x) { x.send(); }); }\n";
    engine->getGlobalObject()->defineFunction("batchDone", _SE(batchDone));
    engine->evalString(setup.c_str());
    const std::string start = "batch(" + std::to_string(kBatch) + ")";
    LongestStep longest;
    for (auto _ : state) {
        g_batchDone = false;
        engine->evalString(start.c_str());
        while (!g_batchDone) longest.pump();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    longest.report(state);
    testsupport::OutputCapture quiet;
    engine->cleanup();
}
BENCHMARK(BM_XhrFromScript)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
