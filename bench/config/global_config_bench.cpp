// LoadGlobalConfig and ApplyGlobalConfig on an on-disk hive in a temporary root.
// The floor for a load: one bare prepared select of every value of the GlobalConfig key,
// the same rows the load reads, in one read transaction.
// Apply runs twice: with no driver listening (the device does not open) and with a live
// listener at <root>/dev/SSI1 that accepts the change notification.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>

#include "config/global_config.h"
#include "platform/device/device_server.h"
#include "platform/platform.h"
#include "support/test_platform.h"

namespace ktp {
namespace {

// A device root whose GlobalConfig key holds every value (saved once from the defaults).
struct BenchRoot {
    BenchRoot() {
        GlobalConfigRecord record;
        LoadGlobalConfig(device.platform(), &record);
        SaveGlobalConfig(device.platform(), &record);
    }
    Platform& platform() { return device.platform(); }

    test::TestPlatform device;
};

void BM_LoadGlobalConfig(benchmark::State& state) {
    BenchRoot root;
    GlobalConfigRecord record;
    for (auto _ : state) {
        benchmark::DoNotOptimize(LoadGlobalConfig(root.platform(), &record));
    }
}
BENCHMARK(BM_LoadGlobalConfig)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

void BM_LoadGlobalConfigFloor(benchmark::State& state) {
    BenchRoot root;
    sqlite3* db = nullptr;
    const std::string hive = (root.device.root() / "registry.db").string();
    if (sqlite3_open_v2(hive.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        state.SkipWithError("open failed");
        sqlite3_close(db);
        return;
    }
    sqlite3_stmt* s = nullptr;
    const char* sql =
        "SELECT folded, type, data FROM \"values\" WHERE key = "
        "(SELECT id FROM keys WHERE path = 'COMM\\NRXQB7TX1\\PARMS\\CONFIGS\\GLOBALCONFIG')";
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    int64_t rows = 0;
    for (auto _ : state) {
        while (sqlite3_step(s) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(s, 0));
            benchmark::DoNotOptimize(sqlite3_column_blob(s, 2));
            ++rows;
        }
        sqlite3_reset(s);
    }
    state.counters["values"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
    sqlite3_finalize(s);
    sqlite3_close(db);
}
BENCHMARK(BM_LoadGlobalConfigFloor)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

void ApplyLoop(benchmark::State& state, BenchRoot& root) {
    GlobalConfigRecord record;
    LoadGlobalConfig(root.platform(), &record);
    uint32_t channel = 1;
    for (auto _ : state) {
        record.SetTestChan(channel++ % 14 + 1);  // a real change each time
        if (ApplyGlobalConfig(root.platform(), &record) != 0) state.SkipWithError("apply failed");
    }
}

void BM_ApplyGlobalConfig_NoDriver(benchmark::State& state) {
    BenchRoot root;
    ApplyLoop(state, root);
}
BENCHMARK(BM_ApplyGlobalConfig_NoDriver)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

void BM_ApplyGlobalConfig_Listener(benchmark::State& state) {
    BenchRoot root;
    size_t notifications = 0;
    DeviceServer driver(root.device.root() / "dev" / "SSI1", [&](const DeviceRequest& request) {
        ++notifications;
        return DeviceResponse::Reply(1, request.buffer);
    });
    std::string error;
    if (!driver.Start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    ApplyLoop(state, root);
    driver.Stop();
    state.counters["notifications"] = static_cast<double>(notifications);
}
BENCHMARK(BM_ApplyGlobalConfig_Listener)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

}  // namespace
}  // namespace ktp
