#pragma once
// The record of one test, as a laboratory files it: one JSON object a line in the device
// root's test record. Written in two parts: the commit part when the test is committed
// (kept open meanwhile, so that a run killed during the test still leaves its record) and
// the end part when it ends.
#include <cstdint>
#include <optional>
#include <string>

#include "base/utc_time.h"
#include "record/schema.h"

namespace ktp {

// What was committed, on which card.
struct TestRecord {
    WallTime committed;
    int32_t cardType = 0;
    uint32_t driverVersion = 0;
    std::string adapter;  // the radio's network adapter; empty when none is listed
    std::string mac;      // the card's own MAC address ("02:00:4b:54:50:01")
    // What plays the card: "simulated" (the card service over a simulated air), "radio" (the
    // card service on a real radio), "unknown" (no card service speaks: a real handheld).
    std::string cardKind = std::string(card_kind::kUnknown);
    std::string regDomain;  // "FCC", "ETSI", ...
    std::string mode;       // the Test list's entry: "Tx", "Rx", "Freq"
    int32_t channel = 0;
    std::string rate;      // the Connection Rate entry: "6 Mbps"
    int32_t rateCode = 0;  // units of 500 kbit/s
    int32_t power = 0;
    std::string timeout;       // the Tx Timeout entry: "None", "10 sec"
    int32_t time = 0;          // seconds, 60000 for "None"
    int32_t frequencyMhz = 0;  // the channel's centre frequency
    std::string ktpVersion;    // the utility that ran the test: "3.02.09"
    std::string ktpBuild;      // and its build
    std::string deviceRoot;    // the handheld it ran on
};

// How a test ended.
struct TestEnding {
    std::optional<WallTime> ended;  // none when the run died before the test ended
    std::string end;                // "exit", "cancel", "off", "next-commit", "refused",
                                    // "failed", "killed", "timeout", "card-ended",
                                    // "left-running"
    std::string message;            // the message box's text, when one said why
    // False for a test that a killed run left: nothing is known of how it ran, and none of
    // the fields below is written.
    bool runKnown = true;
    std::string endCause;  // the end in words
    // When the test began and ended in the card (none: it never got there, or it was still in
    // it when the record was filed): the card's own instants where the card tells them
    // (timing "card"), else when KTP first saw test mode and filed the end (timing "seen").
    std::optional<WallTime> testModeEntered;
    std::optional<WallTime> testModeLeft;
    std::string timing = std::string(test_timing::kSeen);
    uint64_t inTestModeMs = 0;                   // from entering test mode to the end
    bool timeoutFired = false;                   // the card's own Tx time-out ended it
    std::optional<uint64_t> datagrams;           // Tx: offered while the card was in its test
    std::optional<uint64_t> datagramsAfterTest;  // Tx: offered after the card had left it
    std::optional<uint64_t> sendErrors;          // Tx: how many the socket refused
    std::optional<WallTime> floodStarted;
    std::optional<WallTime> floodStopped;
    std::string generatorFailure;  // why the generator did not run, when it did not
    // The card's air, where the card tells it.
    std::optional<uint64_t> airFrames;    // Tx: frames the card's transmitter sent
    std::optional<uint64_t> airDrops;     // Tx: frames it dropped (its ring was full)
    std::optional<uint64_t> rxFrames;     // Rx: frames the card received on its channel
    std::optional<double> dutyCycle;      // T_on / (T_on + T_off) over the time it sent, 0 to 1
    std::optional<double> transmittingS;  // from its first frame to the end of its last
    std::optional<double> startupS;       // in test mode before its first frame
    bool carrier = false;                 // Freq: the card radiated a carrier
    bool noFramesInTest = false;          // Tx: not one frame went out during the test
};

// {"committed": ..., "card": {...}, "mode": ..., ...}
std::string CommitFields(const TestRecord& record);
// {"ended": ..., "end": ..., ...}
std::string EndFields(const TestEnding& ending);
// The record's line (without its newline): the fields of both objects in one. Empty when
// either is not a JSON object.
std::string JoinFields(const std::string& commitFields, const std::string& endFields);
// A number as the record writes it: "99.12" for (99.1234, 2).
std::string Decimals(double value, int decimals);

}  // namespace ktp
