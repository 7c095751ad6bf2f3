#pragma once
// The report a laboratory files, as a document any writer (HTML, PDF) lays out the same way:
// a front part (who and what was tested, one row a test in the order committed, a legend)
// and then one section a Tx test with its seconds plotted against the clock. Sections are
// made and written one at a time, so a report of a thousand tests holds one test's plots.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/utc_time.h"
#include "plot_columns.h"

namespace ktp::diag {

struct Labeled {
    std::string label;
    std::string text;
};

struct ReportRow {
    std::string committed;                        // the record's text, naming the test
    std::vector<std::vector<std::string>> cells;  // each cell's lines
    bool refused = false;
};

struct ReportFront {
    std::string title;
    std::string banner;             // what kind of card the figures come from
    std::vector<Labeled> identity;  // the equipment, who tested, with what, when
    std::vector<std::string> headings;
    // The table's rows, each made when asked (a writer may ask twice), so that a long record
    // is never held as a table.
    size_t rowCount = 0;
    std::function<ReportRow(size_t index)> row;
    std::vector<Labeled> legend;
};

struct TimeTick {
    double x;  // seconds from the axis's start
    std::string label;
};

struct PlotMark {
    double x;
    std::string label;
    bool testMode;  // the card's test mode began or ended; else the flood started or stopped
};

struct Plot {
    std::string name;             // offered, sent, duty_cycle
    std::string caption;          // with its unit
    int decimals = 0;             // of the values as written
    double top = 1;               // the value axis's top
    std::optional<double> limit;  // a reference line (98 %)
    std::vector<Polyline> lines;
};

struct TestSection {
    std::string committed;  // the record's text
    std::string title;
    std::vector<std::string> notes;
    UtcMilliseconds start;  // of the time axis
    double span = 1;        // its seconds
    std::vector<TimeTick> ticks;
    std::optional<std::pair<double, double>> inTest;  // the band the card was in its test
    std::vector<PlotMark> marks;
    std::vector<Plot> plots;
};

class ReportWriter {
  public:
    virtual ~ReportWriter() = default;
    virtual void Front(const ReportFront& front) = 0;
    virtual void Section(const TestSection& section) = 0;
    // False with *error when the document could not be written.
    virtual bool Finish(std::string* error) = 0;
};

}  // namespace ktp::diag
