// ktp-diag: a technician's diagnostic tool. Runs one operation of the utility on a device
// root and prints its result as JSON.
#include <iostream>
#include <string>
#include <vector>

#include "cli/guarded_main.h"
#include "cli/options_help.h"
#include "cli/verb_program.h"
#include "platform/host_platform/host_platform.h"
#include "verbs.h"

namespace {

std::vector<ktp::diag::Verb> AllVerbs() {
    std::vector<ktp::diag::Verb> verbs;
    for (auto group : {ktp::diag::ConfigVerbs(), ktp::diag::DriverVerbs(), ktp::diag::FloodVerbs(),
                       ktp::diag::LogVerbs(), ktp::diag::ReportVerbs()}) {
        verbs.insert(verbs.end(), group.begin(), group.end());
    }
    return verbs;
}

void PrintHelp(std::ostream& out, const std::vector<ktp::diag::Verb>& verbs) {
    out << "usage: ktp-diag [--root DIR] VERB [ARGS...]\n"
           "       ktp-diag --help | --version\n"
           "\n"
           "Runs one operation of the utility on a device root and prints its result as JSON\n"
           "(log: the test record as a table, or JSON lines or CSV; report: as an HTML page).\n"
           "\n"
           "Verbs:\n";
    for (const auto& verb : verbs) {
        std::string line = "  " + std::string(verb.name);
        if (!verb.usage.empty()) line += " " + std::string(verb.usage);
        if (line.size() < 40) line.resize(40, ' ');
        out << line << " " << verb.summary << "\n";
    }
    out << "\n" << ktp::diag::kSelectionCodes;
    ktp::cli::PrintOptionsHelp(out, {.helpNote = " (VERB --help: the verb's own)"});
    out << "\n"
           "Exit status: 0 when the operation ran and its result is a success; 1 for a bad\n"
           "command line or a device root that cannot be opened (nothing ran); 2 when the\n"
           "operation ran and failed: a \"result\" other than 0 (5 for stage), or a flood\n"
           "whose generator did not start or did not stop.\n";
}

// The runner's row of a verb: one on the registry and devices runs on the host's services
// wired on the root the runner opened; one on the root's files gets its path.
ktp::cli::Verb RunnerVerb(const ktp::diag::Verb& verb) {
    ktp::cli::Verb row{
        .name = verb.name, .usage = verb.usage, .summary = verb.summary, .use = verb.use};
    if (verb.usage.find("MODE RATE") != std::string_view::npos) {
        row.moreHelp = ktp::diag::kSelectionCodes;
    }
    if (verb.runOnRoot != nullptr) {
        row.need = verb.use == ktp::RootUse::kRead ? ktp::cli::RootNeed::kExisting
                                                   : ktp::cli::RootNeed::kPath;
        row.run = [run = verb.runOnRoot](ktp::cli::VerbCall& call) {
            return run(call.root, call.args, call.out, call.err);
        };
    } else {
        row.run = [run = verb.run](ktp::cli::VerbCall& call) {
            const auto host = ktp::HostPlatform::On(std::move(call.opened));
            return run(host->platform(), call.args, call.out, call.err);
        };
    }
    return row;
}

int Main(int argc, char** argv) {
    const auto verbs = AllVerbs();
    std::vector<ktp::cli::Verb> rows;
    for (const auto& verb : verbs) rows.push_back(RunnerVerb(verb));
    return ktp::cli::RunVerbProgram(
        {.program = {"ktp-diag", [&verbs](std::ostream& out) { PrintHelp(out, verbs); }}}, rows,
        {argv + 1, argv + argc}, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
    return ktp::cli::GuardedMain("ktp-diag", [&] { return Main(argc, argv); });
}
