/*
 * Turns one recorded test's JSON fields into display text for the reading verbs. A fixed list of
 * column descriptors pairs each heading with a function that formats one cell from the fields.
 * TableHeadings and TableRow both walk that list with the same narrow/wide filter, so headings and
 * cells always line up. Small formatters for the clock, digit grouping, percent, UTF-8 width and
 * cutting, and instants are shared with the report's front part. Empty fields mostly show as "-",
 * and text that cannot be parsed is shown as stored rather than dropped.
 */
#include "record_view.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <utility>

#include "base/utc_time.h"
#include "record/record_reader.h"
#include "record/schema.h"
#include "shown_text.h"

namespace ktp::diag {
namespace {

using namespace std::chrono;

// Parses the whole text as a double with std::from_chars, so empty text, a leading space or '+',
// or any trailing character gives nullopt: "12.5" gives 12.5, "12.5 s" gives nothing.
std::optional<double> NumberOf(const std::string& text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "2024-06-01 10:00:02" from the stored "2024-06-01T10:00:02.123Z".
std::string ShortTime(const std::string& stored) {
    // Text shorter than the 19 characters through whole seconds is returned as stored, empty
    // included; otherwise the separator at index 10 becomes a space and the fraction and zone are
    // cut off.
    if (stored.size() < 19) return stored;
    std::string shown = stored.substr(0, 19);
    shown[10] = ' ';
    return shown;
}

// Hours are neither wrapped at 24 nor padded; minutes and seconds take two digits: 3725 gives
// "1:02:05" and 90061 gives "25:01:01". Both callers pass only non-negative counts.
std::string Clock(long long totalSeconds) {
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", totalSeconds / 3600,
                  totalSeconds / 60 % 60, totalSeconds % 60);
    return text;
}

std::string OrDash(const std::string& text) {
    return text.empty() ? "-" : text;
}

// "Tx 36", "Freq 6".
std::string TestOnChannel(const JsonFields& f) {
    const std::string channel = FieldText(f, record_field::kChannel);
    return FieldText(f, record_field::kMode) + (channel.empty() ? "" : " " + channel);
}

std::string TimeoutText(const JsonFields& f) {
    std::string timeout = FieldText(f, record_field::kTimeout);
    if (FieldText(f, record_field::kTimeoutFired) == "true") timeout += " (fired)";
    return OrDash(timeout);
}

// log's duty column: as the report has it, shorter.
std::string ShortDuty(const JsonFields& f) {
    // Carrier is checked first, so a carrier test shows "carrier" whatever duty fields it has.
    // Percent gives "-" only for an empty field. A stored "0.5" with correction "3.01" and a
    // verdict other than continuous shows "50.00% +3.01 dB".
    if (FieldText(f, record_field::kCarrier) == "true") return "carrier";
    const std::string duty = Percent(FieldText(f, record_field::kDutyCycle));
    if (duty == "-") return duty;
    const std::string verdict = FieldText(f, record_field::kDutyVerdict);
    if (verdict == "continuous") return duty + " cont.";
    const std::string correction = FieldText(f, record_field::kDutyCorrectionDb);
    if (!correction.empty()) return duty + " +" + correction + " dB";
    return duty;
}

// Captureless lambdas convert to the plain function pointer in cell; a column with narrow false
// appears only in the wide table.
struct Column {
    const char* heading;
    std::string (*cell)(const JsonFields&);
    bool narrow;  // in the table that fits 100 characters
};

// Built once, on first call, as a function-local static. Its order is the left-to-right order of
// both headings and rows, so a column added here appears in both.
const std::vector<Column>& Columns() {
    static const std::vector<Column> columns = {
        {"committed (UTC)",
         [](const JsonFields& f) { return ShortTime(FieldText(f, record_field::kCommitted)); },
         true},
        {"test", &TestOnChannel, true},
        {"MHz",
         [](const JsonFields& f) { return OrDash(FieldText(f, record_field::kFrequencyMhz)); },
         true},
        {"rate", [](const JsonFields& f) { return OrDash(FieldText(f, record_field::kRate)); },
         true},
        {"power", &PowerWithUnit, false},
        {"time-out", &TimeoutText, false},
        {"card", [](const JsonFields& f) { return OrDash(FieldText(f, record_field::kCardType)); },
         false},
        {"kind", [](const JsonFields& f) { return OrDash(FieldText(f, record_field::kCardKind)); },
         false},
        {"MAC", [](const JsonFields& f) { return OrDash(FieldText(f, record_field::kCardMac)); },
         false},
        {"driver",
         [](const JsonFields& f) { return OrDash(FieldText(f, record_field::kCardDriverVersion)); },
         false},
        {"adapter",
         [](const JsonFields& f) { return OrDash(FieldText(f, record_field::kCardAdapter)); },
         false},
        {"domain",
         [](const JsonFields& f) { return OrDash(FieldText(f, record_field::kCardRegDomain)); },
         false},
        {"end", [](const JsonFields& f) { return OrDash(FieldText(f, record_field::kEnd)); }, true},
        {"duration", &CommitToEnd, false},
        {"in test",
         [](const JsonFields& f) {
             return SecondsAsClock(FieldText(f, record_field::kInTestModeS));
         },
         true},
        {"timing", [](const JsonFields& f) { return OrDash(FieldText(f, record_field::kTiming)); },
         false},
        {"sending",
         [](const JsonFields& f) {
             return SecondsAsClock(FieldText(f, record_field::kTransmittingS));
         },
         false},
        {"datagrams",
         [](const JsonFields& f) { return Grouped(FieldText(f, record_field::kDatagrams)); }, true},
        {"after test",
         [](const JsonFields& f) {
             return Grouped(FieldText(f, record_field::kDatagramsAfterTest));
         },
         false},
        {"air frames",
         [](const JsonFields& f) { return Grouped(FieldText(f, record_field::kAirFrames)); },
         false},
        {"drops",
         [](const JsonFields& f) { return Grouped(FieldText(f, record_field::kAirDrops)); }, false},
        {"received",
         [](const JsonFields& f) { return Grouped(FieldText(f, record_field::kRxFrames)); }, false},
        {"duty (KDB)", &ShortDuty, true},
        {"cause", [](const JsonFields& f) { return OrDash(FieldText(f, record_field::kEndCause)); },
         false},
        {"generator",
         [](const JsonFields& f) { return OrDash(FieldText(f, record_field::kGeneratorFailure)); },
         false},
        {"message", [](const JsonFields& f) { return FieldText(f, record_field::kMessage); },
         false},
    };
    return columns;
}

}  // namespace

// Uses the same filter as TableRow, so the nth heading names the nth cell in either width.
std::vector<std::string> TableHeadings(bool wide) {
    std::vector<std::string> headings;
    for (const Column& column : Columns()) {
        if (wide || column.narrow) headings.emplace_back(column.heading);
    }
    return headings;
}

std::vector<std::string> TableRow(const JsonFields& f, bool wide) {
    std::vector<std::string> row;
    for (const Column& column : Columns()) {
        if (wide || column.narrow) row.push_back(ShownText(column.cell(f)));
    }
    return row;
}

// Fields new to the record go after the last entry; inserting one earlier would shift every later
// column of an existing sheet.
const std::vector<std::string_view>& CsvColumns() {
    using namespace record_field;
    static const std::vector<std::string_view> columns = {
        kCommitted, kEnded, kCardType, kCardDriverVersion, kCardAdapter, kCardRegDomain, kMode,
        kChannel, kRate, kRateCode, kPower, kTimeout, kTime, kEnd, kMessage, kDatagrams,
        kSendErrors,
        // Since the record tells the time in test mode and the air.
        kFrequencyMhz, kTestModeEntered, kTestModeLeft, kInTestModeS, kTimeoutFired, kAirFrames,
        kDutyCycle, kKtpVersion, kKtpBuild, kDeviceRoot,
        // Since the card tells its own instants, the air it sent and the verdict.
        kCardMac, kCardKind, kTiming, kEndCause, kDatagramsAfterTest, kFloodStarted, kFloodStopped,
        kTransmittingS, kStartupS, kAirDrops, kDutyVerdict, kDutyCorrectionDb, kCarrier, kRxFrames,
        kNoFramesInTest, kGeneratorFailure};
    return columns;
}

size_t ShownWidth(std::string_view text) {
    size_t width = 0;
    // Counts every byte that is not a UTF-8 continuation byte (bit pattern 10xxxxxx), so a
    // two-byte "é" counts as one.
    for (const char c : text) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return width;
}

std::string CutToWidth(std::string_view text, size_t width) {
    // Text that fits is returned whole. Otherwise width minus one code points are kept and an
    // ellipsis is added, giving exactly width code points: "abcdef" at width 3 stops at the third
    // start byte and gives "ab…". Continuation bytes stay with their start byte, so no character
    // is split.
    if (ShownWidth(text) <= width) return std::string(text);
    if (width == 0) return {};
    std::string cut;
    size_t shown = 0;
    for (const char c : text) {
        const bool starts = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (starts && ++shown == width) break;
        cut += c;
    }
    return cut + "\xE2\x80\xA6";  // …
}

std::string CommitToEnd(const JsonFields& fields) {
    // An empty or unparsable instant, or an end before the commit, gives "-". duration_cast
    // truncates to whole seconds, so 62.877 s between the instants shows "0:01:02".
    const auto committed = ParseUtcMilliseconds(FieldText(fields, record_field::kCommitted));
    const auto ended = ParseUtcMilliseconds(FieldText(fields, record_field::kEnded));
    if (!committed || !ended || *ended < *committed) return "-";
    return Clock(duration_cast<seconds>(*ended - *committed).count());
}

std::string SecondsAsClock(const std::string& seconds) {
    const std::optional<double> value = NumberOf(seconds);
    // The range test is negated so that NaN fails it too, and the upper bound keeps value*10
    // within long long. Failing text is shown as stored, or as "-" when empty.
    if (!value || !(*value >= 0 && *value < 1e12)) return seconds.empty() ? "-" : seconds;
    // Rounded to tenths before splitting: 59.96 becomes 600 tenths and shows "0:01:00.0", and
    // 3593.04 becomes 35930 and shows "0:59:53.0".
    const auto tenths = static_cast<long long>(*value * 10 + 0.5);
    return Clock(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string Grouped(const std::string& number) {
    // Only plain digit strings are grouped; a sign or decimal point leaves the text unchanged. A
    // comma goes before each position whose remaining length is a multiple of three: "1234567"
    // gives "1,234,567".
    if (number.empty()) return "-";
    const bool digits = number.find_first_not_of("0123456789") == std::string::npos;
    if (!digits) return number;
    std::string grouped;
    for (size_t k = 0; k < number.size(); ++k) {
        if (k > 0 && (number.size() - k) % 3 == 0) grouped += ',';
        grouped += number[k];
    }
    return grouped;
}

std::string Percent(const std::string& fraction) {
    // The stored value is a fraction, so "0.985" shows "98.50%". Unparsable text is shown as
    // stored, and empty text as "-".
    const std::optional<double> value = NumberOf(fraction);
    if (!value) return fraction.empty() ? "-" : fraction;
    char text[32];
    std::snprintf(text, sizeof text, "%.2f%%", *value * 100);
    return text;
}

std::string EndInWords(const JsonFields& f) {
    // A stored end cause wins over the end code. Otherwise the code is matched by linear search;
    // an unknown code is shown as stored and an empty one as "-".
    const std::string cause = FieldText(f, record_field::kEndCause);
    if (!cause.empty()) return cause;
    static const std::pair<std::string_view, std::string_view> kWords[] = {
        {test_end::kExit, "Exit pressed"},
        {test_end::kCancel, "cancelled at a message box"},
        {test_end::kOff, "test mode turned off"},
        {test_end::kNextCommit, "the next commit replaced it"},
        {test_end::kRefused, "refused before it started"},
        {test_end::kFailed, "the test could not start"},
        {test_end::kKilled, "the run ended before the test did"},
        {test_end::kTimeout, "the time-out ran out"},
        {test_end::kCardEnded, "the card left its test mode"},
        {test_end::kLeftRunning, "left running when KTP closed"},
        {test_end::kNoAnswer, "the card stayed silent"},
        {test_end::kBeforeSeen, "ran and ended before KTP saw it"},
    };
    const std::string end = FieldText(f, record_field::kEnd);
    for (const auto& [code, words] : kWords) {
        if (end == code) return std::string(words);
    }
    return OrDash(end);
}

std::string PowerWithUnit(const JsonFields& f) {
    const std::string power = FieldText(f, record_field::kPower);
    return power.empty() ? "-" : power + " (driver units)";
}

std::string InstantText(const std::string& stored) {
    // Needs the 23 characters through milliseconds: "2024-06-01T10:00:02.123Z" gives "2024-06-01
    // 10:00:02.123", dropping the zone letter. Shorter text is returned as stored, or as "-" when
    // empty.
    if (stored.size() < 23) return OrDash(stored);
    std::string shown = stored.substr(0, 23);
    shown[10] = ' ';
    return shown;
}

}  // namespace ktp::diag
