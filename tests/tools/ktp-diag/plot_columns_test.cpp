// A plot's reduction of per-second values to its pixel columns.
#include "plot_columns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace ktp::diag {
namespace {

// Points over all of a plot's polylines, for the bound of two a column.
size_t PointCount(const std::vector<Polyline>& lines) {
    size_t count = 0;
    for (const Polyline& line : lines) count += line.size();
    return count;
}

// Starts below every sample these tests add, so a plot with no points gives -1.
double Highest(const std::vector<Polyline>& lines) {
    double high = -1;
    for (const Polyline& line : lines) {
        for (const PlotPoint& p : line) high = std::max(high, p.y);
    }
    return high;
}

// Starts above every sample these tests add, so a plot with no points gives 1e300.
double Lowest(const std::vector<Polyline>& lines) {
    double low = 1e300;
    for (const Polyline& line : lines) {
        for (const PlotPoint& p : line) low = std::min(low, p.y);
    }
    return low;
}

// Ten seconds over 500 columns give each second a column of its own, so points come back as added
// except where a level run or a gap changes them.
TEST(PlotColumnsTest, FewSecondsAreDrawnAsTheyAreAndGapsBreakTheLine) {
    const struct {
        const char* what;
        std::vector<std::pair<double, std::optional<double>>> samples;
        std::vector<Polyline> lines;
    } cases[] = {
        {"each second its own point", {{1, 5}, {2, 7}, {3, 6}}, {{{1, 5}, {2, 7}, {3, 6}}}},
        {"a level run kept as its two ends",
         {{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 9}},
         {{{1, 5}, {4, 5}, {5, 9}}}},
        {"a second without a value breaks the line",
         {{1, 5}, {2, std::nullopt}, {3, 6}, {4, 7}},
         {{{1, 5}}, {{3, 6}, {4, 7}}}},
        {"a lost second is bridged, a longer silence is not",
         {{1, 5}, {3, 6}, {7, 7}},
         {{{1, 5}, {3, 6}}, {{7, 7}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first argument is the span in seconds, the second the number of pixel columns, as
        // the hour test below uses 3600 and 300.
        PlotColumns columns(10, 500);
        for (const auto& [x, value] : c.samples) columns.Add(x, value);
        const std::vector<Polyline> lines = columns.Lines();
        ASSERT_EQ(lines.size(), c.lines.size());
        for (size_t k = 0; k < lines.size(); ++k) {
            ASSERT_EQ(lines[k].size(), c.lines[k].size()) << k;
            for (size_t p = 0; p < lines[k].size(); ++p) {
                EXPECT_EQ(lines[k][p].x, c.lines[k][p].x) << k << "/" << p;
                EXPECT_EQ(lines[k][p].y, c.lines[k][p].y) << k << "/" << p;
            }
        }
    }
}

// An hour into 300 columns: at most two points a column, and a single second's peak and dip
// are still drawn.
TEST(PlotColumnsTest, AnHourKeepsItsColumnsAndItsPeaks) {
    // 3600 seconds over 300 columns puts 12 seconds in each; (s * 7919) % 50 keeps the values
    // between 1000 and 1049, so only seconds 1234 and 2345 stand out.
    PlotColumns columns(3600, 300);
    for (int s = 1; s <= 3600; ++s) {
        double value = 1000 + (s * 7919) % 50;
        if (s == 1234) value = 99999;
        if (s == 2345) value = 3;
        columns.Add(s, value);
    }
    const std::vector<Polyline> lines = columns.Lines();
    EXPECT_EQ(lines.size(), 1u);
    // Two points a column over 300 columns bounds the plot at 600 points.
    EXPECT_LE(PointCount(lines), 2u * 300);
    EXPECT_EQ(Highest(lines), 99999);
    EXPECT_EQ(Lowest(lines), 3);
    // Top is the highest value added, not one of the column averages: the 99999 spike.
    EXPECT_EQ(columns.Top(), 99999);
    // In time order, inside the axis.
    const Polyline& line = lines.front();
    for (size_t k = 1; k < line.size(); ++k) EXPECT_LE(line[k - 1].x, line[k].x) << k;
    EXPECT_GE(line.front().x, 0);
    EXPECT_LE(line.back().x, 3600);
}

}  // namespace
}  // namespace ktp::diag
