#pragma once
// A program of verbs, "PROGRAM [--root DIR] VERB ARGS...": reads the shared options, finds
// the verb in the program's table, answers VERB --help, opens the device root as the verb's
// row asks and runs the verb. No verb, or one not in the table, ends the program with one line
// and exit status 1.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/shared_options.h"
#include "platform/device_root/device_root.h"
#include "platform/device_root/opened_device_root.h"

namespace ktp::cli {

// What the runner makes of the device root before the verb runs.
enum class RootNeed {
    kPath,      // the path only: the verb opens what it needs itself
    kExisting,  // a root to read, which must exist: nothing is made
    kOpened,    // prepared and its registry open for the row's use, its lock held for
                // RootUse::kExclusive (OpenedDeviceRoot)
};

// One run of a verb.
struct VerbCall {
    std::filesystem::path root;
    std::unique_ptr<OpenedDeviceRoot> opened;  // kOpened: the root as opened; the verb may take it
    std::vector<std::string> args;             // after the verb (and its options, where it has any)
    std::ostream& out;
    std::ostream& err;
};

// A verb's options, read after the verb as before it (the shared ones too: --root again);
// with them, any other argument is refused, and --help prints the program's help.
struct VerbOptions {
    std::vector<option> own;
    OwnOption read;
};

struct Verb {
    std::string_view name{};
    std::string_view usage{};    // the arguments after the verb
    std::string_view summary{};  // one line for VERB --help
    std::function<int(VerbCall& call)> run{};
    RootNeed need = RootNeed::kOpened;
    RootUse use = RootUse::kExclusive;
    std::string_view moreHelp{};           // a paragraph VERB --help adds
    std::optional<VerbOptions> options{};  // none: the arguments go to the verb as given
};

struct VerbProgram {
    ProgramOptions program{};      // its name and --help
    bool verbsInAnyCase = false;   // "QUERY" runs query
    std::string_view otherHelp{};  // asks for help as --help does, such as "/?"
};

// Runs `args` (what follows the program's name); the exit status.
int RunVerbProgram(const VerbProgram& program, const std::vector<Verb>& verbs,
                   std::vector<std::string> args, std::ostream& out, std::ostream& err);

}  // namespace ktp::cli
