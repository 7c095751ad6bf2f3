#pragma once
// What the reading verbs show of one recorded test: the cells of log's tables, the CSV's
// columns, and the texts the report shares with them. Every text is shown as ShownText has it;
// a figure the record lacks (an older record, a test that never got that far) is "-".
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_line.h"

namespace ktp::diag {

// log's table: the columns that fit 100 characters, or every column (--wide).
std::vector<std::string> TableHeadings(bool wide);
std::vector<std::string> TableRow(const JsonFields& fields, bool wide);

// The record's fields as CSV columns, named by their path; the columns of earlier records
// first, in their order, so that a sheet built on them still reads.
const std::vector<std::string_view>& CsvColumns();

// Characters (code points) of UTF-8 text, for lining up columns.
size_t ShownWidth(std::string_view text);
// The text cut to `width` characters, its last one "…" when cut.
std::string CutToWidth(std::string_view text, size_t width);

// H:MM:SS from commit to end; "-" when the test has no end (its run was killed).
std::string CommitToEnd(const JsonFields& fields);
// "0:00:10.1" from the record's seconds ("10.1"); "-" when it has none.
std::string SecondsAsClock(const std::string& seconds);
// "9,512,345" from the record's "9512345"; other text as it is, "-" for none.
std::string Grouped(const std::string& number);
// "95.30%" from the record's "0.9530"; "-" for none.
std::string Percent(const std::string& fraction);
// How the test ended, in words: the record's own, else said from its end code.
std::string EndInWords(const JsonFields& fields);
// "0 (driver units)": the power setting has no unit of its own.
std::string PowerWithUnit(const JsonFields& fields);
// "2024-06-04 13:24:57.000" from the stored "2024-06-04T13:24:57.000Z"; "-" for none.
std::string InstantText(const std::string& stored);

}  // namespace ktp::diag
