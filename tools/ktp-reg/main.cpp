// ktp-reg: the registry tool of a device root, with reg.exe's verbs and switches.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/guarded_main.h"
#include "cli/option_reader.h"
#include "cli/shared_options.h"
#include "platform/device_root/device_root.h"
#include "platform/device_root/device_root_lock.h"
#include "platform/registry/reg_file.h"
#include "platform/registry/registry.h"
#include "verbs.h"

namespace {

using ktp::reg::Verb;

static_assert(ktp::kMaxRegFileBytes == 64 * ktp::kMiB, "import's --help names the bound");

constexpr Verb kVerbs[] = {
    {"query", "KEY [/v NAME | /ve] [/s]",
     "print the key's values and sub-keys (/s: the whole subtree)", ktp::reg::RunQuery,
     ktp::RootUse::kRead},
    {"add", "KEY [/v NAME | /ve] [/t TYPE] [/s SEP] [/d DATA] [/f]",
     "create the key, and set a value (/f: overwrite without asking)", ktp::reg::RunAdd},
    {"delete", "KEY [/v NAME | /ve | /va] [/f]",
     "delete the key with its subtree, a value, or every value", ktp::reg::RunDelete},
    {"import", "FILE",
     "apply a .reg file of at most 64 MiB (all of it, or nothing if it is malformed)",
     ktp::reg::RunImport},
    {"export", "KEY FILE [/y]", "write the key and its subtree as a .reg file", ktp::reg::RunExport,
     ktp::RootUse::kRead},
};

void PrintHelp(std::ostream& out) {
    out << "usage: ktp-reg [--root DIR] VERB ARGS...\n"
           "       ktp-reg --help | --version\n"
           "\n"
           "The registry (HKEY_LOCAL_MACHINE) of a device root, with reg.exe's verbs and\n"
           "switches. A verb that changes the registry makes a new root, seeded with the\n"
           "default device registry; query and export need a root that exists.\n"
           "\n"
           "Verbs:\n";
    for (const auto& verb : kVerbs) {
        out << "  " << verb.name << " " << verb.usage << "\n      " << verb.summary << "\n";
    }
    out << "\n"
           "KEY is HKLM\\PATH or HKEY_LOCAL_MACHINE\\PATH. Switches take '/' or '-', in any case.\n"
           "TYPE is REG_SZ (the default), REG_EXPAND_SZ, REG_MULTI_SZ (strings split by SEP,\n"
           "default \\0), REG_DWORD or REG_QWORD (decimal, or hex with 0x), REG_BINARY or\n"
           "REG_NONE (hex digits). /ve names the default value, shown as (Default).\n"
           "Without /f (/y for export) changes to what exists are confirmed on the terminal,\n"
           "and refused when there is none.\n"
           "\n"
           "Options:\n"
           "  --root DIR     the device root, else $KTP_ROOT, else "
        << ktp::DefaultDeviceRoot().string()
        << "\n"
           "  -h, --help     prints this help (VERB --help or VERB /?: the verb's own)\n"
           "  --version      prints the version\n"
           "\n"
           "Exit status: 0 on success, 1 with a one-line error otherwise.\n";
}

bool IsHelp(const std::string& arg) {
    return arg == "--help" || arg == "-h" || arg == "/?";
}

int Main(int argc, char** argv) {
    // Only the tool's own -- options are read here; the verb's reg.exe switches (/v NAME,
    // -f, ...) follow the verb and are read by the verb.
    const ktp::cli::ProgramOptions program{"ktp-reg", PrintHelp};
    ktp::cli::OptionReader options({argv + 1, argv + argc}, ktp::cli::SharedOptions(program));
    std::string rootOption;
    if (const auto status =
            ktp::cli::ReadOptions(options, program, &rootOption, std::cout, std::cerr)) {
        return *status;
    }
    const std::vector<std::string> args = options.Rest();
    if (!args.empty() && IsHelp(args[0])) {  // reg.exe's /?
        PrintHelp(std::cout);
        return 0;
    }
    if (args.empty()) {
        return ktp::reg::Fail(std::cerr, "no verb given (ktp-reg --help lists them)");
    }
    std::string name = args[0];
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    for (const auto& verb : kVerbs) {
        if (verb.name != name) continue;
        if (!rest.empty() && IsHelp(rest[0])) {
            std::cout << "usage: ktp-reg [--root DIR] " << verb.name << " " << verb.usage << "\n"
                      << verb.summary << "\n";
            return 0;
        }
        const auto root = ktp::ResolveDeviceRoot(rootOption);
        std::string error;
        auto registry = ktp::OpenDeviceRegistry(root, verb.use, &error);
        if (!registry) return ktp::reg::Fail(std::cerr, error);
        std::unique_ptr<ktp::DeviceRootLock> lock;
        if (verb.use == ktp::RootUse::kExclusive) {
            lock = ktp::DeviceRootLock::Take(root, &error);
            if (!lock) return ktp::reg::Fail(std::cerr, error);
        }
        registry->SetBusyNotice([] {
            std::cerr << "ktp-reg: waiting for another process to finish writing the registry...\n";
        });
        return verb.run(*registry, rest, std::cout, std::cerr);
    }
    return ktp::reg::Fail(std::cerr, "unknown verb '" + args[0] + "' (ktp-reg --help lists them)");
}

}  // namespace

int main(int argc, char** argv) {
    return ktp::cli::GuardedMain("ktp-reg", [&] { return Main(argc, argv); });
}
