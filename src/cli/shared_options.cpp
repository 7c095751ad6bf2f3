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
    const auto refuse = [&](const std::string& message) {
        err << program.name << ": " << message << "\n";
        return 1;
    };
    for (int c; (c = reader.Next()) != OptionReader::kEnd;) {
        if (c == kHelp) {
            program.printHelp(out);
            return 0;
        }
        if (c == kVersion) {
            PrintVersion(out, program.name);
            return 0;
        }
        if (c == kRoot || (c == OptionReader::kMissingValue && reader.name() == "--root")) {
            // An empty root would fall back to $KTP_ROOT or the default: not what was asked.
            if (reader.value().empty()) return refuse("--root needs a directory");
            *root = reader.value();
            continue;
        }
        if (c != OptionReader::kUnknown && own) {
            if (const std::optional<int> status = own(c, reader)) return status;
            if (c != OptionReader::kMissingValue) continue;
        }
        return refuse(reader.error() + " (see " + std::string(program.name) + " --help)");
    }
    return std::nullopt;
}

}  // namespace ktp::cli
