#include "record/record.h"

#include <cstdio>

#include "base/json_object.h"
#include "card/duty_cycle.h"

namespace ktp {

std::string Decimals(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string CommitFields(const TestRecord& record) {
    char version[16];
    std::snprintf(version, sizeof version, "0x%08X", record.driverVersion);
    JsonObject card;
    card.Number("type", record.cardType).Text("driver_version", version);
    if (record.adapter.empty()) {
        card.Raw("adapter", "null");
    } else {
        card.Text("adapter", record.adapter);
    }
    card.Text("reg_domain", record.regDomain);
    if (!record.mac.empty()) card.Text("mac", record.mac);
    card.Text("kind", record.cardKind);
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
    if (!ending.endCause.empty()) fields.Text("end_cause", ending.endCause);
    if (!ending.runKnown) return fields.str();
    const auto time = [&](std::string_view key, const std::optional<WallTime>& at) {
        if (at) {
            fields.Text(key, FormatUtc(*at));
        } else {
            fields.Raw(key, "null");
        }
    };
    time("test_mode_entered", ending.testModeEntered);
    time("test_mode_left", ending.testModeLeft);
    fields.Raw("in_test_mode_s", Decimals(static_cast<double>(ending.inTestModeMs) / 1000.0, 3));
    fields.Bool("timeout_fired", ending.timeoutFired);
    fields.Text("timing", ending.timing);
    const auto count = [&](std::string_view key, const std::optional<uint64_t>& value) {
        if (value) fields.Number(key, static_cast<int64_t>(*value));
    };
    count("datagrams", ending.datagrams);
    count("datagrams_after_test", ending.datagramsAfterTest);
    count("send_errors", ending.sendErrors);
    if (ending.floodStarted) time("flood_started", ending.floodStarted);
    if (ending.floodStopped) time("flood_stopped", ending.floodStopped);
    if (!ending.generatorFailure.empty()) fields.Text("generator_failure", ending.generatorFailure);
    count("air_frames", ending.airFrames);
    count("air_drops", ending.airDrops);
    count("rx_frames", ending.rxFrames);
    if (ending.transmittingS) fields.Raw("transmitting_s", Decimals(*ending.transmittingS, 3));
    if (ending.startupS) fields.Raw("startup_s", Decimals(*ending.startupS, 3));
    if (ending.dutyCycle) {
        fields.Raw("duty_cycle", Decimals(*ending.dutyCycle, 4))
            .Text("duty_verdict", DutyVerdict(*ending.dutyCycle))
            .Raw("duty_correction_db", Decimals(DutyCorrectionDb(*ending.dutyCycle), 2));
    }
    if (ending.carrier) fields.Bool("carrier", true);
    if (ending.noFramesInTest) fields.Bool("no_frames_in_test", true);
    return fields.str();
}

std::string JoinFields(const std::string& commitFields, const std::string& endFields) {
    const auto object = [](const std::string& text) {
        return text.size() >= 2 && text.front() == '{' && text.back() == '}';
    };
    if (!object(commitFields) || !object(endFields)) return {};
    const std::string first = commitFields.substr(1, commitFields.size() - 2);
    const std::string second = endFields.substr(1, endFields.size() - 2);
    if (first.empty() || second.empty()) return "{" + first + second + "}";
    return "{" + first + ", " + second + "}";
}

}  // namespace ktp
