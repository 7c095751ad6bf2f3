/*
 * Reads the test journal back in two passes so that it is never held whole. FindTestSamples scans
 * the journal's newest bounded part once, finds each line's committed text by a plain text search
 * before any parse, and keeps for each requested test the byte range and time span of its samples.
 * ReadTestSamples then rereads only one test's byte range and hands each of its samples to the
 * callback in file order. Both passes go through ParseSample, which keeps only sample events of
 * the named test that carry a readable "at" instant.
 */
#include "record/journal_reader.h"

#include <charconv>

#include "base/json_line.h"
#include "base/json_object.h"
#include "record/bounded_lines.h"
#include "record/schema.h"

namespace ktp {
namespace {

// Lines longer than this are not parsed; FindTestSamples counts each one as unreadable through
// sink.overlong.
constexpr size_t kMaxSampleLineBytes = 64 * 1024;

// A count of one second; more than 2^32 - 1 is none a second can hold.
std::optional<uint32_t> Count(const JsonValue& value) {
    // Values above 2^32 - 1 make from_chars fail with out of range, a minus sign is refused for an
    // unsigned type, and the end check rejects text parsed only in part, so "12.5" and "1e3" give
    // nothing.
    uint32_t count = 0;
    const std::string& text = value.text;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (value.kind != JsonValue::Kind::kNumber || ec != std::errc() ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    return count;
}

std::optional<float> Fraction(const JsonValue& value) {
    // The negated range test also rejects NaN; "0.25" gives 0.25, while "1.5" and "-0.1" give
    // nothing.
    double fraction = 0;
    const std::string& text = value.text;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), fraction);
    if (value.kind != JsonValue::Kind::kNumber || ec != std::errc() ||
        end != text.data() + text.size() || !(fraction >= 0 && fraction <= 1)) {
        return std::nullopt;
    }
    return static_cast<float>(fraction);
}

// The committed text a line names, found before parsing: most lines belong to other tests.
std::optional<std::string_view> CommittedOf(std::string_view line) {
    // Built once; it matches only a key followed by a colon, one space and a quoted value, so a
    // line spaced otherwise has no committed text and is counted unreadable.
    static const std::string opening = JsonQuote(journal_field::kCommitted) + ": \"";
    const size_t key = line.find(opening);
    if (key == std::string_view::npos) return std::nullopt;
    const size_t start = key + opening.size();
    // The value is the text up to the next quote, compared as it stands with the requested tests.
    const size_t end = line.find('"', start);
    if (end == std::string_view::npos) return std::nullopt;
    return line.substr(start, end - start);
}

// The sample a line holds, if it is one of the test committed at `test`. Nothing for a line
// of another test; *unreadable set for a line that is none.
std::optional<SecondSample> ParseSample(std::string_view line, std::string_view test,
                                        bool* unreadable) {
    using namespace journal_field;
    *unreadable = false;
    bool isSample = false;
    bool ours = false;
    std::optional<UtcMilliseconds> at;
    SecondSample sample;
    // Each field assigns its slot, so a name seen twice keeps its last value; an "at" that is not
    // text leaves the instant unknown, and fields not named here are ignored.
    const bool parsed = ForEachFlatField(line, [&](std::string_view name, const JsonValue& value) {
        if (name == kEvent) {
            isSample = value.kind == JsonValue::Kind::kText && value.text == kSampleEvent;
        } else if (name == kCommitted) {
            ours = value.kind == JsonValue::Kind::kText && value.text == test;
        } else if (name == kAt && value.kind == JsonValue::Kind::kText) {
            at = ParseUtcMilliseconds(value.text);
        } else if (name == kOffered) {
            sample.offered = Count(value);
        } else if (name == kSent) {
            sample.sent = Count(value);
        } else if (name == kDutyCycle) {
            sample.dutyCycle = Fraction(value);
        } else if (name == kInTest && value.kind == JsonValue::Kind::kBool) {
            sample.inTest = value.text == "true";
        }
    });
    if (!parsed || !isSample || !at || !ours) {
        *unreadable = !parsed || (isSample && !at);
        return std::nullopt;
    }
    sample.at = *at;
    return sample;
}

}  // namespace

bool FindTestSamples(const std::filesystem::path& file,
                     const std::set<std::string, std::less<>>& tests, std::string_view who,
                     std::ostream& warnings, SampleSpans* spans, std::string* error) {
    size_t unreadable = 0;
    LineSink sink;
    sink.line = [&](size_t, std::string_view line, uint64_t offset) {
        if (line.empty()) return;
        const std::optional<std::string_view> committed = CommittedOf(line);
        if (!committed) {
            ++unreadable;
            return;
        }
        // The transparent comparator lets the view be looked up without a copy; the set's own
        // string then serves as the map key and the test name.
        const auto test = tests.find(*committed);
        if (test == tests.end()) return;
        bool bad = false;
        const std::optional<SecondSample> sample = ParseSample(line, *test, &bad);
        unreadable += bad;
        if (!sample) return;
        // The first sample of a test opens its span at this line and sets both bounds to its
        // instant.
        const auto [found, added] = spans->try_emplace(*test);
        SampleSpan& span = found->second;
        if (added) {
            span.from = offset;
            span.first = span.last = sample->at;
        }
        // The end moves past each later sample and its newline, so the range also covers other
        // tests' lines lying between, which ReadTestSamples filters out again.
        span.to = offset + line.size() + 1;
        // First and last are the earliest and latest instants, whatever their order in the file.
        span.first = std::min(span.first, sample->at);
        span.last = std::max(span.last, sample->at);
        // A sample without the in-test flag counts as out of test; the first in-test instant is
        // set once, the last at each in-test sample in file order.
        if (sample->inTest.value_or(false)) {
            if (!span.firstInTest) span.firstInTest = sample->at;
            span.lastInTest = sample->at;
        }
    };
    sink.overlong = [&](size_t) { ++unreadable; };
    bool partial = false;
    if (!ReadBoundedLines(file, {kMaxTestJournalBytes, kMaxSampleLineBytes, true}, sink, error,
                          &partial)) {
        return false;
    }
    // Only the newest part was read, so spans of older tests may be missing or start late.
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

bool ReadTestSamples(const std::filesystem::path& file, const SampleSpan& span,
                     std::string_view committed,
                     const std::function<void(const SecondSample&)>& sample, std::string* error) {
    LineSink sink;
    sink.line = [&](size_t, std::string_view line, uint64_t) {
        // A line without committed text compares unequal and is skipped, as are other tests' lines
        // inside the span.
        if (CommittedOf(line) != committed) return;
        bool bad = false;
        // An unreadable line is passed over here without a warning; FindTestSamples already
        // counted it.
        if (const std::optional<SecondSample> read = ParseSample(line, committed, &bad)) {
            sample(*read);
        }
    };
    return ReadLineRange(file, span.from, span.to, kMaxSampleLineBytes, sink, error);
}

}  // namespace ktp
