/*
 * Reads the test record line by line within its size bounds and keeps each line whose JSON holds a
 * parseable "committed" instant. The kept tests are then sorted by that instant. A line that fails
 * is named on the warnings stream, and reading goes on. The Field helpers read one field of a
 * parsed line, and FieldsOf parses a test's stored line again when its fields were not kept.
 */
#include "test_record_reader.h"

#include <algorithm>
#include <charconv>
#include <chrono>

#include "bounded_lines.h"

namespace ktp::diag {

using namespace std::chrono;

std::string FieldText(const JsonFields& fields, std::string_view name) {
    const auto found = fields.find(name);
    // A field present with a JSON null reads the same as a missing one: empty text.
    if (found == fields.end() || found->second.kind == JsonValue::Kind::kNull) return "";
    return found->second.text;
}

JsonValue FieldValue(const JsonFields& fields, std::string_view name) {
    const auto found = fields.find(name);
    return found == fields.end() ? JsonValue{} : found->second;
}

JsonFields FieldsOf(const RecordedTest& test) {
    // ReadTestRecord clears the fields unless asked to keep them, so an empty map means the stored
    // line must be parsed again. A line that no longer parses gives an empty map.
    if (!test.fields.empty()) return test.fields;
    return ParseJsonLine(test.line).value_or(JsonFields{});
}

bool ReadTestRecord(const std::filesystem::path& file, std::optional<UtcMilliseconds> since,
                    std::string_view who, std::ostream& warnings, std::vector<RecordedTest>* tests,
                    std::string* error, bool keepFields) {
    const auto skipped = [&](size_t number, std::string_view why) {
        // One bad line (a disk that filled up, say) must not hide the other tests.
        warnings << who << ": line " << number << " of " << file.string() << " " << why
                 << "; skipped\n";
    };
    LineSink sink;
    sink.line = [&](size_t number, std::string_view line, uint64_t) {
        // Empty lines are passed over without a warning.
        if (line.empty()) return;
        std::optional<JsonFields> fields = ParseJsonLine(line);
        const std::optional<UtcMilliseconds> committed =
            fields ? ParseUtcMilliseconds(FieldText(*fields, "committed")) : std::nullopt;
        if (!committed) {
            skipped(number, "is not a test record");
            return;
        }
        // A test committed exactly at `since` is kept; only earlier ones are dropped.
        if (since && *committed < *since) return;
        // Without keepFields only the line and its instant stay in memory, and FieldsOf can
        // rebuild the fields from the line.
        if (!keepFields) fields->clear();
        tests->push_back({std::string(line), std::move(*fields), *committed});
    };
    sink.overlong = [&](size_t number) {
        // With the 64 KiB line bound this reads "is longer than 64 KiB, no test record".
        skipped(number, "is longer than " + std::to_string(kMaxRecordLineBytes / 1024) +
                            " KiB, no test record");
    };
    if (!ReadBoundedLines(file, {kMaxRecordBytes, kMaxRecordLineBytes, false}, sink, error)) {
        return false;
    }
    // A test's line is written when it ends, so the file holds them in the order they ended.
    std::stable_sort(
        tests->begin(), tests->end(),
        [](const RecordedTest& a, const RecordedTest& b) { return a.committed < b.committed; });
    return true;
}

std::optional<UtcMilliseconds> ParseSince(std::string_view text, UtcMilliseconds now,
                                          std::string* error) {
    *error = "is not a time (2024-06-01, 2024-06-01T10:00 in UTC, or 90s, 30m, 12h, 7d ago)";
    if (const auto time = ParseUtcMilliseconds(text)) return time;
    if (text.size() < 2) return std::nullopt;
    // At most 2^32 - 1 units ago: even in days that is well inside milliseconds' range.
    uint32_t count = 0;
    const char* last = text.data() + text.size() - 1;
    const auto [end, ec] = std::from_chars(text.data(), last, count);
    if (ec != std::errc() || end != last) return std::nullopt;
    int64_t unitMs = 0;
    switch (*last) {
        case 's':
            unitMs = 1000;
            break;
        case 'm':
            unitMs = 60 * 1000;
            break;
        case 'h':
            unitMs = 3600 * 1000;
            break;
        case 'd':
            unitMs = 86400 * 1000;
            break;
        default:
            return std::nullopt;
    }
    const milliseconds ago{static_cast<int64_t>(count) * unitMs};
    const UtcMilliseconds since = now - ago;
    if (since < sys_days{year{1} / 1 / 1}) {
        *error = "reaches back before the year 1";
        return std::nullopt;
    }
    return since;
}

}  // namespace ktp::diag
