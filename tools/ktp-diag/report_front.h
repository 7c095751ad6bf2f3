#pragma once
// The report's front part from the record: who and what was tested, one row a test, the legend.
#include <optional>
#include <string>
#include <vector>

#include "base/utc_time.h"
#include "handheld_identity.h"
#include "lab_identity.h"
#include "record/record_reader.h"
#include "report_document.h"

namespace ktp::diag {

struct FrontSources {
    // In the order committed; outlives the front, whose rows are made from it.
    const std::vector<RecordedTest>* tests = nullptr;
    LabIdentity lab;
    std::optional<HandheldIdentity> handheld;  // none when the registry could not be read
    std::string rootName;                      // the device root's name, not its path
    std::string madeBy;                        // "ktp-diag (KTP) 3.02.09, build ..."
    UtcMilliseconds made;
    std::optional<UtcMilliseconds> since;
};

ReportFront BuildReportFront(const FrontSources& sources);

// One test's row of the report's table.
ReportRow ReportRowOf(size_t number, const JsonFields& fields);

}  // namespace ktp::diag
