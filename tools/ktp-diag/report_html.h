#pragma once
// The report a laboratory files: one self-contained HTML page (inline style and SVG, nothing
// fetched, printable) with the tests of the record as `log` shows them and, for each Tx test,
// its seconds plotted: datagrams offered, air frames and duty cycle.
//
// Each plot draws its points in the units of the samples (an inner SVG whose viewBox is the
// data's range, one polyline per run of seconds with points "second,-value"), so that the
// plotted points are the journal's numbers, readable back from the page.
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "test_record_reader.h"
#include "test_samples.h"

namespace ktp::diag {

struct ReportContents {
    std::filesystem::path root;
    std::optional<UtcMilliseconds> since;
    UtcMilliseconds made;
    std::string version;  // "ktp-diag (KTP) 3.02.09, build ..."
    const std::vector<RecordedTest>* tests = nullptr;
    const SamplesByTest* samples = nullptr;
};

void WriteReport(const ReportContents& report, std::ostream& out);

}  // namespace ktp::diag
