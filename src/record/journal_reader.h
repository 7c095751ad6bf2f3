#pragma once
// The front-end's per-second samples of the tests it runs (the test journal, TestJournalPath,
// its lines as SampleLine writes them) read back. Optional: a root without it has no samples.
//
// A journal of a thousand one-hour tests is close to a GiB, so it is never held: one pass
// finds where each test's samples lie, and each test's are then read on their own.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/input_file.h"
#include "base/utc_time.h"

namespace ktp {

// It only grows (some 250 bytes a second of test, under a MiB an hour): beyond this only its
// newest part is read.
constexpr uint64_t kMaxTestJournalBytes = 2048 * kMiB;

struct SecondSample {
    UtcMilliseconds at;
    std::optional<uint32_t> offered;  // datagrams offered in the second
    std::optional<uint32_t> sent;     // frames the card's transmitter sent
    std::optional<float> dutyCycle;   // 0-1, T_on / (T_on + T_off) of the second
    std::optional<bool> inTest;       // whether the card was in its test mode
};

// Where one test's samples lie in the journal, and what they span.
struct SampleSpan {
    uint64_t from = 0;  // the byte where its first sample's line begins
    uint64_t to = 0;    // just past its last sample's line
    UtcMilliseconds first;
    UtcMilliseconds last;
    // The first and last samples taken while the card was in its test mode, when any were.
    std::optional<UtcMilliseconds> firstInTest;
    std::optional<UtcMilliseconds> lastInTest;
};

// Spans by the committed time of their test (its record's text).
using SampleSpans = std::unordered_map<std::string, SampleSpan>;

// The spans of the tests whose committed text is in `tests`. Lines that are no sample are
// counted and named once on `warnings` after `who`. False with *error when the journal
// cannot be read (not a regular file).
bool FindTestSamples(const std::filesystem::path& file,
                     const std::set<std::string, std::less<>>& tests, std::string_view who,
                     std::ostream& warnings, SampleSpans* spans, std::string* error);

// Each sample of the test committed at `committed` within its span, in journal order.
bool ReadTestSamples(const std::filesystem::path& file, const SampleSpan& span,
                     std::string_view committed,
                     const std::function<void(const SecondSample&)>& sample, std::string* error);

}  // namespace ktp
