#pragma once
// The options part of every program's --help: --root DIR, the program's own options, then
// -h/--help and --version, each described from one column.
#include <cstddef>
#include <ostream>
#include <string_view>

namespace ktp::cli {

struct OptionsHelp {
    size_t column = 17;             // where the descriptions begin
    bool rootOnItsOwnLine = false;  // the default root below --root's line, for a wide column
    std::string_view own{};         // the program's own options' lines, after --root's
    std::string_view helpNote{};    // after "prints this help", such as " (VERB --help: ...)"
    std::string_view last{};        // lines after --version's
};

// A blank line, "Options:" and the options' lines.
void PrintOptionsHelp(std::ostream& out, const OptionsHelp& help);

}  // namespace ktp::cli
