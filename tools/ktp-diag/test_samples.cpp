/*
 * Collects the per-second samples of chosen tests from the journal, reading it within a byte bound
 * that keeps only its newest part. Each line is first screened by a plain text search for its
 * "committed" value, so lines of other tests are dropped without parsing. The remaining lines are
 * parsed field by field, and each sample is added under its test's committed text. Malformed lines
 * are only counted, and one warning at the end names the count.
 */
#include "test_samples.h"

#include <charconv>

#include "base/json_line.h"
#include "bounded_lines.h"
#include "test_record_reader.h"

namespace ktp::diag {
namespace {

// A count of one second; more than 2^32 - 1 is none a second can hold.
std::optional<uint32_t> Count(const JsonValue& value) {
    uint32_t count = 0;
    const std::string& text = value.text;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
    // An unsigned from_chars takes no minus sign, so "-1" is no count, and a number above 2^32 - 1
    // fails as out of range. A value that is not a JSON number also gives nothing.
    if (value.kind != JsonValue::Kind::kNumber || ec != std::errc() ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    return count;
}

std::optional<float> Fraction(const JsonValue& value) {
    double fraction = 0;
    const std::string& text = value.text;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), fraction);
    if (value.kind != JsonValue::Kind::kNumber || ec != std::errc() ||
        end != text.data() + text.size() || !(fraction >= 0 && fraction <= 1)) {
        return std::nullopt;
    }
    return static_cast<float>(fraction);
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
        // 14 is the length of `"committed": "`, so start is the first character of the value.
        const size_t start = key + 14;
        // With no closing quote, npos - start runs past the line and substr takes the rest of it.
        // The set's std::less<> lets a string_view look it up.
        const std::string_view committed = line.substr(start, line.find('"', start) - start);
        if (tests.find(committed) == tests.end()) return;
        bool isSample = false;
        std::string test;
        std::optional<UtcMilliseconds> at;
        SecondSample sample;
        const bool parsed =
            ForEachFlatField(line, [&](std::string_view name, const JsonValue& value) {
                if (name == "event") {
                    isSample = value.kind == JsonValue::Kind::kText && value.text == "sample";
                } else if (name == "committed" && value.kind == JsonValue::Kind::kText) {
                    test = value.text;
                } else if (name == "at" && value.kind == JsonValue::Kind::kText) {
                    at = ParseUtcMilliseconds(value.text);
                } else if (name == "offered") {
                    sample.offered = Count(value);
                } else if (name == "on_air") {
                    sample.onAir = Count(value);
                } else if (name == "duty_cycle") {
                    sample.dutyCycle = Fraction(value);
                }
            });
        // The test is checked again on the parsed value, since the screen only matched raw text. A
        // line of another event or another test is dropped without being counted.
        if (!parsed || !isSample || !at || tests.find(test) == tests.end()) {
            // Only a line that did not parse, or a sample with no readable "at", counts as
            // unreadable.
            unreadable += !parsed || (isSample && !at);
            return;
        }
        sample.at = *at;
        (*samples)[test].push_back(sample);
    };
    sink.overlong = [&](size_t) { ++unreadable; };
    bool partial = false;
    if (!ReadBoundedLines(file, {kMaxTestJournalBytes, 64 * 1024, true}, sink, error, &partial)) {
        return false;
    }
    if (partial) {
        // With the 2048 MiB bound this reads "larger than 2048 MiB; only its newest 2048 MiB were
        // read".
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
