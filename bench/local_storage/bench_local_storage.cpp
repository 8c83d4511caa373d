// The local store's operations on a database file: setItem (one implicit
// transaction each, with the median, 99th percentile and longest time the
// calling thread spent in one call), getItem, length and a whole key(i) walk,
// which steps through i rows for each index. BENCH_STORAGE_DIR picks the file
// system (default /tmp); bench/local_storage/run.sh compares with the sqlite3
// tool.
#include "engine/storage/LocalStorage.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::remove((path + suffix).c_str());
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

// The median, 99th percentile and longest of `micros` as counters.
void reportCallTimes(benchmark::State& state, std::vector<double> micros) {
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    const auto at = [&](double p) { return micros[static_cast<size_t>(p * static_cast<double>(micros.size() - 1))]; };
    state.counters["p50_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = micros.back();
}

void BM_SetItem(benchmark::State& state) {
    openWith(0);
    std::vector<double> micros;
    int i = 0;
    for (auto _ : state) {
        const std::string key = "k" + std::to_string(i++ % 1000);
        const auto start = std::chrono::steady_clock::now();
        engine::setLocalStorageItem(key, "value");
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations());
    reportCallTimes(state, std::move(micros));
    engine::closeLocalStorage();
}
BENCHMARK(BM_SetItem)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The floor: the same statement through SQLite alone on a fresh file, with
// the rollback journal and a full sync at every commit (journal:0, SQLite's
// defaults) or with the write-ahead log and a sync at checkpoints only
// (journal:1), checkpoints running on the writing thread.
void BM_SetItemSqliteAlone(benchmark::State& state) {
    engine::closeLocalStorage();
    const std::string path = databasePath();
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::remove((path + suffix).c_str());
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    const char* setUp = state.range(0) != 0 ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;" : "";
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, setUp, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "CREATE TABLE data(key TEXT PRIMARY KEY,value TEXT);", nullptr, nullptr, nullptr) !=
            SQLITE_OK ||
        sqlite3_prepare_v2(db, "REPLACE INTO data (key, value) VALUES (?,?);", -1, &stmt, nullptr) != SQLITE_OK) {
        state.SkipWithError("cannot open the database");
        sqlite3_close(db);
        return;
    }
    std::vector<double> micros;
    int i = 0;
    for (auto _ : state) {
        const std::string key = "k" + std::to_string(i++ % 1000);
        const auto start = std::chrono::steady_clock::now();
        sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, "value", 5, SQLITE_STATIC);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations());
    reportCallTimes(state, std::move(micros));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}
BENCHMARK(BM_SetItemSqliteAlone)->ArgName("journal")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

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
