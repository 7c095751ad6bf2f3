/*
 * Turns the --since text into an instant. An absolute UTC time is tried first; otherwise a count
 * followed by one unit letter is taken back from `now`. On failure *error holds the reason.
 */
#include "since_option.h"

#include <charconv>
#include <chrono>

namespace ktp::diag {

using namespace std::chrono;

std::optional<UtcMilliseconds> ParseSince(std::string_view text, UtcMilliseconds now,
                                          std::string* error) {
    *error = "is not a time (2024-06-01, 2024-06-01T10:00 in UTC, or 90s, 30m, 12h, 7d ago)";
    if (const auto time = ParseUtcMilliseconds(text)) return time;
    // A relative time needs at least one digit and its unit, so "7" or "d" alone is no time.
    if (text.size() < 2) return std::nullopt;
    // At most 2^32 - 1 units ago: even in days that is well inside milliseconds' range.
    uint32_t count = 0;
    const char* last = text.data() + text.size() - 1;
    const auto [end, ec] = std::from_chars(text.data(), last, count);
    // from_chars reads only the characters before the unit. A sign, a space or a count past 2^32 -
    // 1 fails it, and anything between the digits and the unit, as in "1.5h", leaves end short of
    // last.
    if (ec != std::errc() || end != last) return std::nullopt;
    int64_t unitMs = 0;
    switch (*last) {
        case 's':
            unitMs = 1000;
            break;
        case 'm':
            unitMs = 60 * 1000;
            break;
        case 'h':
            unitMs = 3600 * 1000;
            break;
        case 'd':
            unitMs = 86400 * 1000;
            break;
        default:
            return std::nullopt;
    }
    // "7d" is 7 × 86,400,000 = 604,800,000 ms.
    const milliseconds ago{static_cast<int64_t>(count) * unitMs};
    const UtcMilliseconds since = now - ago;
    if (since < sys_days{year{1} / 1 / 1}) {
        *error = "reaches back before the year 1";
        return std::nullopt;
    }
    return since;
}

}  // namespace ktp::diag
