/*
 * Builds the two JSON objects that together make one line of the test record, then splices them
 * into that line. CommitFields writes the committed settings, with the card's details in a nested
 * object. EndFields writes how the test ended, and adds the run's timings and counts only when the
 * run is known. JoinFields strips the outer braces of both objects and joins their fields into
 * one.
 */
#include "app/test_record.h"

#include <cstdio>

#include "base/json_object.h"

namespace ktp {

// Fixed-point text with exactly `decimals` digits, e.g. 12.345 with 1 gives "12.3". Callers pass
// it to Raw so that it lands in the JSON as a number, not a string.
std::string Decimals(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string CommitFields(const TestRecord& record) {
    char version[16];
    // Eight uppercase hex digits, e.g. 0x1A2B gives "0x00001A2B". The result is 10 characters plus
    // the terminator, so it fits the 16-byte buffer.
    std::snprintf(version, sizeof version, "0x%08X", record.driverVersion);
    JsonObject card;
    card.Number("type", record.cardType).Text("driver_version", version);
    // No adapter is filed as JSON null rather than as an empty string.
    if (record.adapter.empty()) {
        card.Raw("adapter", "null");
    } else {
        card.Text("adapter", record.adapter);
    }
    card.Text("reg_domain", record.regDomain);
    return JsonObject()
        .Text("committed", FormatUtc(record.committed))
        .Object("card", card)
        .Text("mode", record.mode)
        .Number("channel", record.channel)
        .Text("rate", record.rate)
        .Number("rate_code", record.rateCode)
        .Number("power", record.power)
        .Text("timeout", record.timeout)
        .Number("time", record.time)
        .Number("frequency_mhz", record.frequencyMhz)
        .Text("ktp_version", record.ktpVersion)
        .Text("ktp_build", record.ktpBuild)
        .Text("device_root", record.deviceRoot)
        .str();
}

std::string EndFields(const TestEnding& ending) {
    JsonObject fields;
    if (ending.ended) {
        fields.Text("ended", FormatUtc(*ending.ended));
    } else {
        fields.Raw("ended", "null");
    }
    fields.Text("end", ending.end);
    if (!ending.message.empty()) fields.Text("message", ending.message);
    // With the run unknown, as for a test filed as killed at the next start, only ended, end and
    // message are written. The timings and counts are left out rather than filed as zeros.
    if (!ending.runKnown) return fields.str();
    // Writes a moment as UTC text under `key`, or null when it never happened.
    const auto time = [&](std::string_view key, const std::optional<WallTime>& at) {
        if (at) {
            fields.Text(key, FormatUtc(*at));
        } else {
            fields.Raw(key, "null");
        }
    };
    time("test_mode_entered", ending.testModeEntered);
    time("test_mode_left", ending.testModeLeft);
    // Milliseconds become seconds with one decimal, e.g. 12345 gives 12.3.
    fields.Raw("in_test_mode_s", Decimals(static_cast<double>(ending.inTestModeMs) / 1000.0, 1));
    fields.Bool("timeout_fired", ending.timeoutFired);
    if (ending.datagrams) fields.Number("datagrams", static_cast<int64_t>(*ending.datagrams));
    if (ending.sendErrors) fields.Number("send_errors", static_cast<int64_t>(*ending.sendErrors));
    if (ending.airFrames) fields.Number("air_frames", static_cast<int64_t>(*ending.airFrames));
    // Four decimals, e.g. 0.123456 gives 0.1235.
    if (ending.dutyCycle) fields.Raw("duty_cycle", Decimals(*ending.dutyCycle, 4));
    return fields.str();
}

// Example: {"a": 1} and {"b": 2} give {"a": 1, "b": 2}.
std::string JoinFields(const std::string& commitFields, const std::string& endFields) {
    const auto object = [](const std::string& text) {
        return text.size() >= 2 && text.front() == '{' && text.back() == '}';
    };
    // Only the outer braces are checked; the inner text is taken as it stands.
    if (!object(commitFields) || !object(endFields)) return {};
    const std::string first = commitFields.substr(1, commitFields.size() - 2);
    const std::string second = endFields.substr(1, endFields.size() - 2);
    // An empty object such as "{}" adds no fields, so no comma is written and the join stays valid
    // JSON.
    if (first.empty() || second.empty()) return "{" + first + second + "}";
    return "{" + first + ", " + second + "}";
}

}  // namespace ktp
