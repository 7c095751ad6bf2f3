// A build without Qt (Windows, the sanitizer builds) writes the report as HTML only.
#include "report_pdf.h"

namespace ktp::diag {

std::unique_ptr<ReportWriter> NewPdfReportWriter(const std::filesystem::path&, std::string* error) {
    *error =
        "this build of ktp-diag writes no PDF (it was built without Qt); write the HTML "
        "page with -o and print it to PDF";
    return nullptr;
}

}  // namespace ktp::diag
