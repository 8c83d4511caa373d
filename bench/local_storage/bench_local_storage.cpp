// The local store's operations on a database file: setItem (one implicit
// transaction each), getItem, length and a whole key(i) walk, which steps
// through i rows for each index. BENCH_STORAGE_DIR picks the file system
// (default /tmp); bench/local_storage/run.sh compares with the sqlite3 tool.
#include "engine/storage/LocalStorage.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string databasePath() {
    const char* dir = std::getenv("BENCH_STORAGE_DIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/bench_local_storage.sqlite";
}

// A fresh store holding `count` keys "k0".."k<count-1>", written in one
// transaction beforehand so that the set-up costs no time of its own.
void openWith(int count) {
    engine::closeLocalStorage();
    const std::string path = databasePath();
    std::remove(path.c_str());
    std::remove((path + "-journal").c_str());
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK) {
        std::string sql = "CREATE TABLE data(key TEXT PRIMARY KEY,value TEXT); BEGIN;";
        for (int i = 0; i < count; ++i)
            sql += "INSERT INTO data VALUES('k" + std::to_string(i) + "','value " + std::to_string(i) + "');";
        sql += "COMMIT;";
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    engine::openLocalStorage(path);
}

void BM_SetItem(benchmark::State& state) {
    openWith(0);
    int i = 0;
    for (auto _ : state) engine::setLocalStorageItem("k" + std::to_string(i++ % 1000), "value");
    state.SetItemsProcessed(state.iterations());
    engine::closeLocalStorage();
}
BENCHMARK(BM_SetItem)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GetItem(benchmark::State& state) {
    openWith(1000);
    std::string value;
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(engine::getLocalStorageItem("k" + std::to_string(i++ % 1000), &value));
    state.SetItemsProcessed(state.iterations());
    engine::closeLocalStorage();
}
BENCHMARK(BM_GetItem)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Length(benchmark::State& state) {
    openWith(1000);
    int length = 0;
    for (auto _ : state) {
        engine::getLocalStorageLength(&length);
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(state.iterations());
    engine::closeLocalStorage();
}
BENCHMARK(BM_Length)->Unit(benchmark::kMicrosecond)->UseRealTime();

// key(0) .. key(n-1): quadratic in the number of keys.
void BM_KeyWalk(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    openWith(count);
    std::string key;
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) engine::getLocalStorageKey(i, &key);
        benchmark::DoNotOptimize(key);
    }
    state.SetItemsProcessed(state.iterations() * count);
    engine::closeLocalStorage();
}
BENCHMARK(BM_KeyWalk)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
