// The same run of GL calls from script, made one "__gl" call at a time and
// batched through the GL command buffer ("_flushCommands"): nanoseconds per
// GL call for each (items are GL calls).
#include <benchmark/benchmark.h>

#include "bench/OffscreenGL.h"
#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/bindings/manual/jsb_global.h"
#include "engine/bindings/manual/jsb_opengl_manual.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/renderer/gfx/GLStateCache.h"
#include "tests/support/GLOpcodes.h"

#include <cstdio>
#include <string>

namespace {

// A program with a uniform and two attributes, a buffer and a texture; then
// two functions that each make `frames` times the same calls: a bind of the
// buffer, an attribute pointer, the program, two uniform updates, a texture
// bind, a constant attribute and, when `draw`, an empty draw. The floor makes
// the same GL calls from C++ without script.
const char* kScene = R"(
var gl = __gl;
function compile(type, source) { var s = gl.createShader(type); gl.shaderSource(s, source); gl.compileShader(s); return s; }
var prog = gl.createProgram();
gl.attachShader(prog, compile(0x8B31, 'attribute vec4 a_pos; attribute vec4 a_col; uniform vec4 u_tint;' +
    ' uniform float u_t; varying vec4 v; void main() { v = a_col * u_tint * u_t; gl_Position = a_pos; }'));
gl.attachShader(prog, compile(0x8B30, 'precision mediump float; varying vec4 v; void main() { gl_FragColor = v; }'));
gl.bindAttribLocation(prog, 0, 'a_pos');
gl.bindAttribLocation(prog, 1, 'a_col');
gl.linkProgram(prog);
var tint = gl.getUniformLocation(prog, 'u_tint'), time = gl.getUniformLocation(prog, 'u_t');
var buf = gl.createBuffer();
gl.bindBuffer(0x8892, buf);
gl.bufferData(0x8892, new Float32Array(64), 0x88E4);
gl.enableVertexAttribArray(0);
var tex = gl.createTexture();
var CALLS_PER_FRAME = 8;

function direct(frames, draw) {
    for (var i = 0; i < frames; i++) {
        gl.bindBuffer(0x8892, buf);
        gl.vertexAttribPointer(0, 4, 0x1406, false, 16, 0);
        gl.useProgram(prog);
        gl.uniform4f(tint, 1, 0.5, 0.25, 1);
        gl.uniform1f(time, i);
        gl.bindTexture(0x0DE1, tex);
        gl.vertexAttrib4f(1, 1, 1, 1, 1);
        if (draw) gl.drawArrays(4, 0, 0);
    }
}

var words = new Float32Array(65536);
function batched(frames, draw) {
    var w = words, n = 0, b = buf._id, p = prog._id, t = tex._id;
    // Opcodes in locals: as cheap to read as literals.
    var bindBuffer = OP.bindBuffer, attribPointer = OP.vertexAttribPointer, useProgram = OP.useProgram,
        uniform4f = OP.uniform4f, uniform1f = OP.uniform1f, bindTexture = OP.bindTexture,
        attrib4f = OP.vertexAttrib4f, drawArrays = OP.drawArrays;
    for (var i = 0; i < frames; i++) {
        if (n + 40 > w.length) { gl._flushCommands(n, w, 0); n = 0; }
        w[n++] = bindBuffer; w[n++] = 0x8892; w[n++] = b;
        w[n++] = attribPointer; w[n++] = 0; w[n++] = 4; w[n++] = 0x1406; w[n++] = 0; w[n++] = 16; w[n++] = 0;
        w[n++] = useProgram; w[n++] = p;
        w[n++] = uniform4f; w[n++] = tint; w[n++] = 1; w[n++] = 0.5; w[n++] = 0.25; w[n++] = 1;
        w[n++] = uniform1f; w[n++] = time; w[n++] = i;
        w[n++] = bindTexture; w[n++] = 0x0DE1; w[n++] = t;
        w[n++] = attrib4f; w[n++] = 1; w[n++] = 1; w[n++] = 1; w[n++] = 1; w[n++] = 1;
        if (draw) { w[n++] = drawArrays; w[n++] = 4; w[n++] = 0; w[n++] = 0; }
    }
    gl._flushCommands(n, w, 0);
}

// The frame's commands recorded once, copied with one builtin call per frame
// and only the changing uniform patched: what a renderer replaying cached
// commands writes when scripts run without a JIT.
var frameWords = null;
function replayed(frames, draw) {
    if (frameWords === null || frameWords.draw !== draw) {
        batched(1, draw);
        frameWords = words.slice(0, draw ? 34 : 30);
        frameWords.draw = draw;
    }
    var w = words, f = frameWords, len = f.length, n = 0;
    for (var i = 0; i < frames; i++) {
        if (n + len > w.length) { gl._flushCommands(n, w, 0); n = 0; }
        w.set(f, n);
        w[n + 20] = i;
        n += len;
    }
    gl._flushCommands(n, w, 0);
}

// Only the native side: one flush of commands encoded beforehand.
var encoded = {};
function flushOnly(frames, draw) {
    var key = frames + ':' + draw;
    if (!encoded[key]) {
        replayed(frames, draw);
        encoded[key] = words.slice(0, frames * (draw ? 34 : 30));
    }
    gl._flushCommands(encoded[key].length, encoded[key], 0);
}
)";

