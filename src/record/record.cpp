/*
 * Builds the two JSON parts of a test's record line and splices them into one. CommitFields
 * renders what was committed, with the card's details nested in a "card" object; EndFields renders
 * how the test ended and writes the run's details only when runKnown. Where a value is unknown,
 * some fields are written as null and others are left out, field by field as each case below
 * chooses. JoinFields merges the members of the two objects into the single line the record keeps.
 */
#include "record/record.h"

#include <cstdio>

#include "base/json_object.h"
#include "card/duty_cycle.h"
#include "record/schema.h"

namespace ktp {

// Fixed-point with the given count of decimals, rounded as printf rounds: (1.5, 3) gives "1.500".
std::string Decimals(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string CommitFields(const TestRecord& record) {
    using namespace record_field;
    char version[16];
    // Always eight upper-case hex digits after "0x": 0x3020009 gives "0x03020009".
    std::snprintf(version, sizeof version, "0x%08X", record.driverVersion);
    JsonObject card;
    card.Number(KeyInObject(kCardType), record.cardType)
        .Text(KeyInObject(kCardDriverVersion), version);
    // An unlisted adapter is kept as null, while an empty MAC leaves its key out.
    if (record.adapter.empty()) {
        card.Raw(KeyInObject(kCardAdapter), "null");
    } else {
        card.Text(KeyInObject(kCardAdapter), record.adapter);
    }
    card.Text(KeyInObject(kCardRegDomain), record.regDomain);
    if (!record.mac.empty()) card.Text(KeyInObject(kCardMac), record.mac);
    card.Text(KeyInObject(kCardKind), record.cardKind);
    return JsonObject()
        .Text(kCommitted, FormatUtc(record.committed))
        .Object(kCard, card)
        .Text(kMode, record.mode)
        .Number(kChannel, record.channel)
        .Text(kRate, record.rate)
        .Number(kRateCode, record.rateCode)
        .Number(kPower, record.power)
        .Text(kTimeout, record.timeout)
        .Number(kTime, record.time)
        .Number(kFrequencyMhz, record.frequencyMhz)
        .Text(kKtpVersion, record.ktpVersion)
        .Text(kKtpBuild, record.ktpBuild)
        .Text(kDeviceRoot, record.deviceRoot)
        .str();
}

std::string EndFields(const TestEnding& ending) {
    using namespace record_field;
    JsonObject fields;
    if (ending.ended) {
        fields.Text(kEnded, FormatUtc(*ending.ended));
    } else {
        fields.Raw(kEnded, "null");
    }
    fields.Text(kEnd, ending.end);
    if (!ending.message.empty()) fields.Text(kMessage, ending.message);
    if (!ending.endCause.empty()) fields.Text(kEndCause, ending.endCause);
    // A test a killed run left stops here: only the ending, its message and its cause are written.
    if (!ending.runKnown) return fields.str();
    // Unknown test-mode instants are written as null; the flood instants below pass through this
    // only when present, so theirs are left out instead.
    const auto time = [&](std::string_view key, const std::optional<WallTime>& at) {
        if (at) {
            fields.Text(key, FormatUtc(*at));
        } else {
            fields.Raw(key, "null");
        }
    };
    time(kTestModeEntered, ending.testModeEntered);
    time(kTestModeLeft, ending.testModeLeft);
    // Milliseconds to seconds with three decimals: 12345 gives 12.345.
    fields.Raw(kInTestModeS, Decimals(static_cast<double>(ending.inTestModeMs) / 1000.0, 3));
    fields.Bool(kTimeoutFired, ending.timeoutFired);
    fields.Text(kTiming, ending.timing);
    // Counts are written only when known, as signed 64-bit numbers.
    const auto count = [&](std::string_view key, const std::optional<uint64_t>& value) {
        if (value) fields.Number(key, static_cast<int64_t>(*value));
    };
    count(kDatagrams, ending.datagrams);
    count(kDatagramsAfterTest, ending.datagramsAfterTest);
    count(kSendErrors, ending.sendErrors);
    if (ending.floodStarted) time(kFloodStarted, ending.floodStarted);
    if (ending.floodStopped) time(kFloodStopped, ending.floodStopped);
    if (!ending.generatorFailure.empty()) fields.Text(kGeneratorFailure, ending.generatorFailure);
    count(kAirFrames, ending.airFrames);
    count(kAirDrops, ending.airDrops);
    count(kRxFrames, ending.rxFrames);
    if (ending.transmittingS) fields.Raw(kTransmittingS, Decimals(*ending.transmittingS, 3));
    if (ending.startupS) fields.Raw(kStartupS, Decimals(*ending.startupS, 3));
    // The verdict and the decibel correction come from the unrounded duty cycle, not from its
    // four-decimal text.
    if (ending.dutyCycle) {
        fields.Raw(kDutyCycle, Decimals(*ending.dutyCycle, 4))
            .Text(kDutyVerdict, DutyVerdict(*ending.dutyCycle))
            .Raw(kDutyCorrectionDb, Decimals(DutyCorrectionDb(*ending.dutyCycle), 2));
    }
    // These flags are written only when true; a false one is left out.
    if (ending.carrier) fields.Bool(kCarrier, true);
    if (ending.noFramesInTest) fields.Bool(kNoFramesInTest, true);
    return fields.str();
}

// Strips the outer braces of each part and joins their members with a comma: {"a": 1} and {"b": 2}
// give {"a": 1, "b": 2}.
std::string JoinFields(const std::string& commitFields, const std::string& endFields) {
    const auto object = [](const std::string& text) {
        return text.size() >= 2 && text.front() == '{' && text.back() == '}';
    };
    if (!object(commitFields) || !object(endFields)) return {};
    const std::string first = commitFields.substr(1, commitFields.size() - 2);
    const std::string second = endFields.substr(1, endFields.size() - 2);
    // An empty part such as "{}" adds no members and no stray comma: "{}" with {"b": 2} gives
    // {"b": 2}.
    if (first.empty() || second.empty()) return "{" + first + second + "}";
    return "{" + first + ", " + second + "}";
}

}  // namespace ktp
