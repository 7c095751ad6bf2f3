// A DWORD read from an on-disk hive as the configuration store does it (ReadRegDword: the
// open and the query in one read snapshot), against the same read as one bare prepared
// SQLite select: the floor. Every statement outside a snapshot pays for a read transaction
// of its own (locks on the shared index), which is most of a read's cost: the store's read
// takes one snapshot; the bare calls without one (open, then query) take two. The store's
// read is measured on a hive that stays as it is (a run of reads, which the snapshot's
// cache serves) and right after another connection's commit (each read looks the key and
// value up afresh). On a busy machine compare CPU times with
// --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "base/bytes.h"
#include "config/registry_access.h"
#include "platform/device_root/device_root.h"
#include "platform/registry/linux/sqlite_registry.h"

namespace {

constexpr char16_t kKey[] = u"Comm\\NRXQB7TX1\\Parms\\Configs\\GlobalConfig";
constexpr char16_t kValue[] = u"txTestTime";

// A seeded device root in a temporary directory, removed at the end.
class Root {
  public:
    Root() {
        char pattern[] = "/tmp/ktp-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        path_ = pattern;
        std::string error;
        if (!ktp::PrepareDeviceRoot(path_, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
    }
    ~Root() { std::filesystem::remove_all(path_); }
    std::filesystem::path Hive() const { return path_ / "registry.db"; }

  private:
    std::filesystem::path path_;
};

void BM_StoreRead(benchmark::State& state) {
    Root root;
    std::string error;
    auto reg = ktp::SqliteRegistry::Open(root.Hive(), &error);
    if (!reg) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        uint32_t word = 0;
        if (ktp::ReadRegDword(*reg, kKey, kValue, &word) != 0) {
            state.SkipWithError("read failed");
            return;
        }
        benchmark::DoNotOptimize(word);
    }
}
BENCHMARK(BM_StoreRead);

// Another process's commit before every read: nothing read before holds.
void BM_StoreReadAfterChange(benchmark::State& state) {
    Root root;
    std::string error;
    auto reg = ktp::SqliteRegistry::Open(root.Hive(), &error);
    auto other = ktp::SqliteRegistry::Open(root.Hive(), &error);
    if (!reg || !other) {
        state.SkipWithError(error.c_str());
        return;
    }
    uint32_t stamp = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool changed = ktp::WriteRegDword(*other, kKey, u"BenchStamp", ++stamp) == 0;
        state.ResumeTiming();
        uint32_t word = 0;
        if (!changed || ktp::ReadRegDword(*reg, kKey, kValue, &word) != 0) {
            state.SkipWithError("write or read failed");
            return;
        }
        benchmark::DoNotOptimize(word);
    }
}
BENCHMARK(BM_StoreReadAfterChange);

// The calls without a snapshot: the open and the query each take a read transaction.
void BM_RegistryCalls(benchmark::State& state) {
    Root root;
    std::string error;
    auto reg = ktp::SqliteRegistry::Open(root.Hive(), &error);
    if (!reg) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        ktp::HKEY key = 0;
        uint8_t bytes[4];
        ktp::DWORD type = 0, cb = 4;
        if (reg->RegOpenKeyExW(ktp::HKEY_LOCAL_MACHINE, kKey, &key) != ktp::ERROR_SUCCESS ||
            reg->RegQueryValueExW(key, kValue, &type, bytes, &cb) != ktp::ERROR_SUCCESS) {
            state.SkipWithError("read failed");
            return;
        }
        reg->RegCloseKey(key);
        benchmark::DoNotOptimize(ktp::LoadLe32(bytes));
    }
}
BENCHMARK(BM_RegistryCalls);

// The floor: one statement, prepared once, that finds the key by its path and fetches the
// value, with both names already in the hive's folded form; with `other`, after that
// connection's commit.
void BareSelect(benchmark::State& state, bool afterChange) {
    Root root;
    std::string error;
    auto other = ktp::SqliteRegistry::Open(root.Hive(), &error);
    sqlite3* db = nullptr;
    if (!other ||
        sqlite3_open_v2(root.Hive().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        state.SkipWithError("open failed");
        sqlite3_close(db);
        return;
    }
    sqlite3_stmt* s = nullptr;
    const char* sql =
        "SELECT data FROM \"values\" WHERE folded = 'TXTESTTIME' AND key = "
        "(SELECT id FROM keys WHERE path = 'COMM\\NRXQB7TX1\\PARMS\\CONFIGS\\GLOBALCONFIG')";
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    uint32_t stamp = 0;
    for (auto _ : state) {
        if (afterChange) {
            state.PauseTiming();
            const bool changed = ktp::WriteRegDword(*other, kKey, u"BenchStamp", ++stamp) == 0;
            state.ResumeTiming();
            if (!changed) {
                state.SkipWithError("write failed");
                break;
            }
        }
        if (sqlite3_step(s) != SQLITE_ROW || sqlite3_column_bytes(s, 0) != 4) {
            state.SkipWithError("select failed");
            break;
        }
        benchmark::DoNotOptimize(
            ktp::LoadLe32(static_cast<const uint8_t*>(sqlite3_column_blob(s, 0))));
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
}
void BM_BareSelect(benchmark::State& state) {
    BareSelect(state, false);
}
BENCHMARK(BM_BareSelect);
void BM_BareSelectAfterChange(benchmark::State& state) {
    BareSelect(state, true);
}
BENCHMARK(BM_BareSelectAfterChange);

}  // namespace

BENCHMARK_MAIN();