// Owns the GL context and the script engine that the benchmarks run on. The gl member is destroyed
// after the destructor's body has run, so the context still exists while the script engine cleans
// up. When the context can't be opened, se stays null and ready stays false, which the destructor
// and the benchmarks check.
struct Engine {
    benchsupport::OffscreenGL gl;
    se::ScriptEngine* se = nullptr;
    bool ready = false;

    Engine() {
        if (!gl.open(64, 64)) return;
        // As every engine start does.
        engine::renderer::GLStateCache::reset();
        se = se::ScriptEngine::getInstance();
        // The hooks and register callbacks are added before start(), so that the __gl object is in
        // place when kScene runs.
        se->addBeforeInitHook([] { JSBClassRegistry::init(); });
        se->addAfterCleanupHook([] { JSBClassRegistry::destroy(); });
        se->addRegisterCallback(jsb_register_global_variables);
        se->addRegisterCallback(JSB_register_opengl);
        // The steps run in this order and stop at the first failure. The opcode script comes
        // before kScene because the batched function there reads its opcodes from OP, which kScene
        // itself doesn't define.
        ready = se->start() && se->evalString(testsupport::opcodeScript().c_str()) && se->evalString(kScene);
    }
    ~Engine() {
        if (se != nullptr) se->cleanup();
        // The pool is emptied after the script engine's cleanup and before the context goes away.
        engine::AutoreleasePoolStack::getInstance()->getCurrentPool()->clear();
    }
};

// Built on first use and kept until the process exits. The script globals therefore persist from
// one benchmark to the next, including the recorded frame and the encoded commands that replayed
// and flushOnly cache.
Engine& shared() {
    static Engine engine;
    return engine;
}

