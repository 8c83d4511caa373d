// Messages per second over loopback against a Node `ws` echo server: round
// trips (send, await the echo, send again) and one-way runs (send a batch,
// then await all echoes) of 100-byte text and 64 KiB binary, from C++, from
// script, and from a Node `ws` client doing the same.

#include <benchmark/benchmark.h>

#include "bench/BenchSmoke.h"
#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/bindings/manual/jsb_websocket.h"
#include "engine/host/Application.h"
#include "engine/network/WebSocket.h"
#include "engine/platform/loop/RunLoop.h"
#include "engine/platform/system/MemoryTuning.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/TestServer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using engine::network::WebSocket;
using engine::platform::RunLoop;

namespace {

// Messages in one benchmark iteration. The C++ loop, the generated script and the Node client all
// take their batch size from it, so their items per second compare.
const int kBatch = benchsmoke::pick(16, 256);

// A JavaScript expression pasted into both Node programs. Its quotes are single because
// BM_NodeClient wraps the whole program in double quotes for the shell.
const std::string kWs = std::string("require('") + PEERS_DIR + "/node_modules/ws')";

// Port 0 lets the system choose a free port, which the server prints after READY. The echo passes
// the binary flag back, so text returns as text and binary as binary.
struct Peer {
    testsupport::TestServer server{
        {"node", "-e",
         "const s=new (" + kWs +
             ".WebSocketServer)({host:'127.0.0.1',port:0},()=>console.log('READY '+s.address().port));"
             "s.on('connection',w=>w.on('message',(d,b)=>w.send(d,{binary:b})));"},
        30.0};
    // Needs a server that is ready, since the port is known only then; the benchmarks call
    // skipWithoutPeer() first.
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(server.ports()[0]) + "/"; }
};

// The server starts on the first call and is shared by the benchmarks that follow, so its start-up
// falls outside the timed loops.
Peer& peer() {
    static Peer p;
    return p;
}

// True means the benchmark is already marked as failed and the caller must return before its timed
// loop.
bool skipWithoutPeer(benchmark::State& state) {
    if (peer().server.ready()) return false;
    state.SkipWithError(("no node ws server: " + peer().server.failure()).c_str());
    return true;
}

// The wait loops call this until a callback changes their flag or count. Those are plain
// variables, so the callbacks have to run on this thread, from inside this call.
void pump() { RunLoop::main().runPostedFor(std::chrono::milliseconds(1)); }

// Counts echoes without looking at the payload; BM_Native resets the count for each batch.
struct Counter : WebSocket::Delegate {
    bool open = false;
    int received = 0;
    void onOpen(WebSocket*) override { open = true; }
    void onMessage(WebSocket*, const WebSocket::Data&) override { ++received; }
    void onClose(WebSocket*) override {}
    void onError(WebSocket*, const WebSocket::ErrorCode&) override {}
};

