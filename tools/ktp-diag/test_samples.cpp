#include "test_samples.h"

#include <charconv>

#include "bounded_lines.h"
#include "json_line.h"
#include "test_record_reader.h"

namespace ktp::diag {
namespace {

std::optional<int64_t> Count(const JsonFields& fields, std::string_view name) {
    const auto found = fields.find(name);
    if (found == fields.end() || found->second.kind != JsonValue::Kind::kNumber)
        return std::nullopt;
    const std::string& text = found->second.text;
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

std::optional<double> Fraction(const JsonFields& fields, std::string_view name) {
    const auto found = fields.find(name);
    if (found == fields.end() || found->second.kind != JsonValue::Kind::kNumber)
        return std::nullopt;
    const std::string& text = found->second.text;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !(value >= 0 && value <= 1)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::filesystem::path TestJournalFile(const std::filesystem::path& root) {
    return root / "test-journal.jsonl";
}

bool ReadTestSamples(const std::filesystem::path& file,
                     const std::set<std::string, std::less<>>& tests, std::string_view who,
                     std::ostream& warnings, SamplesByTest* samples, std::string* error) {
    size_t unreadable = 0;
    LineSink sink;
    sink.line = [&](size_t, std::string_view line) {
        if (line.empty()) return;
        // Most lines belong to tests outside the report: find the test before parsing.
        const size_t key = line.find("\"committed\": \"");
        if (key == std::string_view::npos) {
            ++unreadable;
            return;
        }
        const size_t start = key + 14;
        const std::string_view committed = line.substr(start, line.find('"', start) - start);
        if (tests.find(committed) == tests.end()) return;
        const std::optional<JsonFields> fields = ParseJsonLine(line);
        if (!fields || FieldText(*fields, "event") != "sample") {
            unreadable += !fields;
            return;
        }
        const auto at = ParseUtcMilliseconds(FieldText(*fields, "at"));
        const std::string test = FieldText(*fields, "committed");
        if (!at || tests.find(test) == tests.end()) {
            ++unreadable;
            return;
        }
        (*samples)[test].push_back({*at, Count(*fields, "offered"), Count(*fields, "on_air"),
                                    Fraction(*fields, "duty_cycle")});
    };
    sink.overlong = [&](size_t) { ++unreadable; };
    bool partial = false;
    if (!ReadBoundedLines(file, {kMaxTestJournalBytes, 64 * 1024, true}, sink, error, &partial)) {
        return false;
    }
    if (partial) {
        warnings << who << ": " << file.string() << " is larger than "
                 << kMaxTestJournalBytes / kMiB << " MiB; only its newest "
                 << kMaxTestJournalBytes / kMiB << " MiB were read\n";
    }
    if (unreadable > 0) {
        warnings << who << ": " << unreadable << (unreadable == 1 ? " line of " : " lines of ")
                 << file.string() << (unreadable == 1 ? " is" : " are") << " no sample; skipped\n";
    }
    return true;
}

}  // namespace ktp::diag
