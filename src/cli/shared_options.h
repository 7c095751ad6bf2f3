#pragma once
// The options every program reads alike: --help (also -h), --version and, for a program that
// works on a device root, --root DIR. A program adds its own options after these and handles
// them; anything else is refused in one line with exit status 1.
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/option_reader.h"

namespace ktp::cli {

inline constexpr int kRoot = 0x101;
inline constexpr option kRootOption{"root", required_argument, nullptr, kRoot};

struct ProgramOptions {
    std::string_view name;                         // "ktp-diag": for --version and errors
    std::function<void(std::ostream&)> printHelp;  // what --help prints
    bool takesRoot = true;                         // --root DIR
};

// The shared options, to begin a program's own list with.
std::vector<option> SharedOptions(const ProgramOptions& program);

// Handles one of the program's own options (or one it refused for a missing value): the
// exit status to end with, or nullopt to go on. nullopt for a missing value means "not mine".
using OwnOption = std::function<std::optional<int>(int c, const OptionReader& reader)>;

// Reads `reader`'s options to their end. --help and --version print and end the program
// with 0; --root sets *root; the program's own options go to `own`. A refused option ends it
// with 1 and one line on err: "NAME: unknown option '--frob' (see NAME --help)",
// "NAME: --root needs a directory". Returns the exit status when the program ends here.
std::optional<int> ReadOptions(OptionReader& reader, const ProgramOptions& program,
                               std::string* root, std::ostream& out, std::ostream& err,
                               const OwnOption& own = {});

// The same on `args` (what follows the program's name, or its verb) with the shared options
// and `own`: the arguments after the options go to *rest.
std::optional<int> ReadCommandLine(const ProgramOptions& program, std::vector<std::string> args,
                                   std::string* root, std::vector<std::string>* rest,
                                   std::ostream& out, std::ostream& err,
                                   const std::vector<option>& own = {},
                                   const OwnOption& readOwn = {});

// A program's one-line error, "NAME: message" on err; returns the exit status 1.
int Fail(std::ostream& err, std::string_view program, std::string_view message);

}  // namespace ktp::cli
