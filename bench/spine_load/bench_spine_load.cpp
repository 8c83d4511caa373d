// Loading a generated skeleton (100 bones, 30 weighted meshes, 20 animations;
// make_skeleton.py) from JSON and from binary, against RapidJSON's parse of
// the same JSON text alone (the floor), and the setup pose's world
// transforms per bone.
#include "engine/spine/runtime/spine.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <malloc.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

// Binary mode keeps the bytes of the .skel file unchanged. A file that cannot be opened yields an
// empty string, not an error.
std::string readData(const char* name) {
    std::ifstream in(std::string(SPINE_BENCH_DATA) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Fixture {
    Fixture()
        : json(readData("generated.json")), binary(readData("generated.skel")), atlasText(readData("generated.atlas")),
          atlas(atlasText.data(), static_cast<int>(atlasText.size()), "", nullptr, false), loader(&atlas) {}
    // Members are initialised in the order declared here, so this order matters: the atlas is
    // parsed from atlasText, and the loader takes the atlas's address.
    std::string json, binary, atlasText;
    spine::Atlas atlas;
    spine::AtlasAttachmentLoader loader;
};

// Built on the first call, which each benchmark makes before its timed loop, so reading the files
// is not measured. The object is never freed and references to it hold until exit.
Fixture& fixture() {
    static Fixture* f = new Fixture();
    return *f;
}

void BM_RapidJsonParse(benchmark::State& state) {
    const std::string& json = fixture().json;
    for (auto _ : state) {
        rapidjson::Document document;
        // The iterative parser keeps its state on its own stack instead of recursing. The document
        // is built and destroyed inside the iteration, so its release counts in the floor's time.
        document.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
        if (document.HasParseError()) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(document.IsObject());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * json.size()));
}
BENCHMARK(BM_RapidJsonParse)->Unit(benchmark::kMillisecond);

void BM_JsonLoad(benchmark::State& state) {
    Fixture& f = fixture();
    spine::SkeletonJson reader(&f.loader);
    for (auto _ : state) {
        spine::SkeletonData* data = reader.readSkeletonData(f.json.data(), f.json.size());
        if (data == nullptr) state.SkipWithError("load failed");
        // Freeing the skeleton data is kept out of the time, so only the load is measured.
        state.PauseTiming();
        delete data;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.json.size()));
}
BENCHMARK(BM_JsonLoad)->Unit(benchmark::kMillisecond);

void BM_BinaryLoad(benchmark::State& state) {
    Fixture& f = fixture();
    spine::SkeletonBinary reader(&f.loader);
    for (auto _ : state) {
        spine::SkeletonData* data = reader.readSkeletonData(reinterpret_cast<const unsigned char*>(f.binary.data()),
                                                            static_cast<int>(f.binary.size()));
        if (data == nullptr) state.SkipWithError("load failed");
        state.PauseTiming();
        delete data;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BinaryLoad)->Unit(benchmark::kMillisecond);

void BM_SetupWorldTransform(benchmark::State& state) {
    Fixture& f = fixture();
    spine::SkeletonBinary reader(&f.loader);
    std::unique_ptr<spine::SkeletonData> data(reader.readSkeletonData(
        reinterpret_cast<const unsigned char*>(f.binary.data()), static_cast<int>(f.binary.size())));
    spine::Skeleton skeleton(data.get());
    skeleton.setToSetupPose();
    // The pose is set once, and each iteration recomputes the world transforms from it;
    // ClobberMemory keeps the compiler from dropping those writes.
    for (auto _ : state) {
        skeleton.updateWorldTransform();
        benchmark::ClobberMemory();
    }
    size_t bones = skeleton.getBones().size();
    // The inverted rate is seconds divided by iterations times bones: 2 us for 100 bones is 20 ns,
    // printed as 20n despite the unit in the name.
    state.counters["ns_per_bone"] = benchmark::Counter(static_cast<double>(state.iterations() * bones),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["bones"] = static_cast<double>(bones);
}
BENCHMARK(BM_SetupWorldTransform);

} // namespace

// The heap stays warm: without this, freeing a parsed document returns its
// pages to the system and every iteration of the floor faults them in again,
// while a load (whose data outlives its document) does not.
int main(int argc, char** argv) {
    // 512 << 20 is 512 MiB of free space at the top of the heap before any is given back. It is
    // set before the benchmarks allocate.
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
