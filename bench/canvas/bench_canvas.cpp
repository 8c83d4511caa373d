// Canvas operations per second on 512 x 512; bench/canvas/run.sh runs
// node-canvas doing the same (with getImageData as its delivery) beside it.
#include "engine/canvas/CanvasRenderingContext2D.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// Callers pick a fill with i & 3, which needs exactly four entries here. The last one is half
// transparent, so every fourth operation blends with what lies below.
const char* const kColours[] = {"#e33", "#3e3", "#33e", "rgba(255,255,0,0.5)"};

// With delivered set, a callback receives each updated bitmap and reads its first byte through
// DoNotOptimize, so the delivery has a visible use. Without it no callback is installed.
std::unique_ptr<engine::CanvasRenderingContext2D> canvas(bool delivered) {
    auto c = std::make_unique<engine::CanvasRenderingContext2D>(512.0f, 512.0f);
    if (delivered) {
        c->setCanvasBufferUpdatedCallback([](const engine::Data& d) { benchmark::DoNotOptimize(d.getBytes()[0]); });
    }
    c->setFont("30px sans-serif");
    c->clearRect(0, 0, 1, 1); // the first refresh
    return c;
}

void fillRects(benchmark::State& state, bool delivered) {
    auto c = canvas(delivered);
    int i = 0;
    for (auto _ : state) {
        c->setFillStyle(kColours[i & 3]);
        // The moduli keep the square inside the bitmap: the largest corner is 479, and 479 + 32 =
        // 511. At i = 13, x wraps from 481 to 1.
        c->fillRect(float(i * 37 % 480), float(i * 91 % 480), 32, 32);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FillRect(benchmark::State& state) { fillRects(state, false); }
BENCHMARK(BM_FillRect);

// Each fillRect hands scripts a copy of the whole 1 MB bitmap.
void BM_FillRectDelivered(benchmark::State& state) { fillRects(state, true); }
BENCHMARK(BM_FillRectDelivered);

void BM_FillText(benchmark::State& state) {
    auto c = canvas(false);
    const std::string text = "twenty characters!!!";
    int i = 0;
    for (auto _ : state) {
        c->setFillStyle(kColours[i & 3]);
        // The modulo binds before the addition, so y runs from 30 to 499 and the baseline stays on
        // the bitmap.
        c->fillText(text, float(i * 53 % 300), float(30 + i * 29 % 470));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FillText);

void BM_ClearRect(benchmark::State& state) {
    auto c = canvas(false);
    for (auto _ : state) c->clearRect(0, 0, 512, 512);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClearRect);

} // namespace

BENCHMARK_MAIN();
