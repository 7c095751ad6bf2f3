#pragma once
// Text of the test record on its way to a terminal, a spreadsheet or another tool. The
// record is the utility's, but it is a file anyone with the root can edit: nothing in it may
// drive the terminal (ESC, OSC, C1 controls, bidirectional overrides), start a formula in a
// spreadsheet, or make the output invalid UTF-8.
#include <string>
#include <string_view>

#include "base/json_line.h"

namespace ktp::diag {

// For a table: valid UTF-8 (U+FFFD for each byte that begins no well-formed sequence) with each
// control character (C0, DEL, C1) and each bidirectional override shown as its code, "\x1b" or
// "\u202e", instead of acting.
std::string ShownText(std::string_view text);

// One CSV cell: shown as for a table, quoted when it holds a comma or a quote, and text that
// a spreadsheet would take for a formula (=, +, -, @ first) prefixed with an apostrophe.
// Numbers are numbers, "-1" included.
std::string CsvCell(const JsonValue& value);

// A stored JSON line as --json gives it: the same line, but valid UTF-8 and with raw control
// characters as JSON escapes (a blank one between tokens as a space), so it is still JSON
// and harmless on a terminal.
std::string JsonLineShown(std::string_view line);

}  // namespace ktp::diag