// range(0): message bytes (100: text, else binary); range(1): 1 round trips, 0 one-way.
void BM_Native(benchmark::State& state) {
    if (skipWithoutPeer(state)) return;
    const size_t size = static_cast<size_t>(state.range(0));
    const bool roundTrips = state.range(1) != 0;
    Counter counter;
    auto* ws = new WebSocket();
    ws->init(counter, peer().url());
    while (!counter.open) pump();
    // Both payloads are built before the timed loop, so their allocation and fill are not
    // measured.
    const std::string text(size, 'x');
    const std::vector<unsigned char> bytes(size, 7);
    auto sendOne = [&] {
        // The size alone selects text or binary. The script and the Node client make the same test
        // against 100, so a change to the text size has to reach all three.
        if (size == 100) {
            ws->send(text);
        } else {
            ws->send(bytes.data(), static_cast<unsigned int>(bytes.size()));
        }
    };
    for (auto _ : state) {
        counter.received = 0;
        if (roundTrips) {
            // One message is in flight at a time: after sending message 0 the loop waits until
            // received is 1, after message 1 until it is 2, and so on.
            for (int i = 0; i < kBatch; ++i) {
                sendOne();
                while (counter.received <= i) pump();
            }
        } else {
            // The whole batch is sent without pumping in between; the echoes are counted only in
            // the wait that follows.
            for (int i = 0; i < kBatch; ++i) sendOne();
            while (counter.received < kBatch) pump();
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    ws->release();
}
// Wall-clock time, because much of each batch is spent waiting for the peer, which this process's
// CPU time would leave out.
BENCHMARK(BM_Native)->Args({100, 1})->Args({100, 0})->Args({65536, 1})->Args({65536, 0})->UseRealTime();

// Set by script through batchDone() and cleared by BM_Script before each event it waits for.
bool g_done = false;
bool batchDone(se::State&) {
    g_done = true;
    return true;
}
// Defines the native wrapper that _SE(batchDone) names when the function is given to the script's
// global object.
SE_BIND_FUNC(batchDone)

void BM_Script(benchmark::State& state) {
    if (skipWithoutPeer(state)) return;
    // Events reach scripts only while an application exists.
    engine::Application* app;
    unsetenv("DISPLAY"); // no window
    unsetenv("WAYLAND_DISPLAY");
    {
        // Output is captured only while the application is built; the scope ends before the
        // benchmark goes on.
        testsupport::OutputCapture quiet;
        app = new engine::Application("bench", 64, 64);
    }
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // The hooks and the register callback go in before start(), so that the WebSocket class exists
    // when the setup script creates one.
    engine->addBeforeInitHook([] { JSBClassRegistry::init(); });
    engine->addAfterCleanupHook([] { JSBClassRegistry::destroy(); });
    engine->addRegisterCallback(register_all_websocket);
    {
        testsupport::OutputCapture quiet;
        engine->start();
    }
    engine->getGlobalObject()->defineFunction("batchDone", _SE(batchDone));
    // onopen reports through batchDone() too, which ends the wait before the timed loop. With a
    // batch of 16 round trips, batch() sends one message, each of the first 15 echoes sends the
    // next, and the 16th calls batchDone().
    const std::string setup = "var size = " + std::to_string(state.range(0)) +
                              ", roundTrips = " + std::to_string(state.range(1)) +
                              ";\n"
                              "var msg = size === 100 ? 'x'.repeat(100) : new Uint8Array(size).buffer;\n"
                              "var ws = new WebSocket('" +
                              peer().url() +
                              "'), open = false, got = 0;\n"
                              "ws.onopen = function () { open = true; batchDone(); };\n"
                              "ws.onmessage = function () {\n"
                              "  if (++got === " +
                              std::to_string(kBatch) +
                              ") batchDone(); else if (roundTrips) ws.send(msg); };\n"
                              "function batch() { got = 0;\n"
                              "  if (roundTrips) ws.send(msg); else for (var i = 0; i < " +
                              std::to_string(kBatch) + "; i++) ws.send(msg); }\n";
    g_done = false;
    engine->evalString(setup.c_str());
    while (!g_done) pump();
    for (auto _ : state) {
        // Cleared before the batch starts; left true from the previous one, it would end the wait
        // at once.
        g_done = false;
        engine->evalString("batch()");
        while (!g_done) pump();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    // The socket is closed and its close event awaited before the application and the script
    // engine go away. The flag is cleared after the call, which relies on the event arriving
    // through pump() and not inside evalString().
    engine->evalString("ws.onclose = function () { batchDone(); }; ws.close();");
    g_done = false;
    while (!g_done) pump();
    testsupport::OutputCapture quiet;
    delete app; // and the script engine with it
}
BENCHMARK(BM_Script)->Args({100, 1})->Args({100, 0})->Args({65536, 1})->Args({65536, 0})->UseRealTime();

// The same batches from a Node `ws` client; its own clock times each batch.
void BM_NodeClient(benchmark::State& state) {
    if (skipWithoutPeer(state)) return;
    // Prints one line of nanoseconds per batch and runs as many batches as the loop below has
    // iterations, so each iteration finds its line. Closing the socket after the last batch lets
    // Node exit.
    const std::string script =
        "const W=" + kWs + ";const ws=new W('" + peer().url() + "');const size=" + std::to_string(state.range(0)) +
        ",rt=" + std::to_string(state.range(1)) + ",n=" + std::to_string(kBatch) +
        ",runs=" + std::to_string(state.max_iterations) +
        ";const msg=size===100?'x'.repeat(100):Buffer.alloc(size,7);let got=0,run=0,t0;"
        "function batch(){got=0;t0=process.hrtime.bigint();if(rt)ws.send(msg);else for(let i=0;i<n;i++)ws.send(msg);}"
        "ws.on('open',batch);ws.on('message',()=>{if(++got===n){"
        "console.log(String(process.hrtime.bigint()-t0));if(++run===runs)ws.close();else batch();}"
        "else if(rt)ws.send(msg);});";
    // The shell expands text inside double quotes, so the script must hold no double quote, dollar
    // sign or backtick.
    const std::string command = "node -e \"" + script + "\"";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        state.SkipWithError("cannot run node");
        return;
    }
    for (auto _ : state) {
        unsigned long long ns = 0;
        // Blocks until Node has finished a batch. A printed 2500000 becomes an iteration time of
        // 0.0025 seconds.
        if (std::fscanf(pipe, "%llu", &ns) != 1) {
            state.SkipWithError("node client failed");
            break;
        }
        state.SetIterationTime(static_cast<double>(ns) / 1e9);
    }
    pclose(pipe);
    state.SetItemsProcessed(state.iterations() * kBatch);
}
// The iteration count is fixed because the script is told its number of runs before it starts, and
// manual time makes the reported figure Node's own measurement.
BENCHMARK(BM_NodeClient)
    ->Args({100, 1})
    ->Args({100, 0})
    ->Args({65536, 1})
    ->Args({65536, 0})
    ->Iterations(benchsmoke::pick(2, 20))
    ->UseManualTime();

} // namespace

// Written out in place of BENCHMARK_MAIN so that the allocator is tuned before any benchmark runs.
int main(int argc, char** argv) {
    // As the host does at start-up: received messages come and go every round trip.
    engine::platform::tuneAllocatorForFrames();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
