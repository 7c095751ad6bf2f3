// Start-up against the size of the hive: `ktp-reg query` of one small key, each run a process
// of its own, on a seeded hive (28 KB) and on hives grown to about 2 MB and 20 MB by
// importing keys. The floor is the least such a process does: start, open the hive with
// SQLite and select the key's values (this program run again with --floor). Runs are
// interleaved (every hive and program in turn, repetition after repetition), so that load
// from elsewhere falls on all alike; the table gives the best and the median of each, their
// ratios to the same program on the smallest hive (target: 1.2 or less) and to the floor on
// the same hive.
//
// usage: startup_bench [--repetitions N] [KTP_REG...]   (default: 15, and the ktp-reg built
// beside it; give several to compare builds in one run)
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "process_bench.h"

namespace {

using ktp::bench::ChildRun;
using ktp::bench::Die;
using ktp::bench::RegFileWriter;
using ktp::bench::RunChild;

constexpr const char* kQueriedKey = "HKLM\\Comm\\NRXQB7TX1\\Parms\\Configs";
// Keys imported to grow a hive (each with two values and a path some levels deep): about
// 2 MB and 20 MB of hive.
constexpr long kGrownKeys[] = {0, 5400, 54000};

constexpr const char* kProgram = "startup_bench";

// Runs the program with its output thrown away; the wall time in seconds, or -1 on failure.
double TimedRun(const std::vector<std::string>& args) {
    const ChildRun run = RunChild(args);
    return run.ok ? run.seconds : -1;
}

std::filesystem::path WriteGrowthFile(const std::filesystem::path& dir, long keys) {
    const auto file = dir / ("grow-" + std::to_string(keys) + ".reg");
    RegFileWriter out(file);
    char text[160];
    for (long i = 0; i < keys; ++i) {
        std::snprintf(text, sizeof text,
                      "\r\n[HKEY_LOCAL_MACHINE\\Bench\\Area%ld\\Group%ld\\Key%ld]\r\n"
                      "\"Index\"=dword:%08lx\r\n\"Label\"=\"key number %ld of the bench\"\r\n",
                      i % 97, i % 1013, i, i, i);
        out.Put(text);
    }
    out.Put("\r\n");
    return file;
}

// The floor's process: open the hive, select the key's values, print them.
int Floor(const char* hive) {
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_open_v2(hive, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db,
                           "SELECT v.name, v.type, v.data FROM keys k JOIN \"values\" v "
                           "ON v.key = k.id WHERE k.path = 'COMM\\NRXQB7TX1\\PARMS\\CONFIGS'",
                           -1, &s, nullptr) != SQLITE_OK) {
        return 1;
    }
    int rows = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        std::printf("%s %d\n", reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                    sqlite3_column_int(s, 1));
        ++rows;
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return rows > 0 ? 0 : 1;
}

struct Series {
    std::string label;
    size_t hive;  // index into the hives
    std::vector<std::string> args;
    std::vector<double> seconds;
    double Best() const { return ktp::bench::Best(seconds); }
    double Median() const { return ktp::bench::Median(seconds); }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--floor") == 0) return Floor(argv[2]);
    int repetitions = 15;
    std::vector<std::string> programs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf(
                "usage: startup_bench [--repetitions N] [KTP_REG...]\n"
                "Start-up of `ktp-reg query` of one key on hives of 28 KB, about 2 MB and\n"
                "about 20 MB, best and median of N interleaved runs (default 15), as ratios to\n"
                "the same program on the smallest hive (target: 1.2 or less) and to a bare\n"
                "process that opens the hive and selects the key (the floor).\n");
            return 0;
        }
        if (std::strcmp(argv[i], "--repetitions") == 0 && i + 1 < argc) {
            repetitions = std::max(1, std::atoi(argv[++i]));
        } else {
            programs.push_back(argv[i]);
        }
    }
    if (programs.empty()) programs.push_back(KTP_REG_BINARY);
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();

    char pattern[] = "/tmp/ktp-startup-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) Die(kProgram, "mkdtemp");
    const std::filesystem::path dir = pattern;
    std::vector<std::filesystem::path> roots;
    std::printf("growing the hives (a minute or so)...\n");
    for (const long keys : kGrownKeys) {
        const auto root = dir / ("root-" + std::to_string(keys));
        // Seeded by a verb that changes the registry, as the simulator or a staging program
        // would: a reading verb never seeds a root.
        if (TimedRun({programs[0], "--root", root.string(), "add", "HKLM\\StartupBench", "/f"}) <
            0) {
            Die(kProgram, "cannot seed " + root.string());
        }
        if (keys > 0) {
            const auto file = WriteGrowthFile(dir, keys);
            if (TimedRun({programs[0], "--root", root.string(), "import", file.string()}) < 0) {
                Die(kProgram, "cannot import into " + root.string());
            }
            std::filesystem::remove(file);
        }
        roots.push_back(root);
    }

    std::vector<Series> series;
    for (size_t h = 0; h < roots.size(); ++h) {
        series.push_back({"floor", h, {self, "--floor", (roots[h] / "registry.db").string()}, {}});
    }
    for (const std::string& program : programs) {
        for (size_t h = 0; h < roots.size(); ++h) {
            series.push_back(
                {program, h, {program, "--root", roots[h].string(), "query", kQueriedKey}, {}});
        }
    }
    // One round unmeasured: the first open of a grown hive checks it in full.
    for (Series& s : series) {
        if (TimedRun(s.args) < 0)
            Die(kProgram, "failed: " + s.label + " on " + roots[s.hive].string());
    }
    for (int r = 0; r < repetitions; ++r) {
        for (Series& s : series) s.seconds.push_back(TimedRun(s.args));
    }
    for (const Series& s : series) {
        if (std::any_of(s.seconds.begin(), s.seconds.end(), [](double t) { return t < 0; })) {
            Die(kProgram, "a run failed: " + s.label);
        }
    }

    std::printf("%d interleaved repetitions of each; times in ms\n", repetitions);
    std::printf("%-10s %10s %9s %9s %12s %12s %12s %12s  %s\n", "hive", "size MB", "best", "median",
                "best/28KB", "median/28KB", "best/floor", "median/floor", "program");
    for (const Series& s : series) {
        const Series& smallest = series[&s - series.data() - s.hive];
        const Series& floor = series[s.hive];
        const double mb =
            static_cast<double>(std::filesystem::file_size(roots[s.hive] / "registry.db")) / 1e6;
        std::printf("%-10s %10.2f %9.2f %9.2f %12.2f %12.2f %12.2f %12.2f  %s\n",
                    roots[s.hive].filename().c_str(), mb, s.Best() * 1e3, s.Median() * 1e3,
                    s.Best() / smallest.Best(), s.Median() / smallest.Median(),
                    s.Best() / floor.Best(), s.Median() / floor.Median(), s.label.c_str());
    }
    std::filesystem::remove_all(dir);
    return 0;
}
