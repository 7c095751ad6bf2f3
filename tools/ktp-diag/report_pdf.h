#pragma once
// The report as a PDF: the same document as the HTML page, laid out on A4 landscape pages
// by Qt's PDF writer. Built only with Qt; a build without it says so.
#include <filesystem>
#include <memory>
#include <string>

#include "report_document.h"

namespace ktp::diag {

// A writer of the PDF at `file`; null, with *error, when this build cannot write one.
std::unique_ptr<ReportWriter> NewPdfReportWriter(const std::filesystem::path& file,
                                                 std::string* error);

}  // namespace ktp::diag
