#pragma once
// A series of per-second values reduced to what a plot of `columns` pixel columns can show:
// a column of one or two seconds keeps them as they are; one of more keeps its least and
// greatest value (so no peak is lost), whatever the number of seconds. While there are fewer
// seconds than columns every value is its own point. Memory stays that of the columns.
#include <cstddef>
#include <optional>
#include <vector>

namespace ktp::diag {

struct PlotPoint {
    double x;  // seconds from the plot's start
    double y;
};
using Polyline = std::vector<PlotPoint>;

class PlotColumns {
  public:
    // span: the seconds the plot's x axis covers, from 0.
    PlotColumns(double span, size_t columns);

    // The next sample, in time order; nothing is a second without a value, which breaks the
    // line there. So does a gap of more than kLongestStep seconds since the last sample.
    void Add(double x, std::optional<double> value);

    // The lines to draw; a run of equal values is kept as its two ends.
    std::vector<Polyline> Lines() const;
    // The greatest value seen; 0 for none.
    double Top() const { return top_; }

    static constexpr double kLongestStep = 2.5;

  private:
    struct Column {
        size_t count = 0;
        bool breakBefore = false;
        PlotPoint first{};
        PlotPoint last{};
        double low = 0;
        double high = 0;
    };
    double span_;
    std::vector<Column> columns_;
    bool pendingBreak_ = false;
    std::optional<double> lastX_;
    double top_ = 0;
};

}  // namespace ktp::diag
