// ktp-reg's `query /s` and `export` of one large key, run in-process through the tool's own
// verbs, against their floor: one bare prepared SELECT of the same rows in the same order.
// Keys: one with N values (alternately REG_DWORD and a short REG_SZ) and one with N empty
// sub-keys, in an on-disk hive. After the usual table it prints each verb's ratio to its
// floor (target: within 2.5x) and the time per value of `query /s` at 1k, 10k and 100k values
// (target: flat). Ratios are of CPU time, which load from elsewhere disturbs least, and of
// the best of the repetitions: run with --benchmark_repetitions=5 on a busy machine.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/text.h"
#include "platform/registry/linux/sqlite_registry.h"
#include "verbs.h"

namespace {

using ktp::DWORD;
using ktp::HKEY;

// Value counts each value benchmark runs at; the per-value summary walks them in this order, so
// its first entry is the 1k run and its last the 100k run.
constexpr int64_t kSizes[] = {1000, 10000, 100000};
// Sub-keys are created only for indices below this, so a Keys key holds min(size, 10000) of them;
// the key benchmarks and the ratio summary use only this size.
constexpr int64_t kKeyCount = 10000;

// Swallows what a verb prints: the formatting is measured, not the terminal.
class NullBuffer : public std::streambuf {
  protected:
    // Returning c rather than EOF keeps the stream from going bad, so a verb's writes keep
    // succeeding while nothing is stored; xsputn likewise reports all n bytes written.
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// A hive in a temporary directory holding Bench\Values<N> and Bench\Keys<N>, built once per
// size and shared by the benchmarks of that size.
class BenchHive {
  public:
    // Builds at most one hive per size, on first request, and keeps it in a function-local static
    // map until the process exits. Every benchmark and repetition of that size reuses it, so the
    // build never falls inside a timed loop; the destructor then removes the directory during
    // static destruction.
    static BenchHive& Get(int64_t size) {
        static std::map<int64_t, std::unique_ptr<BenchHive>> hives;
        auto& hive = hives[size];
        if (!hive) hive.reset(new BenchHive(size));
        return *hive;
    }
    ~BenchHive() { std::filesystem::remove_all(dir_); }

    ktp::Registry& registry() { return *reg_; }
    const std::filesystem::path& dir() const { return dir_; }
    std::string ValuesKey() const { return "Bench\\Values" + std::to_string(size_); }
    std::string KeysKey() const { return "Bench\\Keys" + std::to_string(size_); }

  private:
    explicit BenchHive(int64_t size) : size_(size) {
        char pattern[] = "/tmp/ktp-enum-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        dir_ = pattern;
        std::string error;
        reg_ = ktp::SqliteRegistry::Open(dir_ / "registry.db", &error);
        if (!reg_) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        HKEY values = 0, keys = 0;
        // Everything is built inside one transaction; the && chain stops at the first failing
        // call, and ok then also stops the loop below.
        bool ok = reg_->BeginTransaction() == ktp::ERROR_SUCCESS &&
                  reg_->RegCreateKeyExW(ktp::HKEY_LOCAL_MACHINE, ktp::FromUtf8(ValuesKey()),
                                        &values) == ktp::ERROR_SUCCESS &&
                  reg_->RegCreateKeyExW(ktp::HKEY_LOCAL_MACHINE, ktp::FromUtf8(KeysKey()), &keys) ==
                      ktp::ERROR_SUCCESS;
        for (int64_t i = 0; ok && i < size; ++i) {
            const std::u16string name = ktp::FromUtf8("Value" + std::to_string(i));
            // Even indices get a REG_DWORD holding the index, odd ones a REG_SZ, so 1000 values
            // give 500 of each, in alternation.
            if (i % 2 == 0) {
                uint8_t word[4];
                ktp::StoreLe32(word, static_cast<uint32_t>(i));
                ok = reg_->RegSetValueExW(values, name, ktp::REG_DWORD, word, 4) == 0;
            } else {
                // Eight bytes: three UTF-16LE characters, then a two-byte terminator.
                const std::vector<uint8_t> text = {'o', 0, 'n', 0, 'e', 0, 0, 0};
                ok = reg_->RegSetValueExW(values, name, ktp::REG_SZ, text.data(),
                                          static_cast<DWORD>(text.size())) == 0;
            }
            HKEY sub = 0;
            // For i >= kKeyCount the create is skipped and sub stays 0, so nothing is closed; at
            // size 100000 only Key0..Key9999 exist.
            ok = ok && (i >= kKeyCount ||
                        reg_->RegCreateKeyExW(keys, ktp::FromUtf8("Key" + std::to_string(i)),
                                              &sub) == ktp::ERROR_SUCCESS);
            if (sub != 0) reg_->RegCloseKey(sub);
        }
        // Commit is attempted only when every step succeeded; any failure ends the process just
        // below.
        ok = ok && reg_->CommitTransaction() == ktp::ERROR_SUCCESS;
        reg_->RegCloseKey(values);
        reg_->RegCloseKey(keys);
        if (!ok) {
            std::fprintf(stderr, "enumeration_bench: cannot build the hive\n");
            std::abort();
        }
    }

