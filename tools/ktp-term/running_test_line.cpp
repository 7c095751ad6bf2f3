/*
 * Turns a running test's progress into one status line: mode, channel, rate and elapsed time as
 * hours:minutes:seconds, plus the datagram count when it is known. No progress gives an empty
 * string.
 */
#include "running_test_line.h"

#include <cstdio>

namespace ktp {

std::string RunningTestLine(const std::optional<TestRecorder::Progress>& progress) {
    if (!progress) return {};
    // Truncated to whole seconds, so 65999 ms shows as 0:01:05.
    const uint64_t seconds = progress->elapsedMs / 1000;
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%llu:%02llu:%02llu",
                  static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds / 60 % 60),
                  static_cast<unsigned long long>(seconds % 60));
    std::string line = progress->mode + " on channel " + std::to_string(progress->channel) +
                       " at " + progress->rate + ", " + elapsed;
    if (progress->datagramsSent) {
        line += ", " + std::to_string(*progress->datagramsSent) + " datagrams sent";
    }
    return line;
}

}  // namespace ktp
