#pragma once
// The handheld's test record read back, as the tools that show it (ktp-diag's log and report)
// take it: bounded, each line checked, a line that is no test record named and passed over.
// Its fields are named as record/schema.h has them.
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

namespace ktp {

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
// order they were committed. A missing record has none. Lines that are no test record are named on
// `warnings` after `who` ("ktp-diag: log"). False with *error when the record cannot be read
// (not a regular file, larger than kMaxRecordBytes).
// keepFields false leaves each test's fields empty (FieldsOf reads them again from its line),
// for a reader of many tests that needs them one at a time.
bool ReadTestRecord(const std::filesystem::path& file, std::optional<UtcMilliseconds> since,
                    std::string_view who, std::ostream& warnings, std::vector<RecordedTest>* tests,
                    std::string* error, bool keepFields = true);

// The test's fields: as read, or read again from its line.
JsonFields FieldsOf(const RecordedTest& test);

}  // namespace ktp
