// The report verb: the test record, with each Tx test's seconds from the test journal, as
// one HTML page a laboratory can file.
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "app/test_record_file.h"
#include "cli/program_version.h"
#include "report_html.h"
#include "shown_text.h"
#include "test_record_reader.h"
#include "test_samples.h"
#include "verbs.h"

namespace ktp::diag {
namespace {

using namespace std::chrono;

constexpr std::string_view kWho = "ktp-diag: report";

// Only a regular file or a new name is replaced (never a device, a pipe or a link).
bool MayReplace(const std::filesystem::path& file, std::string* error) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::symlink_status(file, ec);
    if (status.type() == std::filesystem::file_type::not_found ||
        status.type() == std::filesystem::file_type::regular) {
        return true;
    }
    *error = file.string() + " exists and is not a regular file; give a new name or a file";
    return false;
}

// Written beside the target as it is made and renamed over it, so a failed report leaves
// the old file.
bool WriteReportFile(const std::filesystem::path& file,
                     const std::function<void(std::ostream&)>& write, std::string* error) {
    if (!MayReplace(file, error)) return false;
    std::error_code ec;
    std::filesystem::path temp = file;
    temp += ".ktp-diag-new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (out) write(out);
        out.close();
        if (!out) {
            std::filesystem::remove(temp, ec);
            *error = "cannot write " + file.string();
            return false;
        }
    }
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        *error = "cannot write " + file.string() + ": " + ec.message();
        return false;
    }
    return true;
}

int RunReport(const std::filesystem::path& root, const std::vector<std::string>& args,
              std::ostream& out, std::ostream& err) {
    std::optional<UtcMilliseconds> since;
    std::optional<std::string> output;
    const UtcMilliseconds now = floor<milliseconds>(system_clock::now());
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--since" || arg == "-o" || arg == "--output") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                err << kWho << ": " << arg
                    << (arg == "--since" ? " needs a time (2024-06-01, 2024-06-01T10:00, 12h)\n"
                                         : " needs a file name\n");
                return 1;
            }
            const std::string& value = args[++i];
            if (arg != "--since") {
                output = value;
                continue;
            }
            std::string why;
            since = ParseSince(value, now, &why);
            if (!since) {
                err << kWho << ": --since '" << ShownText(value) << "' " << why << "\n";
                return 1;
            }
        } else {
            err << kWho << ": unknown argument '" << ShownText(arg) << "'\n";
            return 1;
        }
    }

    std::string error;
    if (output && *output != "-" && !MayReplace(*output, &error)) {
        err << kWho << ": " << ShownText(error) << "\n";
        return 1;
    }
    std::vector<RecordedTest> tests;
    if (!ReadTestRecord(TestRecordPath(root), since, kWho, err, &tests, &error)) {
        err << kWho << ": " << ShownText(error) << "\n";
        return 1;
    }
    std::set<std::string, std::less<>> txTests;
    for (const RecordedTest& test : tests) {
        if (FieldText(test.fields, "mode") == "Tx")
            txTests.insert(FieldText(test.fields, "committed"));
    }
    SamplesByTest samples;
    if (!txTests.empty() &&
        !ReadTestSamples(TestJournalFile(root), txTests, kWho, err, &samples, &error)) {
        err << kWho << ": " << ShownText(error) << "\n";
        return 1;
    }

    std::ostringstream version;
    cli::PrintVersion(version, "ktp-diag");
    std::string versionText = version.str();
    if (!versionText.empty() && versionText.back() == '\n') versionText.pop_back();
    const ReportContents contents{root, since, now, versionText, &tests, &samples};
    if (!output || *output == "-") {
        WriteReport(contents, out);
        out.flush();
        if (!out) {
            err << kWho << ": cannot write the report to standard output\n";
            return 1;
        }
        return 0;
    }
    if (!WriteReportFile(
            *output, [&](std::ostream& page) { WriteReport(contents, page); }, &error)) {
        err << kWho << ": " << ShownText(error) << "\n";
        return 1;
    }
    err << kWho << ": " << tests.size() << (tests.size() == 1 ? " test" : " tests") << " in "
        << ShownText(*output) << "\n";
    return 0;
}

}  // namespace

std::vector<Verb> ReportVerbs() {
    return {
        {"report", "[--since TIME] [-o FILE]",
         "the test record as one HTML page to file: the tests as log shows them and, for each "
         "Tx test, its datagrams offered, air frames and duty cycle per second (to FILE, else "
         "standard output)",
         nullptr, RootUse::kRead, &RunReport},
    };
}

}  // namespace ktp::diag
