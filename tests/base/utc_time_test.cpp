// Wall-clock text of the journals and the test record: written in one form, read back in
// every form a person types after --since.
#include "base/utc_time.h"

#include <gtest/gtest.h>

namespace ktp {
namespace {

using namespace std::chrono;

TEST(UtcTimeTest, FormatsMillisecondsInUtcAndReadsItBack) {
    const WallTime time = sys_days{2024y / 2 / 29} + 23h + 59min + 58s + 7ms;
    EXPECT_EQ(FormatUtc(time), "2024-02-29T23:59:58.007Z");
    EXPECT_EQ(ParseUtc(FormatUtc(time)), time);
    // Before 1970 too: the day is floored, not truncated toward zero.
    const WallTime early = sys_days{1969y / 12 / 31} + 12h + 500ms;
    EXPECT_EQ(FormatUtc(early), "1969-12-31T12:00:00.500Z");
}

TEST(UtcTimeTest, ReadsShortFormsAndRefusesMalformedOrImpossibleTimes) {
    const sys_days day{2024y / 6 / 1};
    const struct {
        const char* text;
        std::optional<WallTime> time;
    } cases[] = {
        {"2024-06-01", day},
        {"2024-06-01T10:05", day + 10h + 5min},
        {"2024-06-01 10:05:09", day + 10h + 5min + 9s},
        {"2024-06-01T10:05:09Z", day + 10h + 5min + 9s},
        {"2024-06-01T10:05:09.250Z", day + 10h + 5min + 9s + 250ms},
        {"", std::nullopt},
        {"2024-6-01", std::nullopt},
        {"2024-02-30", std::nullopt},
        {"2024-06-01T24:00", std::nullopt},
        {"2024-06-01T10", std::nullopt},
        {"2024-06-01T10:05:09.2", std::nullopt},
        {"2024-06-01x", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseUtc(c.text), c.time) << c.text;
}

// Any four-digit year is a time of the text; only the ones WallTime holds become one, so that
// no conversion overflows.
TEST(UtcTimeTest, YearsBeyondTheClocksRangeAreReadInMillisecondsOnly) {
    const struct {
        const char* text;
        bool wallTime;
    } cases[] = {
        {"9999-12-31T23:59", false},       {"0000-01-01T00:00", false},
        {"2262-04-11T23:47:16.854", true}, {"2262-04-11T23:47:16.855", false},
        {"1677-09-21T00:12:43.146", true}, {"1677-09-21T00:12:43.145", false},
    };
    for (const auto& c : cases) {
        const auto ms = ParseUtcMilliseconds(c.text);
        ASSERT_TRUE(ms) << c.text;
        EXPECT_EQ(FormatUtc(*ms).substr(0, 16), std::string(c.text).substr(0, 16));
        EXPECT_EQ(ParseUtc(c.text).has_value(), c.wallTime) << c.text;
    }
    EXPECT_EQ(*ParseUtcMilliseconds("9999-12-31T23:59"), sys_days{9999y / 12 / 31} + 23h + 59min);
}

}  // namespace
}  // namespace ktp
