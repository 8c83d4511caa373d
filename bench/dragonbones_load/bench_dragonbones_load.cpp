// Loading a generated skeleton (60 bones, 30 slots with images and meshes,
// 20 animations over every bone and slot) from JSON and from "DBDT", against
// RapidJSON's parse of the same JSON text alone (the floor). Parsed data go
// back to the pool after each load, and the pools are made large enough to
// keep a whole skeleton's records, so the measure is the parsers' work, not
// the allocator's.
#include <benchmark/benchmark.h>

#include "engine/dragonbones/runtime/core/BaseObject.h"
#include "engine/dragonbones/runtime/model/DragonBonesData.h"
#include "engine/dragonbones/runtime/parser/BinaryDataParser.h"
#include "engine/dragonbones/runtime/parser/ObjectDataParser.h"

#include <rapidjson/document.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const std::string& file(const char* extension) {
    static std::string texts[2];
    std::string& text = texts[extension[1] == 'j' ? 0 : 1];
    if (text.empty()) {
        std::ifstream in(std::string(SKELETON_BASE) + extension, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        text = bytes.str();
        if (text.empty()) {
            std::fprintf(stderr, "missing %s%s\n", SKELETON_BASE, extension);
            std::abort();
        }
    }
    return text;
}

void BM_RapidJsonAlone(benchmark::State& state) {
    const std::string& text = file(".json");
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
        benchmark::DoNotOptimize(document.HasParseError());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_RapidJsonAlone)->Unit(benchmark::kMillisecond);

void load(benchmark::State& state, dragonBones::DataParser& parser, const std::string& bytes) {
    for (auto _ : state) {
        dragonBones::DragonBonesData* data = parser.parseDragonBonesData(bytes.data(), bytes.size());
        if (data == nullptr) {
            state.SkipWithError(parser.getLastError().c_str());
            return;
        }
        data->returnToPool();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_ParseJson(benchmark::State& state) {
    load(state, *dragonBones::ObjectDataParser::getInstance(), file(".json"));
}
BENCHMARK(BM_ParseJson)->Unit(benchmark::kMillisecond);

void BM_ParseBinary(benchmark::State& state) {
    load(state, *dragonBones::BinaryDataParser::getInstance(), file(".dbbin"));
}
BENCHMARK(BM_ParseBinary)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    dragonBones::BaseObject::setMaxCount(0, 100000);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
