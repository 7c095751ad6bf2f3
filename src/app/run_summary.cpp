/*
 * Prints the run's tests as a fixed-width table for a log: one header row, then one row per
 * summary, each formatted with the same row pattern into a 256-byte buffer and written to the
 * stream, which is flushed at the end. Counts the test lacks print as a dash.
 */
#include "app/run_summary.h"

#include <cstdio>
#include <ostream>
#include <string>

#include "app/channel_frequency.h"
#include "record/record.h"

namespace ktp {
namespace {

// Text columns are left-aligned and figures right-aligned; snprintf cuts any row longer than the
// buffer.
constexpr char kRow[] = "%-5s %-14s %-9s %12s %12s %12s %7s  %s\n";

std::string Seconds(uint64_t ms) {
    return Decimals(static_cast<double>(ms) / 1000.0, 1) + " s";
}

template <typename T>
std::string OrDash(const std::optional<T>& value) {
    return value ? std::to_string(*value) : "-";
}

}  // namespace

void PrintRunSummary(std::ostream& out, const std::vector<TestSummary>& tests) {
    if (tests.empty()) return;
    char line[256];
    std::snprintf(line, sizeof line, kRow, "test", "channel", "rate", "in test mode", "offered",
                  "air frames", "duty", "end");
    out << line;
    for (const TestSummary& test : tests) {
        // The duty cycle is held as a fraction and shown as a percentage with two decimals, or a
        // dash when absent.
        const std::string duty = test.dutyCycle ? Decimals(*test.dutyCycle * 100.0, 2) + "%" : "-";
        std::snprintf(line, sizeof line, kRow, test.mode.c_str(),
                      ChannelWithFrequency(test.channel).c_str(), test.rate.c_str(),
                      Seconds(test.inTestModeMs).c_str(), OrDash(test.datagrams).c_str(),
                      OrDash(test.airFrames).c_str(), duty.c_str(), test.end.c_str());
        out << line;
    }
    out.flush();
}

}  // namespace ktp