    int64_t size_;
    std::filesystem::path dir_;
    std::unique_ptr<ktp::SqliteRegistry> reg_;
};

// Rows each pass should see: range(0) for the values key, at most kKeyCount for the keys key, e.g.
// 10000 either way at range 10000.
int64_t Rows(benchmark::State& state, bool values) {
    return values ? state.range(0) : std::min(state.range(0), kKeyCount);
}

// Runs the tool's verb with command-line arguments: `export` writes to export.reg in the hive's
// directory on every iteration, so writing the file is part of its time; `query` gets /s.
void RunVerb(benchmark::State& state, bool values, bool exportIt) {
    BenchHive& hive = BenchHive::Get(state.range(0));
    const std::string key = "HKLM\\" + (values ? hive.ValuesKey() : hive.KeysKey());
    const std::string file = (hive.dir() / "export.reg").string();
    const std::vector<std::string> args =
        exportIt ? std::vector<std::string>{key, file, "/y"} : std::vector<std::string>{key, "/s"};
    NullBuffer nothing;
    std::ostream out(&nothing);
    std::ostream err(&nothing);
    // The first nonzero status ends the run, so a failing verb is reported rather than timed.
    for (auto _ : state) {
        const int status = exportIt ? ktp::reg::RunExport(hive.registry(), args, out, err)
                                    : ktp::reg::RunQuery(hive.registry(), args, out, err);
        if (status != 0) {
            state.SkipWithError("the verb failed");
            return;
        }
    }
    // Items are rows, so the report's items/s can be set beside the floor's.
    state.SetItemsProcessed(state.iterations() * Rows(state, values));
}

// The floor: the same rows by one bare prepared statement on a connection of its own.
void RunSelect(benchmark::State& state, bool values) {
    BenchHive& hive = BenchHive::Get(state.range(0));
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((hive.dir() / "registry.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        state.SkipWithError("open failed");
        sqlite3_close(db);
        return;
    }
    // The keys table is searched by the upper-cased path: Bench\Values1000 becomes
    // BENCH\VALUES1000.
    std::string path = values ? hive.ValuesKey() : hive.KeysKey();
    for (char& c : path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Values come in rowid (insertion) order and sub-keys in folded order: the header holds the
    // floor to the same rows in the same order as the verbs.
    const std::string sql =
        values ? "SELECT name, type, data FROM \"values\" WHERE key = (SELECT id FROM keys WHERE "
                 "path = ?1) ORDER BY rowid"
               : "SELECT name FROM keys WHERE parent = (SELECT id FROM keys WHERE path = ?1) "
                 "ORDER BY folded";
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    // SQLITE_STATIC needs path to outlive the statement; it does, since the statement is finalized
    // before the function returns.
    sqlite3_bind_text(s, 1, path.c_str(), -1, SQLITE_STATIC);
    int64_t rows = 0;
    for (auto _ : state) {
        // Reset each pass, so after the loop rows holds the count of the last pass alone.
        rows = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(s, 0));
            if (values) {
                benchmark::DoNotOptimize(sqlite3_column_int64(s, 1));
                benchmark::DoNotOptimize(sqlite3_column_blob(s, 2));
            }
            ++rows;
        }
        // Reset lets the next pass step from the first row again; the binding stays in place.
        sqlite3_reset(s);
    }
    // A count that differs from what the hive was built with marks the run as failed instead of
    // reporting a floor over the wrong rows.
    if (rows != Rows(state, values)) state.SkipWithError("the select missed rows");
    state.SetItemsProcessed(state.iterations() * rows);
    sqlite3_finalize(s);
    sqlite3_close(db);
}

void BM_QueryValues(benchmark::State& state) {
    RunVerb(state, true, false);
}
void BM_ExportValues(benchmark::State& state) {
    RunVerb(state, true, true);
}
void BM_SelectValues(benchmark::State& state) {
    RunSelect(state, true);
}
void BM_QueryKeys(benchmark::State& state) {
    RunVerb(state, false, false);
}
void BM_ExportKeys(benchmark::State& state) {
    RunVerb(state, false, true);
}
void BM_SelectKeys(benchmark::State& state) {
    RunSelect(state, false);
}

// Registers each size as its own benchmark, named like BM_QueryValues/10000.
void ValueSizes(benchmark::internal::Benchmark* b) {
    for (int64_t size : kSizes) b->Arg(size);
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_SelectValues)->Apply(ValueSizes);
BENCHMARK(BM_QueryValues)->Apply(ValueSizes);
BENCHMARK(BM_ExportValues)->Apply(ValueSizes);
BENCHMARK(BM_SelectKeys)->Arg(kKeyCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryKeys)->Arg(kKeyCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportKeys)->Arg(kKeyCount)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's CPU time per iteration (ns) by name, for the summary: the least
// over its repetitions (--benchmark_repetitions), which load from elsewhere only adds to.
class Collector : public benchmark::ConsoleReporter {
  public:
    // Aggregate rows and failed runs are skipped; each repetition's accumulated CPU seconds become
    // ns per iteration, e.g. 0.5 s over 100 iterations gives 5e6 ns, and the least over the
    // repetitions is kept.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0 || run.run_type != Run::RT_Iteration) {
                continue;
            }
            const double perIteration =
                run.cpu_accumulated_time * 1e9 / static_cast<double>(run.iterations);
            // Keyed by the run's name, which PrintSummary looks up as "<function>/<size>".
            auto [it, fresh] = cpu.emplace(run.benchmark_name(), perIteration);
            if (!fresh) it->second = std::min(it->second, perIteration);
        }
    }
    std::map<std::string, double> cpu;
};

