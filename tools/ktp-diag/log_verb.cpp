// The log verb: the handheld's test record (one JSON line per test, written by the
// utility) as a table a person reads, or as JSON lines or CSV for other tools.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/test_record_file.h"
#include "base/utc_time.h"
#include "record_view.h"
#include "shown_text.h"
#include "test_record_reader.h"
#include "verbs.h"

namespace ktp::diag {

namespace {

using namespace std::chrono;

enum class Format { kTable, kJson, kCsv };

void PrintTable(const std::vector<RecordedTest>& tests, std::ostream& out) {
    std::vector<std::vector<std::string>> rows = {TableHeadings()};
    for (const RecordedTest& test : tests) rows.push_back(TableRow(test.fields));
    std::vector<size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows) {
        for (size_t k = 0; k < row.size(); ++k) widths[k] = std::max(widths[k], ShownWidth(row[k]));
    }
    for (const auto& row : rows) {
        std::string line;
        for (size_t k = 0; k < row.size(); ++k) {
            line += row[k];
            if (k + 1 < row.size()) line += std::string(widths[k] - ShownWidth(row[k]) + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << line << "\n";
    }
}

void PrintCsv(const std::vector<RecordedTest>& tests, std::ostream& out) {
    std::string header;
    for (const std::string_view column : CsvColumns()) {
        header += (header.empty() ? "" : ",") + std::string(column);
    }
    out << header << "\r\n";
    for (const RecordedTest& test : tests) {
        std::string line;
        bool first = true;
        for (const std::string_view column : CsvColumns()) {
            if (!first) line += ',';
            first = false;
            line += CsvCell(FieldValue(test.fields, column));
        }
        out << line << "\r\n";
    }
}

int RunLog(const std::filesystem::path& root, const std::vector<std::string>& args,
           std::ostream& out, std::ostream& err) {
    Format format = Format::kTable;
    std::optional<UtcMilliseconds> since;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--json" || arg == "--csv") {
            const Format wanted = arg == "--json" ? Format::kJson : Format::kCsv;
            if (format != Format::kTable && format != wanted) {
                err << "ktp-diag: log: --json and --csv exclude each other\n";
                return 1;
            }
            format = wanted;
        } else if (arg == "--since") {
            if (i + 1 >= args.size()) {
                err << "ktp-diag: log: --since needs a time (2024-06-01, 2024-06-01T10:00, 12h)\n";
                return 1;
            }
            std::string why;
            since = ParseSince(args[++i], floor<milliseconds>(system_clock::now()), &why);
            if (!since) {
                err << "ktp-diag: log: --since '" << ShownText(args[i]) << "' " << why << "\n";
                return 1;
            }
        } else {
            err << "ktp-diag: log: unknown argument '" << ShownText(arg) << "'\n";
            return 1;
        }
    }

    const std::filesystem::path path = TestRecordPath(root);
    std::vector<RecordedTest> tests;
    std::string error;
    if (!ReadTestRecord(path, since, "ktp-diag: log", err, &tests, &error)) {
        err << "ktp-diag: log: " << ShownText(error) << "\n";
        return 1;
    }

    switch (format) {
        case Format::kJson:
            for (const RecordedTest& test : tests) out << JsonLineShown(test.line) << "\n";
            break;
        case Format::kCsv:
            PrintCsv(tests, out);
            break;
        case Format::kTable:
            if (tests.empty()) {
                out << "no tests recorded in " << ShownText(path.string());
                if (since) out << " since " << FormatUtc(*since);
                out << "\n";
            } else {
                PrintTable(tests, out);
            }
            break;
    }
    return 0;
}

}  // namespace

std::vector<Verb> LogVerbs() {
    return {
        {"log", "[--json|--csv] [--since TIME]",
         "the test record: every test, its card and how it ended (TIME: 2024-06-01[T10:00] "
         "UTC, or 12h, 7d ago)",
         nullptr, RootUse::kRead, &RunLog},
    };
}

}  // namespace ktp::diag
