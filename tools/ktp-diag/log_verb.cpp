// The log verb: the handheld's test record (one JSON line per test, written by the
// utility) as a table a person reads, or as JSON lines or CSV for other tools.
#include <charconv>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/test_record_file.h"
#include "json_line.h"
#include "platform/utc_time.h"
#include "verbs.h"

namespace ktp::diag {

namespace {

using namespace std::chrono;

enum class Format { kTable, kJson, kCsv };

struct Record {
    std::string line;  // as stored
    JsonFields fields;
};

std::string FieldText(const JsonFields& fields, std::string_view name) {
    const auto found = fields.find(name);
    if (found == fields.end() || found->second.kind == JsonValue::Kind::kNull) return "";
    return found->second.text;
}

// "2024-06-01", "2024-06-01T10:00[:SS]" (UTC), or a time ago: "90s", "30m", "12h", "7d".
std::optional<WallTime> ParseSince(const std::string& text, WallTime now) {
    if (const auto time = ParseUtc(text)) return time;
    if (text.size() < 2) return std::nullopt;
    uint32_t count = 0;
    const char* last = text.data() + text.size() - 1;
    const auto [end, ec] = std::from_chars(text.data(), last, count);
    if (ec != std::errc() || end != last) return std::nullopt;
    switch (*last) {
        case 's':
            return now - seconds(count);
        case 'm':
            return now - minutes(count);
        case 'h':
            return now - hours(count);
        case 'd':
            return now - days(count);
        default:
            return std::nullopt;
    }
}

// "2024-06-01 10:00:02" from the stored "2024-06-01T10:00:02.123Z".
std::string ShortTime(const std::string& stored) {
    if (stored.size() < 19) return stored;
    std::string shown = stored.substr(0, 19);
    shown[10] = ' ';
    return shown;
}

// H:MM:SS from commit to end; "-" when the test has no end (its run was killed).
std::string Duration(const JsonFields& fields) {
    const auto committed = ParseUtc(FieldText(fields, "committed"));
    const auto ended = ParseUtc(FieldText(fields, "ended"));
    if (!committed || !ended || *ended < *committed) return "-";
    const auto total = duration_cast<seconds>(*ended - *committed).count();
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(total / 3600),
                  static_cast<long long>(total / 60 % 60), static_cast<long long>(total % 60));
    return text;
}

std::string OrDash(const std::string& text) {
    return text.empty() ? "-" : text;
}

void PrintTable(const std::vector<Record>& records, std::ostream& out) {
    std::vector<std::vector<std::string>> rows = {
        {"committed (UTC)", "test", "channel", "rate", "power", "time-out", "card", "driver",
         "adapter", "domain", "end", "duration", "datagrams", "message"}};
    for (const Record& record : records) {
        const JsonFields& f = record.fields;
        rows.push_back({ShortTime(FieldText(f, "committed")), FieldText(f, "mode"),
                        FieldText(f, "channel"), FieldText(f, "rate"), FieldText(f, "power"),
                        FieldText(f, "timeout"), FieldText(f, "card.type"),
                        FieldText(f, "card.driver_version"), OrDash(FieldText(f, "card.adapter")),
                        FieldText(f, "card.reg_domain"), FieldText(f, "end"), Duration(f),
                        OrDash(FieldText(f, "datagrams")), FieldText(f, "message")});
    }
    std::vector<size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows) {
        for (size_t k = 0; k < row.size(); ++k) widths[k] = std::max(widths[k], row[k].size());
    }
    for (const auto& row : rows) {
        std::string line;
        for (size_t k = 0; k < row.size(); ++k) {
            line += row[k];
            if (k + 1 < row.size()) line += std::string(widths[k] - row[k].size() + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << line << "\n";
    }
}

std::string CsvCell(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

void PrintCsv(const std::vector<Record>& records, std::ostream& out) {
    static const char* const kColumns[] = {"committed",    "ended",
                                           "card.type",    "card.driver_version",
                                           "card.adapter", "card.reg_domain",
                                           "mode",         "channel",
                                           "rate",         "rate_code",
                                           "power",        "timeout",
                                           "time",         "end",
                                           "message",      "datagrams",
                                           "send_errors"};
    std::string header;
    for (const char* column : kColumns) header += (header.empty() ? "" : ",") + std::string(column);
    out << header << "\r\n";
    for (const Record& record : records) {
        std::string line;
        bool first = true;
        for (const char* column : kColumns) {
            if (!first) line += ',';
            first = false;
            line += CsvCell(FieldText(record.fields, column));
        }
        out << line << "\r\n";
    }
}

int RunLog(const std::filesystem::path& root, const std::vector<std::string>& args,
           std::ostream& out, std::ostream& err) {
    Format format = Format::kTable;
    std::optional<WallTime> since;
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
            since = ParseSince(args[++i], system_clock::now());
            if (!since) {
                err << "ktp-diag: log: --since '" << args[i]
                    << "' is not a time (2024-06-01, 2024-06-01T10:00 in UTC, or 90s, 30m, 12h, "
                       "7d ago)\n";
                return 1;
            }
        } else {
            err << "ktp-diag: log: unknown argument '" << arg << "'\n";
            return 1;
        }
    }

    const std::filesystem::path path = TestRecordPath(root);
    std::vector<Record> records;
    std::ifstream file(path, std::ios::binary);
    size_t number = 0;
    for (std::string line; std::getline(file, line);) {
        ++number;
        if (line.empty()) continue;
        std::optional<JsonFields> fields = ParseJsonLine(line);
        const std::optional<WallTime> committed =
            fields ? ParseUtc(FieldText(*fields, "committed")) : std::nullopt;
        if (!committed) {
            // One bad line (a disk that filled up, say) must not hide the other tests.
            err << "ktp-diag: log: line " << number << " of " << path.string()
                << " is not a test record; skipped\n";
            continue;
        }
        if (since && *committed < *since) continue;
        records.push_back({std::move(line), std::move(*fields)});
    }

    switch (format) {
        case Format::kJson:
            for (const Record& record : records) out << record.line << "\n";
            break;
        case Format::kCsv:
            PrintCsv(records, out);
            break;
        case Format::kTable:
            if (records.empty()) {
                out << "no tests recorded in " << path.string();
                if (since) out << " since " << FormatUtc(*since);
                out << "\n";
            } else {
                PrintTable(records, out);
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
