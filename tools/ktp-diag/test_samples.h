#pragma once
// The front-end's per-second samples of the tests it runs, <device root>/test-journal.jsonl:
// {"event": "sample", "at": ..., "committed": <the test's committed>, "mode": "Tx",
//  "channel": 36, "offered": N, "offered_total": N, "send_errors_total": N, "on_air": N,
//  "duty_cycle": 0.9912}, the Tx and air fields only where known. Optional: a root without
// it has no samples.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/input_file.h"
#include "base/utc_time.h"

namespace ktp::diag {

// <device root>/test-journal.jsonl, named here so that reading it needs nothing of the utility.
std::filesystem::path TestJournalFile(const std::filesystem::path& root);

// It only grows (some 250 bytes a second of test, under a MiB an hour): beyond this only its
// newest part is read.
constexpr uint64_t kMaxTestJournalBytes = 2048 * kMiB;

// Kept small (32 bytes): a thousand one-hour tests are 3.6 million of them.
struct SecondSample {
    UtcMilliseconds at;
    std::optional<uint32_t> offered;  // datagrams offered in the second
    std::optional<uint32_t> onAir;    // air frames the channel carried
    std::optional<float> dutyCycle;   // 0-1, to the journal's four decimals
};

// Samples by the committed time of their test (its record's text), in journal order.
using SamplesByTest = std::unordered_map<std::string, std::vector<SecondSample>>;

// The samples of the tests whose committed text is in `tests`. Lines that are no sample are
// counted and named once on `warnings` after `who`. False with *error when the journal
// cannot be read (not a regular file).
bool ReadTestSamples(const std::filesystem::path& file,
                     const std::set<std::string, std::less<>>& tests, std::string_view who,
                     std::ostream& warnings, SamplesByTest* samples, std::string* error);

}  // namespace ktp::diag
