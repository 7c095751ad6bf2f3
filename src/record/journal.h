#pragma once
// The running test's journal: once a second while a test runs, one JSON line with what the
// generator offered and what reached the air, so that a lab can plot a test second by
// second. Appended to beside the test record; plain files and standard C++ only.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/utc_time.h"

namespace ktp {

// <device root>/test-journal.jsonl
std::filesystem::path TestJournalPath(const std::filesystem::path& deviceRoot);

// One second of a running test, as the journal keeps it; each figure only where known.
struct JournalSample {
    WallTime at;
    std::string committed;  // the test's record's committed time, as filed
    std::string mode;
    int32_t channel = 0;
    // Tx, from the generator: datagrams offered in the second, since the test began, and
    // refused by the socket since it began.
    std::optional<uint64_t> offered;
    std::optional<uint64_t> offeredTotal;
    std::optional<uint64_t> sendErrorsTotal;
    // The card's air in the second, where the card tells it.
    bool carrier = false;              // Freq: the card radiates a carrier
    std::optional<uint64_t> received;  // Rx: frames received on its channel
    std::optional<uint64_t> sent;      // Tx: frames its transmitter sent
    std::optional<uint64_t> drops;     // Tx: frames it dropped
    std::optional<double> dutyCycle;   // T_on / (T_on + T_off), 0 to 1
};

// {"event": "sample", "at": ..., "committed": ..., "mode": ..., ...}
std::string SampleLine(const JournalSample& sample);

class TestJournal {
  public:
    explicit TestJournal(std::filesystem::path path) : path_(std::move(path)) {}
    const std::filesystem::path& path() const { return path_; }
    // One line (without its newline); a new file is made readable by its owner only.
    bool Append(const std::string& line);

  private:
    std::filesystem::path path_;
};

}  // namespace ktp
