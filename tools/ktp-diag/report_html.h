#pragma once
// The report as one self-contained HTML page (inline style and SVG, nothing fetched,
// printable on A4 landscape, within 1280 px on a screen).
//
// Each plot draws its points in the units of the samples (an inner SVG whose viewBox is the
// data's range: x in seconds from the axis's start, y the value negated), so that the
// plotted points are the journal's numbers, readable back from the page.
#include <ostream>

#include "report_document.h"

namespace ktp::diag {

class HtmlReportWriter : public ReportWriter {
  public:
    explicit HtmlReportWriter(std::ostream& out) : out_(out) {}
    void Front(const ReportFront& front) override;
    void Section(const TestSection& section) override;
    bool Finish(std::string* error) override;

  private:
    std::ostream& out_;
};

}  // namespace ktp::diag
