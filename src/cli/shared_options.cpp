/*
 * Reads a program's command line against the shared options plus its own. ReadCommandLine builds
 * the option list and the reader. ReadOptions loops until the options end, handling help, version
 * and root itself and passing other options to the program's handler. A returned status ends the
 * program; nullopt means go on with the remaining arguments.
 */
#include "cli/shared_options.h"

#include "base/program_version.h"

namespace ktp::cli {

std::vector<option> SharedOptions(const ProgramOptions& program) {
    std::vector<option> options = {kHelpOption, kVersionOption};
    if (program.takesRoot) options.push_back(kRootOption);
    return options;
}

std::optional<int> ReadOptions(OptionReader& reader, const ProgramOptions& program,
                               std::string* root, std::ostream& out, std::ostream& err,
                               const OwnOption& own) {
    for (int c; (c = reader.Next()) != OptionReader::kEnd;) {
        if (c == kHelp) {
            program.printHelp(out);
            return 0;
        }
        if (c == kVersion) {
            PrintVersion(out, program.name);
            return 0;
        }
        // A --root without a value comes back as kMissingValue, so it is matched here by name and
        // gets the directory message instead of the generic one.
        if (c == kRoot || (c == OptionReader::kMissingValue && reader.name() == "--root")) {
            // An empty root would fall back to $KTP_ROOT or the default: not what was asked.
            if (reader.value().empty()) return Fail(err, program.name, "--root needs a directory");
            *root = reader.value();
            continue;
        }
        if (c != OptionReader::kUnknown && own) {
            if (const std::optional<int> status = own(c, reader)) return status;
            // A missing value that the handler declined with nullopt falls through to the generic
            // error; for other codes, nullopt means handled.
            if (c != OptionReader::kMissingValue) continue;
        }
        return Fail(err, program.name,
                    reader.error() + " (see " + std::string(program.name) + " --help)");
    }
    return std::nullopt;
}

std::optional<int> ReadCommandLine(const ProgramOptions& program, std::vector<std::string> args,
                                   std::string* root, std::vector<std::string>* rest,
                                   std::ostream& out, std::ostream& err,
                                   const std::vector<option>& own, const OwnOption& readOwn) {
    std::vector<option> accepted = SharedOptions(program);
    accepted.insert(accepted.end(), own.begin(), own.end());
    // Uses the default kOptionsFirst order, so Rest starts at the first argument that is not an
    // option, such as a verb.
    OptionReader reader(std::move(args), accepted);
    if (const auto status = ReadOptions(reader, program, root, out, err, readOwn)) return status;
    *rest = reader.Rest();
    return std::nullopt;
}

int Fail(std::ostream& err, std::string_view program, std::string_view message) {
    err << program << ": " << message << "\n";
    return 1;
}

}  // namespace ktp::cli
