// The log verb: the handheld's test record (one JSON line per test, written by the
// utility) as a table a person reads, or as JSON lines or CSV for other tools.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_object.h"
#include "base/utc_time.h"
#include "lab_identity.h"
#include "record/record_file.h"
#include "record/record_reader.h"
#include "record/schema.h"
#include "record_view.h"
#include "shown_text.h"
#include "since_option.h"
#include "verbs.h"

namespace ktp::diag {

namespace {

using namespace std::chrono;

enum class Format { kTable, kJson, kCsv };

// The stored line with who filed it, when the root remembers that, as its first fields.
std::string WithLabIdentity(const std::string& line, const LabIdentity& lab) {
    if (lab.operatorName.empty() && lab.laboratory.empty()) return line;
    if (line.size() < 2 || line.front() != '{') return line;
    JsonObject fields;
    fields.Text("operator", lab.operatorName).Text("laboratory", lab.laboratory);
    const std::string added = fields.str();
    const std::string rest = line.substr(1);
    const bool empty = rest.find_first_not_of(" \t") == rest.find('}');
    return "{" + added.substr(1, added.size() - 2) + (empty ? "" : ", ") + rest;
}

// A terminal of 100 columns holds each line; --wide gives every column, as wide as it is.
constexpr size_t kNarrowWidth = 100;

void PrintTable(const std::vector<RecordedTest>& tests, bool wide, std::ostream& out) {
    std::vector<std::vector<std::string>> rows = {TableHeadings(wide)};
    for (const RecordedTest& test : tests) rows.push_back(TableRow(test.fields, wide));
    std::vector<size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows) {
        for (size_t k = 0; k < row.size(); ++k) widths[k] = std::max(widths[k], ShownWidth(row[k]));
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        const auto& row = rows[r];
        std::string line;
        for (size_t k = 0; k < row.size(); ++k) {
            line += row[k];
            if (k + 1 < row.size()) line += std::string(widths[k] - ShownWidth(row[k]) + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (wide) {
            out << line << "\n";
            continue;
        }
        out << CutToWidth(line, kNarrowWidth) << "\n";
        // What the card or a message box said, on a line of its own below the test's.
        if (r == 0) continue;
        const std::string message =
            ShownText(FieldText(tests[r - 1].fields, record_field::kMessage));
        if (!message.empty()) out << CutToWidth("    " + message, kNarrowWidth) << "\n";
    }
}

void PrintCsv(const std::vector<RecordedTest>& tests, const LabIdentity& lab, std::ostream& out) {
    std::string header;
    for (const std::string_view column : CsvColumns()) {
        header += (header.empty() ? "" : ",") + std::string(column);
    }
    out << header << ",operator,laboratory\r\n";
    const auto text = [](const std::string& value) {
        return CsvCell({JsonValue::Kind::kText, value});
    };
    const std::string labCells = "," + text(lab.operatorName) + "," + text(lab.laboratory);
    for (const RecordedTest& test : tests) {
        std::string line;
        bool first = true;
        for (const std::string_view column : CsvColumns()) {
            if (!first) line += ',';
            first = false;
            line += CsvCell(FieldValue(test.fields, column));
        }
        out << line << labCells << "\r\n";
    }
}

int RunLog(const std::filesystem::path& root, const std::vector<std::string>& args,
           std::ostream& out, std::ostream& err) {
    Format format = Format::kTable;
    bool wide = false;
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
        } else if (arg == "--wide") {
            wide = true;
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

    const LabIdentity lab = ReadLabIdentity(root);
    switch (format) {
        case Format::kJson:
            for (const RecordedTest& test : tests) {
                out << WithLabIdentity(JsonLineShown(test.line), lab) << "\n";
            }
            break;
        case Format::kCsv:
            PrintCsv(tests, lab, out);
            break;
        case Format::kTable:
            if (tests.empty()) {
                out << "no tests recorded in " << ShownText(path.string());
                if (since) out << " since " << FormatUtc(*since);
                out << "\n";
            } else {
                PrintTable(tests, wide, out);
            }
            break;
    }
    return 0;
}

}  // namespace

std::vector<Verb> LogVerbs() {
    return {
        {"log", "[--wide|--json|--csv] [--since TIME]",
         "the test record in the order committed, in 100 columns (--wide: all of them; "
         "TIME: 2024-06-01[T10:00] UTC, or 12h, 7d ago)",
         nullptr, RootUse::kRead, &RunLog},
    };
}

}  // namespace ktp::diag
