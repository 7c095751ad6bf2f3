// ktp-reg: the registry tool of a device root, with reg.exe's verbs and switches.
#include <iostream>
#include <string>
#include <vector>

#include "cli/guarded_main.h"
#include "cli/options_help.h"
#include "cli/verb_program.h"
#include "platform/registry/reg_file.h"
#include "platform/registry/registry.h"
#include "verbs.h"

namespace {

using ktp::cli::Verb;
using RegistryVerb = int (*)(ktp::Registry& reg, const std::vector<std::string>& args,
                             std::ostream& out, std::ostream& err);

static_assert(ktp::kMaxRegFileBytes == 64 * ktp::kMiB, "import's --help names the bound");

// A verb on the root's registry, which the runner opened for it; a wait for another process's
// write is said as it begins.
std::function<int(ktp::cli::VerbCall&)> OnRegistry(RegistryVerb run) {
    return [run](ktp::cli::VerbCall& call) {
        ktp::Registry& registry = *call.opened->registry;
        registry.SetBusyNotice([] {
            std::cerr << "ktp-reg: waiting for another process to finish writing the registry...\n";
        });
        return run(registry, call.args, call.out, call.err);
    };
}

// A verb that changes the registry holds the device root's lock for its run.
const std::vector<Verb> kVerbs = {
    {.name = "query",
     .usage = "KEY [/v NAME | /ve] [/s]",
     .summary = "print the key's values and sub-keys (/s: the whole subtree)",
     .run = OnRegistry(ktp::reg::RunQuery),
     .use = ktp::RootUse::kRead},
    {.name = "add",
     .usage = "KEY [/v NAME | /ve] [/t TYPE] [/s SEP] [/d DATA] [/f]",
     .summary = "create the key, and set a value (/f: overwrite without asking)",
     .run = OnRegistry(ktp::reg::RunAdd)},
    {.name = "delete",
     .usage = "KEY [/v NAME | /ve | /va] [/f]",
     .summary = "delete the key with its subtree, a value, or every value",
     .run = OnRegistry(ktp::reg::RunDelete)},
    {.name = "import",
     .usage = "FILE",
     .summary = "apply a .reg file of at most 64 MiB (all of it, or nothing if it is malformed)",
     .run = OnRegistry(ktp::reg::RunImport)},
    {.name = "export",
     .usage = "KEY FILE [/y]",
     .summary = "write the key and its subtree as a .reg file",
     .run = OnRegistry(ktp::reg::RunExport),
     .use = ktp::RootUse::kRead},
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
           "and refused when there is none.\n";
    ktp::cli::PrintOptionsHelp(out, {.helpNote = " (VERB --help or VERB /?: the verb's own)"});
    out << "\n"
           "Exit status: 0 on success, 1 with a one-line error otherwise.\n";
}

}  // namespace

int main(int argc, char** argv) {
    // Only the tool's own -- options are read before the verb; the verb's reg.exe switches
    // (/v NAME, -f, ...) follow it and are read by the verb.
    return ktp::cli::GuardedMain("ktp-reg", [&] {
        return ktp::cli::RunVerbProgram(
            {.program = {ktp::reg::kName, PrintHelp}, .verbsInAnyCase = true, .otherHelp = "/?"},
            kVerbs, {argv + 1, argv + argc}, std::cout, std::cerr);
    });
}
