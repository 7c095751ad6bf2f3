// Peak memory of `ktp-reg query KEY /s` and `ktp-reg export KEY FILE` against the size of
// the key: one key with N values (alternately REG_DWORD and a short REG_SZ) and one with N
// empty sub-keys, N from 1k to 1M, each listed by a child process; the peak is the child's
// maximum resident set (getrusage through wait4). The floor is the least such a process
// needs: start, open the hive with SQLite and step through the same rows with one SELECT
// (this program run again with --floor). Runs are interleaved, repetition after
// repetition, and the table gives the best and the median of each, as ratios to the same
// listing of the smallest key (target: 1.3 or less) and to the floor on the same key.
//
// usage: listing_memory_bench [--repetitions N] [--sizes N,N,...] [KTP_REG]
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "process_bench.h"

namespace {

using ktp::bench::ChildRun;
using ktp::bench::Die;
using ktp::bench::RegFileWriter;
using ktp::bench::RunChild;

constexpr const char* kProgram = "listing_memory_bench";

// Runs the program with its output thrown away: its peak resident set in KiB, or -1.
long PeakKiB(const std::vector<std::string>& args) {
    const ChildRun run = RunChild(args);
    return run.ok ? run.peakKiB : -1;
}

// Bench\Values with n values and Bench\Keys with n sub-keys, in the exported form, in
// files of at most kPerFile items (an import takes files of up to 64 MiB).
std::vector<std::filesystem::path> WriteRegFiles(const std::filesystem::path& dir, long n) {
    constexpr long kPerFile = 200000;
    std::vector<std::filesystem::path> files;
    char line[128];
    for (const bool values : {true, false}) {
        for (long from = 0; from < n; from += kPerFile) {
            files.push_back(dir / ("listing-" + std::to_string(files.size()) + ".reg"));
            RegFileWriter out(files.back());
            if (values) out.Put("\r\n[HKEY_LOCAL_MACHINE\\Bench\\Values]\r\n");
            for (long i = from; i < std::min(n, from + kPerFile); ++i) {
                if (!values) {
                    std::snprintf(line, sizeof line,
                                  "\r\n[HKEY_LOCAL_MACHINE\\Bench\\Keys\\Key%ld]\r\n", i);
                } else if (i % 2 == 0) {
                    std::snprintf(line, sizeof line, "\"Value%ld\"=dword:%08lx\r\n", i, i);
                } else {
                    std::snprintf(line, sizeof line, "\"Value%ld\"=\"some text %ld\"\r\n", i, i);
                }
                out.Put(line);
            }
            out.Put("\r\n");
        }
    }
    return files;
}

// The floor's process: every row of the key, stepped through by one SELECT.
int Floor(const char* hive, const char* what) {
    const bool values = std::strcmp(what, "values") == 0;
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    const char* sql = values ? "SELECT v.name, v.type, v.data FROM keys k JOIN \"values\" v "
                               "ON v.key = k.id WHERE k.path = 'BENCH\\VALUES' ORDER BY v.rowid"
                             : "SELECT c.name FROM keys k JOIN keys c ON c.parent = k.id "
                               "WHERE k.path = 'BENCH\\KEYS' ORDER BY c.folded";
    if (sqlite3_open_v2(hive, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
        return 1;
    }
    long rows = 0, bytes = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        ++rows;
        bytes += sqlite3_column_bytes(s, 0);
    }
    std::printf("%ld rows, %ld bytes of names\n", rows, bytes);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return rows > 0 ? 0 : 1;
}

struct Series {
    std::string label;
    long size;
    size_t smallest;  // the series of the same listing on the smallest key
    size_t floor;     // the floor's series on the same key
    std::vector<std::string> args;
    std::vector<long> kib;
    double Best() const { return ktp::bench::Best(kib); }
    double Median() const { return ktp::bench::Median(kib); }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--floor") == 0) return Floor(argv[2], argv[3]);
    int repetitions = 5;
    std::vector<long> sizes = {1000, 10000, 100000, 1000000};
    std::string program = KTP_REG_BINARY;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf(
                "usage: listing_memory_bench [--repetitions N] [--sizes N,N,...] [KTP_REG]\n"
                "Peak resident memory of ktp-reg query /s and export of one key with N values\n"
                "and of one with N sub-keys (default 1k, 10k, 100k and 1M), best and median of\n"
                "N interleaved runs (default 5), as ratios to the smallest key (target: 1.3 or\n"
                "less) and to a bare process stepping through the same rows (the floor).\n");
            return 0;
        }
        if (std::strcmp(argv[i], "--repetitions") == 0 && i + 1 < argc) {
            repetitions = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--sizes") == 0 && i + 1 < argc) {
            sizes.clear();
            std::stringstream list(argv[++i]);
            for (std::string item; std::getline(list, item, ',');) sizes.push_back(std::stol(item));
        } else {
            program = argv[i];
        }
    }
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    char pattern[] = "/tmp/ktp-listing-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) Die(kProgram, "mkdtemp");
    const std::filesystem::path dir = pattern;

    std::vector<Series> series;
    const char* kinds[] = {"values", "keys"};
    for (size_t k = 0; k < 2; ++k) {
        const std::string key = k == 0 ? "HKLM\\Bench\\Values" : "HKLM\\Bench\\Keys";
        const char* verbs[] = {"floor", "query /s", "export"};
        for (size_t v = 0; v < 3; ++v) {
            for (size_t i = 0; i < sizes.size(); ++i) {
                const auto root = dir / ("root-" + std::to_string(sizes[i]));
                Series s{std::string(verbs[v]) + " " + kinds[k], sizes[i], 0, 0, {}, {}};
                s.smallest = series.size() - i;
                s.floor = series.size() - v * sizes.size();
                if (v == 0) {
                    s.args = {self, "--floor", (root / "registry.db").string(), kinds[k]};
                } else if (v == 1) {
                    s.args = {program, "--root", root.string(), "query", key, "/s"};
                } else {
                    s.args = {program,  "--root", root.string(),
                              "export", key,      (dir / "out.reg").string(),
                              "/y"};
                }
                series.push_back(s);
            }
        }
    }
    for (const long n : sizes) {
        std::printf("importing a key of %ld values and one of %ld sub-keys...\n", n, n);
        const auto root = dir / ("root-" + std::to_string(n));
        for (const auto& file : WriteRegFiles(dir, n)) {
            if (PeakKiB({program, "--root", root.string(), "import", file.string()}) < 0) {
                Die(kProgram, "cannot import " + file.string());
            }
            std::filesystem::remove(file);
        }
    }
    for (int r = 0; r < repetitions; ++r) {
        for (Series& s : series) {
            const long kib = PeakKiB(s.args);
            if (kib < 0) Die(kProgram, "failed: " + s.label + " of " + std::to_string(s.size));
            s.kib.push_back(kib);
        }
    }
    std::printf("%d interleaved repetitions of each; peak resident set in MB\n", repetitions);
    std::printf("%-16s %9s %8s %8s %12s %12s %12s %12s\n", "listing", "items", "best", "median",
                "best/small", "median/small", "best/floor", "median/floor");
    for (const Series& s : series) {
        const Series& small = series[s.smallest];
        const Series& floor = series[s.floor];
        std::printf("%-16s %9ld %8.2f %8.2f %12.2f %12.2f %12.2f %12.2f\n", s.label.c_str(), s.size,
                    s.Best() / 1024.0, s.Median() / 1024.0, s.Best() / small.Best(),
                    s.Median() / small.Median(), s.Best() / floor.Best(),
                    s.Median() / floor.Median());
    }
    std::filesystem::remove_all(dir);
    return 0;
}
