#pragma once
// Wall-clock times as the journals and the test record write them: UTC, ISO 8601 with
// milliseconds ("2024-06-01T10:00:02.123Z"), so that text order is time order.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace ktp {

using WallTime = std::chrono::system_clock::time_point;

std::string FormatUtc(WallTime time);

// "2024-06-01", "2024-06-01T10:00", "2024-06-01T10:00:02", with ".123" and a trailing "Z"
// optional; a blank may stand for the "T". Nothing for any other text or an impossible date.
std::optional<WallTime> ParseUtc(std::string_view text);

}  // namespace ktp
