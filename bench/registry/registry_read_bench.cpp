// A DWORD read from an on-disk hive, as the configuration store does it (open the key, query
// the value, close), against the same read as one bare prepared SQLite select: the floor.
// Both pay one read transaction per statement (locks on the shared index), which is most of
// the cost; the calls take two statements (open, query) where the floor takes one. On a busy
// machine compare CPU times with --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "base/bytes.h"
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
// value, with both names already in the hive's folded form.
void BM_BareSelect(benchmark::State& state) {
    Root root;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(root.Hive().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        state.SkipWithError("open failed");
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
    for (auto _ : state) {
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
BENCHMARK(BM_BareSelect);

}  // namespace

BENCHMARK_MAIN();
