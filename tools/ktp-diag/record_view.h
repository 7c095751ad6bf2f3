#pragma once
// What the reading verbs show of one recorded test: the table's columns (log, report) and
// the CSV's. Every text is shown as ShownText has it.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_line.h"

namespace ktp::diag {

std::vector<std::string> TableHeadings();
std::vector<std::string> TableRow(const JsonFields& fields);

// The record's fields as CSV columns, named by their path; the columns of earlier records
// first, in their order, so that a sheet built on them still reads.
const std::vector<std::string_view>& CsvColumns();

// Characters (code points) of UTF-8 text, for lining up columns.
size_t ShownWidth(std::string_view text);

// H:MM:SS from commit to end; "-" when the test has no end (its run was killed).
std::string CommitToEnd(const JsonFields& fields);

}  // namespace ktp::diag