// Evaluates one call of a kScene function per iteration, such as "batched(1250, true);". Passing
// the frame count into script keeps the loop there, so the cost of evaluating the string is spread
// over thousands of GL calls.
void run(benchmark::State& state, const char* function) {
    Engine& e = shared();
    if (!e.ready) {
        state.SkipWithError("no GL context or script engine");
        return;
    }
    const auto frames = static_cast<int>(state.range(0));
    const bool draw = state.range(1) != 0;
    // Must follow the script: each frame makes seven calls, and the optional draw is the eighth.
    // Adding a call to the script functions means changing this number here and in BM_GLFloor.
    const int callsPerFrame = draw ? 8 : 7;
    const std::string call =
        std::string(function) + "(" + std::to_string(frames) + ", " + (draw ? "true" : "false") + ");";
    // The scope surrounds the whole loop, so opening and closing it isn't timed.
    se::AutoHandleScope scope;
    for (auto _ : state) e.se->evalString(call.c_str(), static_cast<ssize_t>(call.size()));
    state.SetItemsProcessed(state.iterations() * frames * callsPerFrame);
    // The inverted rate is time per call, in seconds. With 1250 frames of 8 calls, an iteration
    // makes 10000 calls, so one that takes 1 ms gives 100 ns.
    state.counters["ns_per_gl_call"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * frames * callsPerFrame,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Each GL call crosses from script into native code separately, which makes this the case the
// command buffer is compared with.
void BM_SingleBindingCalls(benchmark::State& state) { run(state, "direct"); }
// A frame takes 30 words, or 34 with the draw. At 1250 frames that is at most 42500 of the 65536
// words in the array, so each iteration ends in a single flush.
void BM_CommandBuffer(benchmark::State& state) { run(state, "batched"); }
// The patched word is at index 20 because the buffer bind, attribute pointer, program and
// four-float uniform take 3 + 7 + 2 + 6 = 18 words, followed by the opcode and location of the
// second uniform. Changing the order or size of the commands in batched moves that index and the
// 30 and 34 word lengths.
void BM_CommandBufferReplayed(benchmark::State& state) { run(state, "replayed"); }
// The first evaluation for a given pair of arguments also encodes the commands; later ones find
// them under a key such as "1250:true" and just flush. The encoding is copied out of the shared
// word array after replayed returns, so all frames must fit there at once: with the draw, 65536 /
// 34 allows up to 1927.
void BM_CommandBufferFlushOnly(benchmark::State& state) { run(state, "flushOnly"); }

// What the GL calls themselves cost (the draw's checking queries included: the
// program and the buffer of the one enabled attribute array).
void BM_GLFloor(benchmark::State& state) {
    namespace gl = engine::gl;
    namespace cache = engine::renderer::GLStateCache;
    if (!shared().ready) {
        state.SkipWithError("no GL context or script engine");
        return;
    }
    se::Value v;
    // Fetches the object names and uniform locations that kScene created, so this loop works on
    // the same GL objects as the script versions. The order of this array fixes the indices used
    // below.
    shared().se->evalString("[buf._id, prog._id, tex._id, tint, time]", -1, &v);
    se::Value b, p, t, u1, u2;
    v.toObject()->getArrayElement(0, &b);
    v.toObject()->getArrayElement(1, &p);
    v.toObject()->getArrayElement(2, &t);
    v.toObject()->getArrayElement(3, &u1);
    v.toObject()->getArrayElement(4, &u2);
    const auto frames = static_cast<int>(state.range(0));
    const bool draw = state.range(1) != 0;
    for (auto _ : state) {
        for (int i = 0; i < frames; ++i) {
            // The buffer bind, attribute pointer and texture bind go through GLStateCache, while
            // the program, uniforms and constant attribute go straight to GL.
            cache::bindBuffer(GL_ARRAY_BUFFER, b.toUint32());
            cache::vertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
            gl::UseProgram(p.toUint32());
            gl::Uniform4f(u1.toInt32(), 1, 0.5f, 0.25f, 1);
            gl::Uniform1f(u2.toInt32(), static_cast<float>(i));
            cache::bindTexture(GL_TEXTURE_2D, t.toUint32());
            // Attribute 1 takes a constant value because kScene enables an array for attribute 0
            // alone.
            gl::VertexAttrib4f(1, 1, 1, 1, 1);
            if (draw) {
                GLint value = 0;
                // The results of both queries are discarded. They aren't counted in callsPerFrame
                // either, so their time is spread over the frame's eight calls.
                gl::GetIntegerv(GL_CURRENT_PROGRAM, &value);
                gl::GetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &value);
                // A count of 0 draws no vertices, which leaves the cost of the call itself.
                gl::DrawArrays(GL_TRIANGLES, 0, 0);
            }
        }
    }
    const int callsPerFrame = draw ? 8 : 7;
    state.SetItemsProcessed(state.iterations() * frames * callsPerFrame);
    state.counters["ns_per_gl_call"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * frames * callsPerFrame,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// {frames of calls, with a draw}
BENCHMARK(BM_SingleBindingCalls)->Args({1250, 1})->Args({1250, 0})->Unit(benchmark::kMicrosecond);
// One iteration is 10000 GL calls with the draw and 8750 without it. The same arguments are used
// for all five benchmarks so that their times per call line up.
BENCHMARK(BM_CommandBuffer)->Args({1250, 1})->Args({1250, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommandBufferReplayed)->Args({1250, 1})->Args({1250, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommandBufferFlushOnly)->Args({1250, 1})->Args({1250, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GLFloor)->Args({1250, 1})->Args({1250, 0})->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
