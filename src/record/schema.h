#pragma once
// The names the test record and the test journal are written and read with, spelled once for
// the utility that writes them and the tools that read them back. A field of the card's object
// in the record is named by its path ("card.type"), as the reader knows it; the writer takes
// its key inside the object with KeyInObject().
#include <cstddef>
#include <string_view>

namespace ktp {

// The key of a field inside its object: "type" for "card.type".
constexpr std::string_view KeyInObject(std::string_view path) {
    const size_t dot = path.rfind('.');
    return dot == std::string_view::npos ? path : path.substr(dot + 1);
}

// A line of the test record: one test, its commit part and its end part.
namespace record_field {
// The commit part.
inline constexpr std::string_view kCommitted = "committed";
inline constexpr std::string_view kCard = "card";  // the object of the fields below
inline constexpr std::string_view kCardType = "card.type";
inline constexpr std::string_view kCardDriverVersion = "card.driver_version";
inline constexpr std::string_view kCardAdapter = "card.adapter";
inline constexpr std::string_view kCardRegDomain = "card.reg_domain";
inline constexpr std::string_view kCardMac = "card.mac";
inline constexpr std::string_view kCardKind = "card.kind";
inline constexpr std::string_view kMode = "mode";
inline constexpr std::string_view kChannel = "channel";
inline constexpr std::string_view kRate = "rate";
inline constexpr std::string_view kRateCode = "rate_code";
inline constexpr std::string_view kPower = "power";
inline constexpr std::string_view kTimeout = "timeout";
inline constexpr std::string_view kTime = "time";
inline constexpr std::string_view kFrequencyMhz = "frequency_mhz";
inline constexpr std::string_view kKtpVersion = "ktp_version";
inline constexpr std::string_view kKtpBuild = "ktp_build";
inline constexpr std::string_view kDeviceRoot = "device_root";
// The end part.
inline constexpr std::string_view kEnded = "ended";
inline constexpr std::string_view kEnd = "end";
inline constexpr std::string_view kMessage = "message";
inline constexpr std::string_view kEndCause = "end_cause";
inline constexpr std::string_view kTestModeEntered = "test_mode_entered";
inline constexpr std::string_view kTestModeLeft = "test_mode_left";
inline constexpr std::string_view kInTestModeS = "in_test_mode_s";
inline constexpr std::string_view kTimeoutFired = "timeout_fired";
inline constexpr std::string_view kTiming = "timing";
inline constexpr std::string_view kDatagrams = "datagrams";
inline constexpr std::string_view kDatagramsAfterTest = "datagrams_after_test";
inline constexpr std::string_view kSendErrors = "send_errors";
inline constexpr std::string_view kFloodStarted = "flood_started";
inline constexpr std::string_view kFloodStopped = "flood_stopped";
inline constexpr std::string_view kGeneratorFailure = "generator_failure";
inline constexpr std::string_view kAirFrames = "air_frames";
inline constexpr std::string_view kAirDrops = "air_drops";
inline constexpr std::string_view kRxFrames = "rx_frames";
inline constexpr std::string_view kTransmittingS = "transmitting_s";
inline constexpr std::string_view kStartupS = "startup_s";
inline constexpr std::string_view kDutyCycle = "duty_cycle";
inline constexpr std::string_view kDutyVerdict = "duty_verdict";
inline constexpr std::string_view kDutyCorrectionDb = "duty_correction_db";
inline constexpr std::string_view kCarrier = "carrier";
inline constexpr std::string_view kNoFramesInTest = "no_frames_in_test";
}  // namespace record_field

// What plays the card (the record's card.kind).
namespace card_kind {
inline constexpr std::string_view kSimulated = "simulated";  // the card service, simulated air
inline constexpr std::string_view kRadio = "radio";          // the card service, a real radio
inline constexpr std::string_view kUnknown = "unknown";      // no card service: a handheld
}  // namespace card_kind

// Whose clock the record's test-mode instants are (its timing).
namespace test_timing {
inline constexpr std::string_view kCard = "card";  // the card's own
inline constexpr std::string_view kSeen = "seen";  // KTP's polls: when it first saw them
}  // namespace test_timing

// How a test ended (the record's end).
namespace test_end {
inline constexpr std::string_view kExit = "exit";                 // "Exit" took the radio out
inline constexpr std::string_view kCancel = "cancel";             // cancelled before it ran
inline constexpr std::string_view kLeftRunning = "left-running";  // cancelled while it ran
inline constexpr std::string_view kOff = "off";                   // a commit of Test "Off"
inline constexpr std::string_view kNextCommit = "next-commit";    // another test was committed
inline constexpr std::string_view kRefused = "refused";           // the commit's checks said no
inline constexpr std::string_view kFailed = "failed";             // the radio or the flood failed
inline constexpr std::string_view kKilled = "killed";             // the run died during the test
inline constexpr std::string_view kTimeout = "timeout";           // the card's Tx time-out
inline constexpr std::string_view kCardEnded = "card-ended";      // the card left test mode
inline constexpr std::string_view kNoAnswer = "no-answer";        // the card stayed silent
// A test-mode period of the card's that began and ended before KTP saw test mode.
inline constexpr std::string_view kBeforeSeen = "before-seen";
}  // namespace test_end

// A line of the test journal: one second of a running test, which it names by its record's
// committed time.
namespace journal_field {
inline constexpr std::string_view kEvent = "event";  // kSampleEvent
inline constexpr std::string_view kAt = "at";
inline constexpr std::string_view kCommitted = record_field::kCommitted;
inline constexpr std::string_view kMode = record_field::kMode;
inline constexpr std::string_view kChannel = record_field::kChannel;
inline constexpr std::string_view kInTest = "in_test";
inline constexpr std::string_view kOffered = "offered";
inline constexpr std::string_view kOfferedTotal = "offered_total";
inline constexpr std::string_view kSendErrorsTotal = "send_errors_total";
inline constexpr std::string_view kCarrier = record_field::kCarrier;
inline constexpr std::string_view kReceived = "received";
inline constexpr std::string_view kSent = "sent";
inline constexpr std::string_view kDrops = "drops";
inline constexpr std::string_view kDutyCycle = record_field::kDutyCycle;

inline constexpr std::string_view kSampleEvent = "sample";
}  // namespace journal_field

}  // namespace ktp
