#pragma once
// Wall-clock times as the journals and the test record write them: UTC, ISO 8601 with
// milliseconds ("2024-06-01T10:00:02.123Z"), so that text order is time order.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace ktp {

using WallTime = std::chrono::system_clock::time_point;
// A time as the text holds it, to the millisecond: any year 0000-9999 fits, where WallTime
// (nanoseconds) ends in 2262.
using UtcMilliseconds = std::chrono::sys_time<std::chrono::milliseconds>;

std::string FormatUtc(WallTime time);
std::string FormatUtc(UtcMilliseconds time);

// "2024-06-01", "2024-06-01T10:00", "2024-06-01T10:00:02", with ".123" and a trailing "Z"
// optional; a blank may stand for the "T". Nothing for any other text or an impossible date.
std::optional<UtcMilliseconds> ParseUtcMilliseconds(std::string_view text);
// The same, and also nothing for a time WallTime cannot hold (before 1678 or after 2261).
std::optional<WallTime> ParseUtc(std::string_view text);

}  // namespace ktp
