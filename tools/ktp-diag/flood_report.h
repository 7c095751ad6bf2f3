#pragma once
// What ktp-diag flood tells a person when the run ends: the figures of the whole flood.
#include <cstdint>
#include <ostream>
#include <string>

namespace ktp::diag {

struct FloodFigures {
    double seconds = 0;  // from the generator's start to the stop request
    uint64_t datagrams = 0;
    uint64_t bytes = 0;        // UDP payload
    double bitsPerSecond = 0;  // of UDP payload, over `seconds`
    uint64_t sendFailures = 0;
    bool bound = false;  // the worker's socket got the test address
    bool interrupted = false;
};

// Bits per second as a person reads them: "812 bit/s", "3.41 Mbit/s", "1.02 Gbit/s".
std::string FormatBitRate(double bitsPerSecond);

// A few aligned lines on `out`, starting with "ktp-diag: flood summary".
void PrintFloodSummary(std::ostream& out, const FloodFigures& figures);

}  // namespace ktp::diag
