#pragma once
// What the benchmarks of ktp-reg as a process share: a child run with its output thrown
// away, timed and its peak memory taken; .reg files written in the exported form; the best
// and the median of a series; giving up with a message.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ktp::bench {

struct ChildRun {
    bool ok = false;     // it ran and exited with 0
    double seconds = 0;  // wall time from the fork to its end
    long peakKiB = 0;    // its maximum resident set
};

// Runs args[0] with the arguments args, its standard output thrown away, and waits for it.
ChildRun RunChild(const std::vector<std::string>& args);

// A .reg file as ktp-reg exports one: UTF-16LE with its byte-order mark and first line.
class RegFileWriter {
  public:
    explicit RegFileWriter(const std::filesystem::path& file);
    // ASCII text, widened.
    void Put(const std::string& ascii);

  private:
    std::ofstream out_;
};

[[noreturn]] void Die(const char* program, const std::string& what);

template <typename T>
double Best(const std::vector<T>& series) {
    return static_cast<double>(*std::min_element(series.begin(), series.end()));
}

template <typename T>
double Median(std::vector<T> series) {
    std::sort(series.begin(), series.end());
    return static_cast<double>(series[series.size() / 2]);
}

}  // namespace ktp::bench
