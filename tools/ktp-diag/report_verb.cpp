// The report verb: the test record, with each Tx test's seconds from the test journal, as
// one HTML page or a PDF a laboratory can file.
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "base/program_version.h"
#include "handheld_identity.h"
#include "lab_identity.h"
#include "record/journal.h"
#include "record/journal_reader.h"
#include "record/record_file.h"
#include "record/record_reader.h"
#include "record/schema.h"
#include "report_front.h"
#include "report_html.h"
#include "report_pdf.h"
#include "shown_text.h"
#include "since_option.h"
#include "test_section.h"
#include "verbs.h"

namespace ktp::diag {
namespace {

using namespace std::chrono;

// The prefix of every message this verb writes to err.
constexpr std::string_view kWho = "ktp-diag: report";

// Only a regular file or a new name is replaced (never a device, a pipe or a link).
bool MayReplace(const std::filesystem::path& file, std::string* error) {
    // symlink_status does not follow links, so a link reports its own type and is refused. A
    // status that cannot be read comes back as neither not_found nor regular, so it is refused
    // too.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::symlink_status(file, ec);
    if (status.type() == std::filesystem::file_type::not_found ||
        status.type() == std::filesystem::file_type::regular) {
        return true;
    }
    *error = file.string() + " exists and is not a regular file; give a new name or a file";
    return false;
}

// A file written beside its target and renamed over it once whole, so a failed report
// leaves the old file.
class ReplacingFile {
  public:
    // For example, report.pdf is written as report.pdf.ktp-diag-new beside it, in the same
    // directory.
    explicit ReplacingFile(std::filesystem::path file) : file_(std::move(file)) {
        temp_ = file_;
        temp_ += ".ktp-diag-new";
    }
    // Every early return from RunReport after the file is made removes the partial temp file. Only
    // a successful Commit keeps it, as the target.
    ~ReplacingFile() {
        std::error_code ec;
        if (!done_) std::filesystem::remove(temp_, ec);
    }
    const std::filesystem::path& temp() const { return temp_; }
    bool Commit(std::string* error) {
        std::error_code ec;
        std::filesystem::rename(temp_, file_, ec);
        if (ec) {
            *error = "cannot write " + file_.string() + ": " + ec.message();
            return false;
        }
        done_ = true;
        return true;
    }

  private:
    std::filesystem::path file_;
    std::filesystem::path temp_;
    bool done_ = false;
};

// Hands each part of the document to every writer.
class BothWriters : public ReportWriter {
  public:
    // The writers are borrowed, not owned; RunReport keeps the owning pointers alive while this
    // object is used.
    explicit BothWriters(std::vector<ReportWriter*> writers) : writers_(std::move(writers)) {}
    void Front(const ReportFront& front) override {
        for (ReportWriter* w : writers_) w->Front(front);
    }
    void Section(const TestSection& section) override {
        for (ReportWriter* w : writers_) w->Section(section);
    }
    bool Finish(std::string* error) override {
        bool ok = true;
        // Finish is called before the && test, so every writer is finished even after one fails.
        // *error keeps the message of the last writer that failed.
        for (ReportWriter* w : writers_) ok = w->Finish(error) && ok;
        return ok;
    }

