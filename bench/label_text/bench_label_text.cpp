// Label text: glyphs per second rendered into a fresh atlas (plain and
// distance field) against FreeType's own FT_Load_Char at the same flags, and
// labels laid out per second on a warm atlas (wrapping and shrinking), and
// a laid-out label's render data filled per second (quads, mesh buffers,
// uploads and input assemblers; with and without a shadow).

#include "bench/OffscreenGL.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/renderer/core/EffectVariant.h"
#include "engine/renderer/flow/CustomAssembler.h"
#include "engine/renderer/gfx/DeviceGraphics.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/FontFreeType.h"
#include "engine/text/LabelLayout.h"
#include "engine/text/tests/support/LabelEffect.h"

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <string>

using namespace engine;

namespace {

bool haveGL() {
    static bool ok = [] {
        static benchsupport::OffscreenGL gl;
        if (!gl.open(64, 64) || !renderer::DeviceGraphics::getInstance()) {
            std::printf("no GL context for the benchmark\n");
            return false;
        }
        return true;
    }();
    return ok;
}

// The printable ASCII characters but the space: 94 glyphs.
std::u32string printable() {
    std::u32string s;
    for (char32_t c = 33; c < 127; ++c) s.push_back(c);
    return s;
}

// Every glyph of the set rendered and packed into a new atlas (its texture
// creation excluded).
void BM_GlyphsIntoFreshAtlas(benchmark::State& state) {
    if (!haveGL()) {
        state.SkipWithError("no GL");
        return;
    }
    const bool sdf = state.range(0) != 0;
    FontFreeType font(BENCH_FONT, static_cast<float>(state.range(1)));
    if (!font.loadFont()) {
        state.SkipWithError("no font");
        return;
    }
    const std::u32string glyphs = printable();
    for (auto _ : state) {
        state.PauseTiming();
        auto atlas = std::make_unique<FontAtlas>(1, 1024, 1024, sdf);
        atlas->init();
        state.ResumeTiming();
        benchmark::DoNotOptimize(atlas->prepareLetters(glyphs, &font));
        state.PauseTiming();
        atlas.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * glyphs.size()));
    state.SetLabel(sdf ? "distance field" : "plain");
}
BENCHMARK(BM_GlyphsIntoFreshAtlas)->ArgsProduct({{0, 1}, {20, 40, 80}})->Unit(benchmark::kMicrosecond);

// The floor: FreeType loading and rendering the same glyphs at the same flags.
void BM_FreeTypeLoadChar(benchmark::State& state) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, BENCH_FONT, 0, &face) != 0) {
        state.SkipWithError("no font");
        return;
    }
    const FT_F26Dot6 size = static_cast<FT_F26Dot6>(state.range(0) * 64);
    FT_Set_Char_Size(face, size, size, 72, 72);
    const std::u32string glyphs = printable();
    for (auto _ : state) {
        for (char32_t c : glyphs) benchmark::DoNotOptimize(FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * glyphs.size()));
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeLoadChar)->Arg(20)->Arg(40)->Arg(80)->Unit(benchmark::kMicrosecond);

std::string sampleText(size_t length) {
    static const char words[] = "The quick brown fox jumps over the lazy dog. ";
    std::string s;
    while (s.size() < length) s += words[s.size() % (sizeof(words) - 1)];
    return s;
}

// A 300 x 200 box, wrapping lines (clamped) or shrinking one line.
LabelLayoutInfo benchInfo(bool shrink) {
    LabelLayoutInfo info{};
    writeLabelLayoutDefaults(&info);
    info.lineHeight = 24;
    info.width = 300;
    info.height = 200;
    info.overflow = shrink ? 2 : 1;
    info.wrap = shrink ? 0 : 1;
    return info;
}

// One label laid out again (forced) per iteration; all glyphs already in the atlas.
void BM_LayoutLabel(benchmark::State& state) {
    if (!haveGL()) {
        state.SkipWithError("no GL");
        return;
    }
    const size_t length = static_cast<size_t>(state.range(0));
    const bool shrink = state.range(1) != 0;
    LabelLayoutInfo info = benchInfo(shrink);
    LabelLayout layout;
    if (!layout.init(BENCH_FONT, sampleText(length), 20, 0, &info)) {
        state.SkipWithError("no font");
        return;
    }
    const std::string text = sampleText(length);
    for (auto _ : state) {
        layout.updateContent(text, true);
        benchmark::DoNotOptimize(layout.getLines().data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetLabel(shrink ? "shrink" : "wrap");
}
BENCHMARK(BM_LayoutLabel)->ArgsProduct({{10, 100, 1000}, {0, 1}})->Unit(benchmark::kMicrosecond);

// One laid-out label's render data filled per iteration, as after every
// layout: new mesh buffers per texture and pass, quads, indices, uploads.
void BM_FillRenderData(benchmark::State& state) {
    if (!haveGL()) {
        state.SkipWithError("no GL");
        return;
    }
    const size_t length = static_cast<size_t>(state.range(0));
    const bool shadow = state.range(1) != 0;
    LabelLayoutInfo info = benchInfo(false);
    info.shadowBlur = shadow ? 0 : -1;
    info.shadowX = 2;
    info.shadowY = -2;
    LabelLayout layout;
    if (!layout.init(BENCH_FONT, sampleText(length), 20, 0, &info)) {
        state.SkipWithError("no font");
        return;
    }
    renderer::Effect* base = texttest::makeLabelEffect();
    auto* effect = new renderer::EffectVariant(base);
    base->release();
    auto* assembler = new renderer::CustomAssembler();
    for (auto _ : state) {
        layout.fillRenderData(assembler, effect);
        benchmark::DoNotOptimize(assembler->getIACount());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetLabel(shadow ? "shadow" : "text");
    assembler->release();
    effect->release();
    AutoreleasePoolStack::getInstance()->getCurrentPool()->clear();
}
BENCHMARK(BM_FillRenderData)->ArgsProduct({{10, 100, 1000}, {0, 1}})->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
