#pragma once
// The running test as ktp-term's status line tells it: "Tx on channel 36 at 6 Mbps,
// 0:01:05, 8123456 datagrams sent".
#include <optional>
#include <string>

#include "app/test_recorder.h"

namespace ktp {

// Empty when no test runs.
std::string RunningTestLine(const std::optional<TestRecorder::Progress>& progress);

}  // namespace ktp