  private:
    std::vector<ReportWriter*> writers_;
};

struct ReportOptions {
    std::optional<UtcMilliseconds> since;
    std::optional<std::string> html;  // "-": standard output
    std::optional<std::string> pdf;
    std::optional<std::string> operatorName;
    std::optional<std::string> laboratory;
};

// Nothing, after one line on err, for a bad command line.
std::optional<ReportOptions> ReadOptions(const std::vector<std::string>& args, UtcMilliseconds now,
                                         std::ostream& err) {
    ReportOptions options;
    // Every option takes the next argument as its value. A repeated option overrides the earlier
    // one.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool known = arg == "--since" || arg == "-o" || arg == "--output" || arg == "--pdf" ||
                           arg == "--operator" || arg == "--laboratory";
        if (!known) {
            err << kWho << ": unknown argument '" << ShownText(arg) << "'\n";
            return std::nullopt;
        }
        const bool named = arg == "--operator" || arg == "--laboratory";
        // A name may be given empty, to forget it; a file or a time may not.
        if (i + 1 >= args.size() || (!named && args[i + 1].empty())) {
            err << kWho << ": " << arg
                << (arg == "--since" ? " needs a time (2024-06-01, 2024-06-01T10:00, 12h)\n"
                    : named          ? " needs a name (\"\" forgets it)\n"
                                     : " needs a file name\n");
            return std::nullopt;
        }
        const std::string& value = args[++i];
        if (arg == "--operator") {
            options.operatorName = value;
        } else if (arg == "--laboratory") {
            options.laboratory = value;
        } else if (arg == "--pdf") {
            options.pdf = value;
        } else if (arg != "--since") {
            options.html = value;
        } else {
            std::string why;
            options.since = ParseSince(value, now, &why);
            if (!options.since) {
                err << kWho << ": --since '" << ShownText(value) << "' " << why << "\n";
                return std::nullopt;
            }
        }
    }
    const auto tooLong = [](const std::optional<std::string>& name) {
        return name && name->size() > 200;
    };
    if (tooLong(options.operatorName) || tooLong(options.laboratory)) {
        err << kWho << ": an operator's or laboratory's name is at most 200 bytes\n";
        return std::nullopt;
    }
    if (options.pdf && *options.pdf == "-") {
        err << kWho << ": --pdf needs a file name (a PDF is not for a terminal)\n";
        return std::nullopt;
    }
    // With no output named, the HTML goes to standard output. With only --pdf given, no HTML is
    // written at all.
    if (!options.pdf && !options.html) options.html = "-";
    return options;
}

std::string VersionText() {
    std::ostringstream version;
    PrintVersion(version, "ktp-diag");
    std::string text = version.str();
    // The trailing newline is dropped so the version text fits on one line of the front page.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

int RunReport(const std::filesystem::path& root, const std::vector<std::string>& args,
              std::ostream& out, std::ostream& err) {
    // One instant serves both to resolve a relative --since and as the report's made time.
    const UtcMilliseconds now = floor<milliseconds>(system_clock::now());
    const std::optional<ReportOptions> options = ReadOptions(args, now, err);
    if (!options) return 1;
    std::string error;
    // Both targets are checked before anything is created, so a refused name leaves no temp file
    // behind.
    for (const auto& file : {options->html, options->pdf}) {
        if (file && *file != "-" && !MayReplace(*file, &error)) {
            err << kWho << ": " << ShownText(error) << "\n";
            return 1;
        }
    }

    // The files and the PDF's writer are begun before anything is read, so that what cannot
    // be written is said at once.
    std::optional<ReplacingFile> htmlFile;
    std::optional<ReplacingFile> pdfFile;
    std::ofstream htmlStream;
    if (options->html && *options->html != "-") {
        htmlFile.emplace(*options->html);
        htmlStream.open(htmlFile->temp(), std::ios::binary | std::ios::trunc);
    }
    if (options->pdf) pdfFile.emplace(*options->pdf);
    // The PDF's temp file is created empty here only to prove it can be written. The PDF writer
    // later opens the same path. pdfBegun is true when no PDF was asked for.
    const bool pdfBegun = !pdfFile || std::ofstream(pdfFile->temp(), std::ios::binary).good();
    if ((htmlFile && !htmlStream) || !pdfBegun) {
        // When both fail, the HTML file is the one named.
        const std::string& file = htmlFile && !htmlStream ? *options->html : *options->pdf;
        err << kWho << ": cannot write " << ShownText(file) << "\n";
        return 1;
    }
    std::unique_ptr<ReportWriter> pdf;
    if (pdfFile) {
        pdf = NewPdfReportWriter(pdfFile->temp(), &error);
        if (!pdf) {
            err << kWho << ": " << ShownText(error) << "\n";
            return 1;
        }
    }

    LabIdentity lab = ReadLabIdentity(root);
    // Given names are stored before the record is read, so they stay remembered even if the report
    // then fails.
    if (options->operatorName || options->laboratory) {
        if (options->operatorName) lab.operatorName = *options->operatorName;
        if (options->laboratory) lab.laboratory = *options->laboratory;
        if (!RememberLabIdentity(root, lab, &error)) {
            err << kWho << ": " << ShownText(error) << "\n";
            return 1;
        }
    }

    std::vector<RecordedTest> tests;
    if (!ReadTestRecord(TestRecordPath(root), options->since, kWho, err, &tests, &error, false)) {
        err << kWho << ": " << ShownText(error) << "\n";
        return 1;
    }
    // txTests collects the committed stamps of the Tx tests. The adapter comes from the first test
    // whose adapter field is non-empty.
    std::set<std::string, std::less<>> txTests;
    std::string adapter;
    for (const RecordedTest& test : tests) {
        const JsonFields fields = FieldsOf(test);
        if (FieldText(fields, record_field::kMode) == "Tx")
            txTests.insert(FieldText(fields, record_field::kCommitted));
        if (adapter.empty()) adapter = FieldText(fields, record_field::kCardAdapter);
    }
    const std::filesystem::path journal = TestJournalPath(root);
    SampleSpans spans;
    // The journal is read only when there is a Tx test whose seconds need finding.
    if (!txTests.empty() && !FindTestSamples(journal, txTests, kWho, err, &spans, &error)) {
        err << kWho << ": " << ShownText(error) << "\n";
        return 1;
    }

    FrontSources sources;
    sources.tests = &tests;
    sources.lab = lab;
    // A root whose utility filed tests has its registry; an empty one is not seeded for this.
    if (!tests.empty()) {
        std::string why;
        // A failure leaves handheld empty, and the reason is dropped.
        sources.handheld = ReadHandheldIdentity(root, adapter, &why);
    }
    // For example, a root given as /media/card/ normalizes with its trailing separator, so its
    // filename is empty and the parent path's name, "card", is used.
    sources.rootName = std::filesystem::absolute(root).lexically_normal().filename().string();
    if (sources.rootName.empty()) {
        sources.rootName =
            std::filesystem::absolute(root).lexically_normal().parent_path().filename().string();
    }
    sources.madeBy = VersionText();
    sources.made = now;
    sources.since = options->since;

    // The PDF writer comes first, then the HTML writer, which writes to the temp file or to `out`.
    std::vector<ReportWriter*> writers;
    std::unique_ptr<HtmlReportWriter> html;
    if (pdf) writers.push_back(pdf.get());
    if (options->html) {
        html = std::make_unique<HtmlReportWriter>(htmlFile ? htmlStream : out);
        writers.push_back(html.get());
    }
    BothWriters writer(writers);

    writer.Front(BuildReportFront(sources));
    for (const RecordedTest& test : tests) {
        const JsonFields fields = FieldsOf(test);
        const std::string committed = FieldText(fields, record_field::kCommitted);
        // Sections are made in record order, one per Tx test. A Tx test with no samples in the
        // journal is skipped without a message.
        if (FieldText(fields, record_field::kMode) != "Tx") continue;
        const auto span = spans.find(committed);
        if (span == spans.end()) continue;
        TestSection section;
        // The source reads this test's seconds from the journal span on demand. It shares `error`
        // with the surrounding code, so a read failure reaches the message below.
        const SampleSource read = [&](const std::function<void(const SecondSample&)>& each) {
            return ReadTestSamples(journal, span->second, committed, each, &error);
        };
        if (!BuildTestSection(fields, span->second, read, &section, &error)) {
            err << kWho << ": " << ShownText(error) << "\n";
            return 1;
        }
        writer.Section(section);
    }
    if (!writer.Finish(&error)) {
        err << kWho << ": " << ShownText(error)
            << (options->html == "-" ? " to standard output" : "") << "\n";
        return 1;
    }
    if (htmlFile) {
        // Closing flushes the file and sets the stream's failure state if that final write fails,
        // which the next line checks.
        htmlStream.close();
        if (!htmlStream) {
            err << kWho << ": cannot write " << ShownText(*options->html) << "\n";
            return 1;
        }
    }
    // The HTML file is committed before the PDF file. If the PDF's rename fails, the HTML file has
    // already been replaced.
    for (auto* file : {&htmlFile, &pdfFile}) {
        if (*file && !(*file)->Commit(&error)) {
            err << kWho << ": " << ShownText(error) << "\n";
            return 1;
        }
    }
    for (const auto& file : {options->html, options->pdf}) {
        if (file && *file != "-") {
            // The count goes to err, so standard output carries only the page when the HTML is
            // written there.
            err << kWho << ": " << tests.size() << (tests.size() == 1 ? " test" : " tests")
                << " in " << ShownText(*file) << "\n";
        }
    }
    return 0;
}

}  // namespace

// The single verb reads the root, as RootUse::kRead states, and runs RunReport with its arguments.
std::vector<Verb> ReportVerbs() {
    return {
        {"report", "[--since TIME] [-o FILE] [--pdf FILE] [--operator NAME] [--laboratory NAME]",
         "the test record as a document to file: the equipment, every test and each Tx "
         "test's seconds against the clock, as HTML (to FILE, else standard output) or PDF; "
         "the operator and laboratory are remembered in the device root",
         nullptr, RootUse::kRead, &RunReport},
    };
}

}  // namespace ktp::diag
