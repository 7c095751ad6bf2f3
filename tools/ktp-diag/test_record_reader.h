#pragma once
// The handheld's test record as the reading verbs (log, report) take it: bounded, each line
// checked, a line that is no test record named and passed over.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/input_file.h"
#include "base/json_line.h"
#include "base/utc_time.h"

namespace ktp::diag {

// A record line is well under a KiB; a test record of 64 MiB holds some 100,000 tests.
constexpr uint64_t kMaxRecordBytes = 64 * kMiB;
constexpr size_t kMaxRecordLineBytes = 64 * 1024;

struct RecordedTest {
    std::string line;  // as stored
    JsonFields fields;
    UtcMilliseconds committed;
};

// Text of a field ("card.type"); empty when it is missing or null.
std::string FieldText(const JsonFields& fields, std::string_view name);
// The field's value; a null one when it is missing.
JsonValue FieldValue(const JsonFields& fields, std::string_view name);

// The tests of the record at `file` committed at `since` or later (all without it), in the
// record's order. A missing record has none. Lines that are no test record are named on
// `warnings` after `who` ("ktp-diag: log"). False with *error when the record cannot be read
// (not a regular file, larger than kMaxRecordBytes).
bool ReadTestRecord(const std::filesystem::path& file, std::optional<UtcMilliseconds> since,
                    std::string_view who, std::ostream& warnings, std::vector<RecordedTest>* tests,
                    std::string* error);

// "2024-06-01", "2024-06-01T10:00[:SS]" (UTC), or a time ago from now: "90s", "30m", "12h",
// "7d". Nothing, with *error saying why, for anything else or a time before year 1.
std::optional<UtcMilliseconds> ParseSince(std::string_view text, UtcMilliseconds now,
                                          std::string* error);

}  // namespace ktp::diag
