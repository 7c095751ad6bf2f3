// ktp-diag: a technician's diagnostic tool. Runs one operation of the utility on a device
// root and prints its result as JSON.
#include <iostream>
#include <string>
#include <vector>

#include "cli/guarded_main.h"
#include "cli/option_reader.h"
#include "cli/program_version.h"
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
           "The device root is --root DIR, else $KTP_ROOT, else "
        << ktp::DefaultDeviceRoot().string()
        << ".\n"
           "\n"
           "verbs:\n";
    for (const auto& verb : verbs) {
        std::string line = "  " + std::string(verb.name);
        if (!verb.usage.empty()) line += " " + std::string(verb.usage);
        if (line.size() < 40) line.resize(40, ' ');
        out << line << " " << verb.summary << "\n";
    }
    out << "\n"
           "Exit status: 0 when the operation ran and its result is a success; 1 for a bad\n"
           "command line or a device root that cannot be opened (nothing ran); 2 when the\n"
           "operation ran and failed: a \"result\" other than 0 (5 for stage), or a flood\n"
           "whose generator did not start or did not stop.\n";
}

int Main(int argc, char** argv) {
    const auto verbs = AllVerbs();
    enum { kRoot = ktp::cli::kFirstOwnOption };
    ktp::cli::OptionReader options({argv + 1, argv + argc},
                                   {ktp::cli::kHelpOption,
                                    ktp::cli::kVersionOption,
                                    {"root", required_argument, nullptr, kRoot}});
    std::string rootOption;
    for (int c; (c = options.Next()) != ktp::cli::OptionReader::kEnd;) {
        switch (c) {
            case ktp::cli::kHelp:
                PrintHelp(std::cout, verbs);
                return 0;
            case ktp::cli::kVersion:
                ktp::cli::PrintVersion(std::cout, "ktp-diag");
                return 0;
            case kRoot:
                rootOption = options.value();
                break;
            case ktp::cli::OptionReader::kMissingValue:
                std::cerr << "ktp-diag: --root needs a directory\n";
                return 1;
            default:
                std::cerr << "ktp-diag: " << options.error() << " (see --help)\n";
                return 1;
        }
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
            return 0;
        }
        if (verb.runOnRoot != nullptr) {
            return verb.runOnRoot(ktp::ResolveDeviceRoot(rootOption), rest, std::cout, std::cerr);
        }
        std::string error;
        auto wired = ktp::HostPlatform::Open(ktp::ResolveDeviceRoot(rootOption), verb.use, &error);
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