// 0 stands for a missing result; PrintSummary then prints a ratio of 0 or counts the target as
// missed.
double Of(const Collector& c, const std::string& name) {
    auto it = c.cpu.find(name);
    return it == c.cpu.end() ? 0 : it->second;
}

void PrintSummary(const Collector& c) {
    std::printf("\nratio to the floor (CPU time, best of the repetitions; target <= 2.5):\n");
    const std::string n = std::to_string(kKeyCount);
    struct Line {
        const char* what;
        std::string verb, floor;
    };
    const Line lines[] = {
        {"query /s, one key with 10k values", "BM_QueryValues/" + n, "BM_SelectValues/" + n},
        {"export,   one key with 10k values", "BM_ExportValues/" + n, "BM_SelectValues/" + n},
        {"query /s, 10k sub-keys", "BM_QueryKeys/" + n, "BM_SelectKeys/" + n},
        {"export,   10k sub-keys", "BM_ExportKeys/" + n, "BM_SelectKeys/" + n},
    };
    for (const Line& line : lines) {
        const double verb = Of(c, line.verb), floor = Of(c, line.floor);
        // With no floor the ratio prints as 0 and the line is marked as missed, so a division by
        // zero cannot occur.
        std::printf("  %-36s %9.2f ms vs select %7.2f ms = %5.2fx%s\n", line.what, verb / 1e6,
                    floor / 1e6, floor > 0 ? verb / floor : 0,
                    floor > 0 && verb / floor <= 2.5 ? "" : "  (target missed)");
    }
    std::printf("\ntime per value (CPU; target: flat from 1k to 100k values):\n");
    for (const char* verb : {"BM_QueryValues", "BM_ExportValues", "BM_SelectValues"}) {
        // verb + 3 drops the "BM_" prefix.
        std::printf("  %-16s", verb + 3);
        double first = 0, last = 0;
        for (int64_t size : kSizes) {
            const double perValue =
                Of(c, std::string(verb) + "/" + std::to_string(size)) / static_cast<double>(size);
            // A missing 1k result leaves first at 0, so the next nonzero size becomes the base of
            // the 100k/1k figure.
            if (first == 0) first = perValue;
            last = perValue;
            // Per value is the CPU time over the count: 1 ms for 1000 values gives 1e6 / 1000 =
            // 1000 ns.
            std::printf(" %6lldk: %6.0f ns", static_cast<long long>(size / 1000), perValue);
        }
        std::printf("   100k/1k = %.2f\n", first > 0 ? last / first : 0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The collector both prints the usual table and keeps the CPU times, which PrintSummary reads
    // only after every benchmark has run.
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    PrintSummary(collector);
    benchmark::Shutdown();
    return 0;
}
