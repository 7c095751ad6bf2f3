// ktp-diag: a technician's diagnostic tool. Runs one operation of the utility on a device
// root and prints its result as JSON.
#include <iostream>
#include <string>
#include <vector>

#include "cli/guarded_main.h"
#include "cli/option_reader.h"
#include "cli/shared_options.h"
#include "platform/device_root/device_root.h"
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
    out << "\n"
        << ktp::diag::kSelectionCodes
        << "\n"
           "Options:\n"
           "  --root DIR     the device root, else $KTP_ROOT, else "
        << ktp::DefaultDeviceRoot().string()
        << "\n"
           "  -h, --help     prints this help (VERB --help: the verb's own)\n"
           "  --version      prints the version\n"
           "\n"
           "Exit status: 0 when the operation ran and its result is a success; 1 for a bad\n"
           "command line or a device root that cannot be opened (nothing ran); 2 when the\n"
           "operation ran and failed: a \"result\" other than 0 (5 for stage), or a flood\n"
           "whose generator did not start or did not stop.\n";
}

int Main(int argc, char** argv) {
    const auto verbs = AllVerbs();
    const ktp::cli::ProgramOptions program{"ktp-diag",
                                           [&verbs](std::ostream& out) { PrintHelp(out, verbs); }};
    ktp::cli::OptionReader options({argv + 1, argv + argc}, ktp::cli::SharedOptions(program));
    std::string rootOption;
    if (const auto status =
            ktp::cli::ReadOptions(options, program, &rootOption, std::cout, std::cerr)) {
        return *status;
    }
    const std::vector<std::string> args = options.Rest();
    if (args.empty()) {
        std::cerr << "ktp-diag: no verb given (ktp-diag --help lists them)\n";
        return 1;
    }
    const std::string& name = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    for (const auto& verb : verbs) {
        if (verb.name != name) continue;
        if (!rest.empty() && (rest[0] == "--help" || rest[0] == "-h")) {
            std::cout << "usage: ktp-diag [--root DIR] " << verb.name << " " << verb.usage << "\n"
                      << verb.summary << "\n";
            if (verb.usage.find("MODE RATE") != std::string_view::npos) {
                std::cout << "\n" << ktp::diag::kSelectionCodes;
            }
            return 0;
        }
        const auto root = ktp::ResolveDeviceRoot(rootOption);
        std::string error;
        if (verb.runOnRoot != nullptr) {
            if (verb.use == ktp::RootUse::kRead && !ktp::RootToReadExists(root, &error)) {
                std::cerr << "ktp-diag: " << error << "\n";
                return 1;
            }
            return verb.runOnRoot(root, rest, std::cout, std::cerr);
        }
        auto wired = ktp::HostPlatform::Open(root, verb.use, &error);
        if (!wired) {
            std::cerr << "ktp-diag: " << error << "\n";
            return 1;
        }
        return verb.run(wired->platform(), rest, std::cout, std::cerr);
    }
    std::cerr << "ktp-diag: unknown verb '" << name << "' (ktp-diag --help lists them)\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    return ktp::cli::GuardedMain("ktp-diag", [&] { return Main(argc, argv); });
}
