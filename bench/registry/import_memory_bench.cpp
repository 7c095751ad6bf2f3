// Peak memory of `ktp-reg import` against the size of the file: .reg files of one key with
// 1 (the floor: the tool's own footprint), 10k, 100k and 300k values, in the exported form
// (UTF-16LE), each imported by a child process into a fresh device root; the peak is the
// child's maximum resident set (getrusage through wait4). Target: flat in the file's size.
// (SQLite's page cache, a fixed 2 MB at most, fills over the first 100k values.)
//
// usage: import_memory_bench [KTP_REG...]   (default: the ktp-reg built beside it; give
// several to compare builds in one run)
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "process_bench.h"

namespace {

using ktp::bench::ChildRun;
using ktp::bench::RegFileWriter;
using ktp::bench::RunChild;

constexpr long kSizes[] = {1, 10000, 100000, 300000};

std::filesystem::path WriteRegFile(const std::filesystem::path& dir, long values) {
    const auto file = dir / ("import-" + std::to_string(values) + ".reg");
    RegFileWriter out(file);
    out.Put("\r\n[HKEY_LOCAL_MACHINE\\Bench\\Import]\r\n");
    char line[96];
    for (long i = 0; i < values; ++i) {
        if (i % 2 == 0) {
            std::snprintf(line, sizeof line, "\"Value%ld\"=dword:%08lx\r\n", i, i);
        } else {
            std::snprintf(line, sizeof line, "\"Value%ld\"=\"some text %ld\"\r\n", i, i);
        }
        out.Put(line);
    }
    out.Put("\r\n");
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::printf(
            "usage: import_memory_bench [KTP_REG...]\n"
            "Peak resident memory of ktp-reg import for files of 1 to 300k values, and its\n"
            "ratio to the 1-value import (target: flat).\n");
        return 0;
    }
    std::vector<std::string> programs(argv + 1, argv + argc);
    if (programs.empty()) programs.push_back(KTP_REG_BINARY);

    char pattern[] = "/tmp/ktp-import-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const std::filesystem::path dir = pattern;
    std::vector<std::filesystem::path> files;
    for (long values : kSizes) files.push_back(WriteRegFile(dir, values));

    int failures = 0;
    for (const std::string& program : programs) {
        std::printf("%s\n%10s %12s %14s %12s %10s %14s\n", program.c_str(), "values", "file MB",
                    "peak RSS MB", "vs floor", "seconds", "us per value");
        long floorKiB = 0;
        for (size_t i = 0; i < files.size(); ++i) {
            const auto root = dir / ("root-" + std::to_string(i));
            const ChildRun o =
                RunChild({program, "--root", root.string(), "import", files[i].string()});
            std::filesystem::remove_all(root);
            if (!o.ok) {
                std::printf("%10ld  import failed\n", kSizes[i]);
                ++failures;
                continue;
            }
            if (i == 0) floorKiB = o.peakKiB;
            std::printf(
                "%10ld %12.2f %14.2f %11.2fx %10.2f %14.2f\n", kSizes[i],
                static_cast<double>(std::filesystem::file_size(files[i])) / 1e6,
                static_cast<double>(o.peakKiB) / 1024.0,
                floorKiB > 0 ? static_cast<double>(o.peakKiB) / static_cast<double>(floorKiB) : 0,
                o.seconds, o.seconds * 1e6 / static_cast<double>(kSizes[i]));
        }
    }
    std::filesystem::remove_all(dir);
    return failures == 0 ? 0 : 1;
}
