#include "plot_columns.h"

#include <algorithm>
#include <cmath>

namespace ktp::diag {
namespace {

// Appends p; of three points in a row at one height, the middle one goes.
void Append(Polyline* line, PlotPoint p) {
    const size_t n = line->size();
    if (n > 0 && line->back().x == p.x && line->back().y == p.y) return;
    if (n >= 2 && (*line)[n - 1].y == p.y && (*line)[n - 2].y == p.y) {
        line->back() = p;
        return;
    }
    line->push_back(p);
}

}  // namespace

PlotColumns::PlotColumns(double span, size_t columns)
    : span_(span > 0 ? span : 1), columns_(std::max<size_t>(columns, 1)) {}

void PlotColumns::Add(double x, std::optional<double> value) {
    if (lastX_ && x - *lastX_ > kLongestStep) pendingBreak_ = true;
    lastX_ = x;
    if (!value) {
        pendingBreak_ = true;
        return;
    }
    const double at = std::floor(x / span_ * static_cast<double>(columns_.size()));
    const size_t index =
        static_cast<size_t>(std::clamp(at, 0.0, static_cast<double>(columns_.size() - 1)));
    Column& column = columns_[index];
    const PlotPoint point{x, *value};
    if (column.count == 0) {
        column.first = point;
        column.low = column.high = *value;
        column.breakBefore = pendingBreak_;
    } else {
        column.low = std::min(column.low, *value);
        column.high = std::max(column.high, *value);
    }
    column.last = point;
    ++column.count;
    pendingBreak_ = false;
    top_ = std::max(top_, *value);
}

std::vector<Polyline> PlotColumns::Lines() const {
    std::vector<Polyline> lines;
    for (const Column& column : columns_) {
        if (column.count == 0) continue;
        if (lines.empty() || column.breakBefore) lines.emplace_back();
        Polyline& line = lines.back();
        if (column.count <= 2) {
            Append(&line, column.first);
            Append(&line, column.last);
            continue;
        }
        // More seconds than the column shows: its least and greatest, at its middle, in the
        // order that leads from its first value to its last.
        const double middle = (column.first.x + column.last.x) / 2;
        const bool rising = column.first.y <= column.last.y;
        Append(&line, {middle, rising ? column.low : column.high});
        Append(&line, {middle, rising ? column.high : column.low});
    }
    return lines;
}

}  // namespace ktp::diag
