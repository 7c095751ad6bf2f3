// The PDF writer is a module (ktp-diag-pdf.so, Qt's libraries behind it), loaded when a
// report is asked for as a PDF: beside the program in a build tree, else where the package
// installs it relative to the program's folder.
#include <dlfcn.h>

#include <system_error>

#include "report_pdf.h"

namespace ktp::diag {
namespace {

using NewWriter = ReportWriter* (*)(const char* file);

std::filesystem::path ProgramFolder() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
}

}  // namespace

std::unique_ptr<ReportWriter> NewPdfReportWriter(const std::filesystem::path& file,
                                                 std::string* error) {
    const std::filesystem::path folder = ProgramFolder();
    std::string why;
    for (const std::filesystem::path& module :
         {folder / "ktp-diag-pdf.so", folder / KTP_DIAG_PDF_MODULE_FROM_BINDIR}) {
        // Kept loaded to the end of the run: the writer's code lives in it.
        void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* text = dlerror();
            if (why.empty() && text != nullptr) why = text;
            continue;
        }
        const auto make = reinterpret_cast<NewWriter>(dlsym(handle, "KtpDiagNewPdfWriter"));
        if (make == nullptr) {
            why = module.string() + " is not ktp-diag's PDF writer";
            continue;
        }
        return std::unique_ptr<ReportWriter>(make(file.c_str()));
    }
    *error = "the PDF writer ktp-diag-pdf.so cannot be loaded (" + why + ")";
    return nullptr;
}

}  // namespace ktp::diag
