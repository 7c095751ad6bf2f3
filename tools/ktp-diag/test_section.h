#pragma once
// One Tx test's section of the report: its seconds from the test journal, plotted against
// the clock with the card's test mode and the flood marked.
#include <functional>
#include <string>
#include <vector>

#include "record/journal_reader.h"
#include "record/record_reader.h"
#include "report_document.h"

namespace ktp::diag {

// Columns a plot reduces its seconds to, two points each at most: some four pixels of a
// plot across a 1280-pixel page, so a long test's plots take some 25 KB of the page.
constexpr size_t kPlotColumns = 300;

// Reads the test's samples, in journal order, handing each to the function given.
using SampleSource = std::function<bool(const std::function<void(const SecondSample&)>&)>;

// False with *error when the samples could not be read.
bool BuildTestSection(const JsonFields& fields, const SampleSpan& span, const SampleSource& read,
                      TestSection* section, std::string* error);

// Clock ticks for an axis of `span` seconds from `start`: at round instants, some six of them.
std::vector<TimeTick> ClockTicks(UtcMilliseconds start, double span);

}  // namespace ktp::diag
