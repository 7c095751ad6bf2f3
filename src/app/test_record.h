#pragma once
// The record of one test, as a laboratory files it: one JSON object a line in the device
// root's test record. Written in two parts: the commit part when the test is committed
// (kept open meanwhile, so that a run killed during the test still leaves its record) and
// the end part when it ends.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/utc_time.h"

namespace ktp {

// What was committed, on which card.
struct TestRecord {
    WallTime committed;
    int32_t cardType = 0;
    uint32_t driverVersion = 0;
    std::string adapter;    // the radio's network adapter; empty when none is listed
    std::string regDomain;  // "FCC", "ETSI", ...
    std::string mode;       // the Test list's entry: "Tx", "Rx", "Freq"
    int32_t channel = 0;
    std::string rate;      // the Connection Rate entry: "6 Mbps"
    int32_t rateCode = 0;  // units of 500 kbit/s
    int32_t power = 0;
    std::string timeout;  // the Tx Timeout entry: "None", "10 sec"
    int32_t time = 0;     // seconds, 60000 for "None"
};

// How a test ended.
struct TestEnding {
    std::optional<WallTime> ended;       // none when the run died before the test ended
    std::string end;                     // "exit", "cancel", "off", "next-commit", "refused",
                                         // "failed", "killed"
    std::string message;                 // the message box's text, when one said why
    std::optional<uint64_t> datagrams;   // Tx: the datagrams the generator offered
    std::optional<uint64_t> sendErrors;  // Tx: how many of them the socket refused
};

// {"committed": ..., "card": {...}, "mode": ..., ...}
std::string CommitFields(const TestRecord& record);
// {"ended": ..., "end": ..., ...}
std::string EndFields(const TestEnding& ending);
// The record's line (without its newline): the fields of both objects in one. Empty when
// either is not a JSON object.
std::string JoinFields(const std::string& commitFields, const std::string& endFields);

}  // namespace ktp
