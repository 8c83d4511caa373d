// The web view's per-call costs: a frame set again unchanged (a comparison
// only) against one that changes, and the navigation rule on a URL with
// escapes (decoding, scheme, the decision).

#include "engine/foundation/AutoreleasePool.h"
#include "engine/widgets/UIWebViewWrapper.h"
#include "engine/widgets/WebView.h"
#include "engine/widgets/WebViewImpl.h"

#include <benchmark/benchmark.h>

namespace {

// Clearing the pool gets rid of what construction autoreleased before timing starts. The caller
// owns the view and has to release it.
engine::WebView* makeView() {
    auto* view = new engine::WebView();
    engine::AutoreleasePoolStack::getInstance()->getCurrentPool()->clear();
    return view;
}

// The frame is set once before the loop, so even the first timed call repeats the current values.
void BM_SetFrameUnchanged(benchmark::State& state) {
    engine::WebView* view = makeView();
    view->setFrame(30, 60, 300, 600);
    for (auto _ : state) view->setFrame(30, 60, 300, 600);
    view->release();
}
BENCHMARK(BM_SetFrameUnchanged);

void BM_SetFrameChanged(benchmark::State& state) {
    engine::WebView* view = makeView();
    float x = 0;
    for (auto _ : state) {
        // Alternates 30, 0, 30, so each call differs from the one before it.
        x = x == 0 ? 30 : 0;
        view->setFrame(x, 60, 300, 600);
    }
    view->release();
}
BENCHMARK(BM_SetFrameChanged);

void BM_NavigationRule(benchmark::State& state) {
    engine::WebView* view = makeView();
    view->setJavascriptInterfaceScheme("game");
    size_t seen = 0;
    view->setOnShouldStartLoading([&seen](engine::WebView*, const std::string& url) {
        seen += url.size();
        return true;
    });
    engine::UIWebViewWrapper* wrapper = view->impl()->wrapper();
    // Holds single-byte escapes (%20) and a two-byte UTF-8 character (%C3%A9), under a scheme
    // other than the registered "game".
    const std::string url = "https://example.com/path/to/page.html?q=a%20b%20c&lang=caf%C3%A9#top";
    bool allowed = false;
    // Built once outside the loop, so that constructing the std::function is not part of the
    // measured cost.
    const std::function<void(bool)> handler = [&allowed](bool allow) { allowed = allow; };
    for (auto _ : state) {
        wrapper->decidePolicy(nullptr, url, handler);
        benchmark::DoNotOptimize(allowed);
    }
    benchmark::DoNotOptimize(seen);
    view->release();
}
BENCHMARK(BM_NavigationRule);

} // namespace

BENCHMARK_MAIN();
