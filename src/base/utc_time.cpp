/*
 * Formats and parses the ISO 8601 UTC text of the journals with std::chrono calendar types.
 * FormatUtc reduces a WallTime to milliseconds and writes fixed-width digits into a template,
 * using snprintf instead for years outside 0000-9999. ParseUtcMilliseconds reads the date and then
 * the optional time parts through helpers that advance a shared cursor, and then checks the
 * fields. ParseUtc adds WallTime's range check on top.
 */
#include "base/utc_time.h"

#include <charconv>
#include <cstdio>

namespace ktp {
namespace {

using namespace std::chrono;

// Reads exactly `digits` digits at *at and moves past them.
bool ReadNumber(std::string_view text, size_t* at, size_t digits, int* value) {
    if (*at + digits > text.size()) return false;
    const char* first = text.data() + *at;
    for (size_t k = 0; k < digits; ++k) {
        if (first[k] < '0' || first[k] > '9') return false;
    }
    // Every character is already known to be a digit, so from_chars cannot fail or read a sign.
    std::from_chars(first, first + digits, *value);
    *at += digits;
    return true;
}

bool Expect(std::string_view text, size_t* at, char c) {
    if (*at >= text.size() || text[*at] != c) return false;
    ++*at;
    return true;
}

}  // namespace

std::string FormatUtc(WallTime time) {
    // floor rounds toward the past, so one nanosecond before 1970 formats as
    // 1969-12-31T23:59:59.999Z.
    return FormatUtc(floor<milliseconds>(time));
}

std::string FormatUtc(UtcMilliseconds ms) {
    // floor<days> keeps ms - day within one day, also before 1970, so the clock fields are never
    // negative.
    const auto day = floor<days>(ms);
    const year_month_day date{day};
    const hh_mm_ss clock{ms - day};
    const int year = static_cast<int>(date.year());
    if (year >= 0 && year <= 9999) {
        // Digit by digit: the card simulator stamps every journal line, the status
        // answers among them, and a formatted print costs more than the rest of the line.
        std::string text = "0000-00-00T00:00:00.000Z";
        const auto put = [&text](size_t at, int value, int width) {
            // Digits fill from the right and the leading places become zero: year 987 writes
            // "0987".
            for (int i = width - 1; i >= 0; --i, value /= 10) {
                text[at + static_cast<size_t>(i)] = static_cast<char>('0' + value % 10);
            }
        };
        put(0, year, 4);
        put(5, static_cast<int>(static_cast<unsigned>(date.month())), 2);
        put(8, static_cast<int>(static_cast<unsigned>(date.day())), 2);
        put(11, static_cast<int>(clock.hours().count()), 2);
        put(14, static_cast<int>(clock.minutes().count()), 2);
        put(17, static_cast<int>(clock.seconds().count()), 2);
        put(20, static_cast<int>(clock.subseconds().count()), 3);
        return text;
    }
    char text[32];
    std::snprintf(
        text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
        static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return text;
}

std::optional<UtcMilliseconds> ParseUtcMilliseconds(std::string_view text) {
    size_t at = 0;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    if (!ReadNumber(text, &at, 4, &y) || !Expect(text, &at, '-') ||
        !ReadNumber(text, &at, 2, &mo) || !Expect(text, &at, '-') ||
        !ReadNumber(text, &at, 2, &d)) {
        return std::nullopt;
    }
    // Without a time part the result is midnight. Seconds may follow the minutes, and milliseconds
    // may follow only the seconds, in exactly three digits, so ".12" fails.
    if (at < text.size() && (text[at] == 'T' || text[at] == ' ')) {
        ++at;
        if (!ReadNumber(text, &at, 2, &h) || !Expect(text, &at, ':') ||
            !ReadNumber(text, &at, 2, &mi)) {
            return std::nullopt;
        }
        if (at < text.size() && text[at] == ':') {
            ++at;
            if (!ReadNumber(text, &at, 2, &s)) return std::nullopt;
            if (at < text.size() && text[at] == '.') {
                ++at;
                if (!ReadNumber(text, &at, 3, &ms)) return std::nullopt;
            }
        }
    }
    if (at < text.size() && text[at] == 'Z') ++at;
    // Hours, minutes and seconds are range-checked here and the day against its month after that,
    // so 2023-02-29 gives nothing.
    if (at != text.size() || h > 23 || mi > 59 || s > 59) return std::nullopt;
    const year_month_day date{year{y}, month{static_cast<unsigned>(mo)},
                              day{static_cast<unsigned>(d)}};
    if (!date.ok()) return std::nullopt;
    return sys_days{date} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
}

std::optional<WallTime> ParseUtc(std::string_view text) {
    const std::optional<UtcMilliseconds> time = ParseUtcMilliseconds(text);
    if (!time) return std::nullopt;
    // Compared in milliseconds, where both ends of WallTime's range fit.
    const auto earliest = ceil<milliseconds>(WallTime::min());
    const auto latest = floor<milliseconds>(WallTime::max());
    if (*time < earliest || *time > latest) return std::nullopt;
    return time_point_cast<WallTime::duration>(*time);
}

}  // namespace ktp
