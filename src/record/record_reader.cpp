/*
 * Reads the test record into RecordedTest entries, one per line whose JSON carries a parsable
 * committed time, and warns once per line it skips. Tests committed before `since` are left out,
 * the parsed fields are kept only when asked for, and a stable sort by committed time ends the
 * read, so tests with equal times keep the order they ended in. The field helpers read named
 * fields from a parsed line, giving empty results for fields that are absent.
 */
#include "record/record_reader.h"

#include <algorithm>

#include "record/bounded_lines.h"
#include "record/schema.h"

namespace ktp {

std::string FieldText(const JsonFields& fields, std::string_view name) {
    const auto found = fields.find(name);
    // A missing field and a null one both read as empty text.
    if (found == fields.end() || found->second.kind == JsonValue::Kind::kNull) return "";
    return found->second.text;
}

JsonValue FieldValue(const JsonFields& fields, std::string_view name) {
    const auto found = fields.find(name);
    return found == fields.end() ? JsonValue{} : found->second;
}

// Uses the kept fields when there are any, else parses the stored line again; a line that will not
// parse gives no fields.
JsonFields FieldsOf(const RecordedTest& test) {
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
        if (line.empty()) return;
        std::optional<JsonFields> fields = ParseJsonLine(line);
        const std::optional<UtcMilliseconds> committed =
            fields ? ParseUtcMilliseconds(FieldText(*fields, record_field::kCommitted))
                   : std::nullopt;
        if (!committed) {
            skipped(number, "is not a test record");
            return;
        }
        // The bound is inclusive: a test committed exactly at `since` is kept.
        if (since && *committed < *since) return;
        // Dropped to save memory when not wanted; FieldsOf parses the line again on demand.
        if (!keepFields) fields->clear();
        tests->push_back({std::string(line), std::move(*fields), *committed});
    };
    // An overlong line is warned about by its number with the limit in KiB, never parsed.
    sink.overlong = [&](size_t number) {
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

}  // namespace ktp
