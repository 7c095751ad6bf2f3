// A line of the test record with any bytes, as ktp-diag log and report read it, and any
// text after --since. Whatever the line holds, what is shown of it is valid UTF-8 that
// cannot drive a terminal, no CSV cell of text starts a formula, --json's line is still the
// same JSON, no time overflows, and a flat line read field by field (as the journal's lines
// are) gives what it gives read whole.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json_line.h"
#include "base/json_object.h"
#include "fuzz_support.h"
#include "shown_text.h"
#include "since_option.h"

namespace {

using ktp::fuzz::Fault;

// Valid UTF-8 with no C0 control or DEL in it.
void CheckHarmless(std::string_view text, const char* what) {
    for (size_t at = 0; at < text.size();) {
        const size_t length = ktp::Utf8SequenceLength(text, at);
        if (length == 0) Fault(std::string(what) + ": not UTF-8");
        const auto c = static_cast<unsigned char>(text[at]);
        if (c < 0x20 || c == 0x7F) Fault(std::string(what) + ": a control character");
        if (c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
            Fault(std::string(what) + ": a C1 control");
        }
        at += length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ktp;
    using namespace ktp::diag;
    const std::string_view line(reinterpret_cast<const char*>(data), size);

    std::string why;
    const auto now = std::chrono::floor<std::chrono::milliseconds>(
        std::chrono::system_clock::time_point{} + std::chrono::hours(480000));
    if (const auto since = ParseSince(line, now, &why)) {
        (void)ktp::FormatUtc(*since);
    } else if (why.empty()) {
        Fault("--since refused without a reason");
    }

    CheckHarmless(ShownText(line), "shown text");
    const std::optional<JsonFields> fields = ParseJsonLine(line);
    JsonFields flat;
    if (ForEachFlatField(line, [&](std::string_view name, const JsonValue& value) {
            flat[std::string(name)] = value;
        })) {
        const auto same = [](const auto& a, const auto& b) {
            return a.first == b.first && a.second.kind == b.second.kind &&
                   a.second.text == b.second.text;
        };
        if (!fields ||
            !std::equal(flat.begin(), flat.end(), fields->begin(), fields->end(), same)) {
            Fault("a flat line read field by field differs from the line read whole");
        }
    }
    if (!fields) return 0;
    for (const auto& [name, value] : *fields) {
        CheckHarmless(ShownText(value.text), "a field shown");
        const std::string cell = CsvCell(value);
        CheckHarmless(cell, "a CSV cell");
        const char first = cell.empty()                        ? '\0'
                           : cell[0] == '"' && cell.size() > 1 ? cell[1]
                                                               : cell[0];
        if (value.kind == JsonValue::Kind::kText &&
            std::string_view("=+-@").find(first) != std::string_view::npos && first != '\0') {
            Fault("a CSV cell of text starts a formula");
        }
    }
    const std::string shown = JsonLineShown(line);
    for (size_t at = 0; at < shown.size();) {
        const size_t length = ktp::Utf8SequenceLength(shown, at);
        if (length == 0) Fault("--json line: not UTF-8");
        if (static_cast<unsigned char>(shown[at]) == 0x1B) Fault("--json line: ESC");
        at += length;
    }
    // Shown again it is still a record; field for field the same one when the line was
    // UTF-8 (else names that differed only in bytes that were not may have become one).
    const std::optional<JsonFields> again = ParseJsonLine(shown);
    if (!again) Fault("--json line is no longer JSON");
    bool utf8 = true;
    for (size_t at = 0; at < line.size() && utf8;
         at += std::max<size_t>(1, ktp::Utf8SequenceLength(line, at))) {
        utf8 = ktp::Utf8SequenceLength(line, at) > 0;
    }
    if (utf8 && again->size() != fields->size()) Fault("--json line is another record");
    return 0;
}
