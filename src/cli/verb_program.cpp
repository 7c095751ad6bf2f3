/*
 * Runs one command line of a verb program. ReadCommandLine reads the shared options, the first
 * leftover word is looked up in the verb table, and the words after it either go through a second
 * options pass with the verb's own options or reach the verb as given. The device root is then
 * resolved and, by the verb's RootNeed, kept as a path, checked to exist or opened, before the
 * verb's run function gives the exit status.
 */
#include "cli/verb_program.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace ktp::cli {
namespace {

std::string Lower(std::string text) {
    // The cast through unsigned char keeps std::tolower defined for bytes with the high bit set.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

const Verb* FindVerb(const VerbProgram& program, const std::vector<Verb>& verbs,
                     const std::string& given) {
    // Only the given word is folded, so with verbsInAnyCase a table name must itself be lowercase
    // to match: "QUERY" finds "query" but never "Query". When names repeat, the first match wins.
    const std::string name = program.verbsInAnyCase ? Lower(given) : given;
    const auto found = std::find_if(verbs.begin(), verbs.end(),
                                    [&](const Verb& verb) { return verb.name == name; });
    // The pointer is into verbs and stays valid while that vector is unchanged.
    return found == verbs.end() ? nullptr : &*found;
}

void PrintVerbHelp(std::ostream& out, std::string_view program, const Verb& verb) {
    // Prints a line such as "usage: PROGRAM [--root DIR] query NAME", then the summary on its own
    // line.
    out << "usage: " << program << " [--root DIR] " << verb.name << " " << verb.usage << "\n"
        << verb.summary << "\n";
    if (!verb.moreHelp.empty()) out << "\n" << verb.moreHelp;
}

}  // namespace

int RunVerbProgram(const VerbProgram& program, const std::vector<Verb>& verbs,
                   std::vector<std::string> args, std::ostream& out, std::ostream& err) {
    const ProgramOptions& options = program.program;
    const std::string_view name = options.name;
    // otherHelp counts only when it is set.
    const auto isHelp = [&](const std::string& arg) {
        return arg == "--help" || arg == "-h" ||
               (!program.otherHelp.empty() && arg == program.otherHelp);
    };
    std::string rootOption;
    std::vector<std::string> rest;
    if (const auto status =
            ReadCommandLine(options, std::move(args), &rootOption, &rest, out, err)) {
        return *status;
    }
    // After "--" nothing is an option, but a help word first is still a question.
    if (!rest.empty() && isHelp(rest[0])) {
        options.printHelp(out);
        return 0;
    }
    if (rest.empty()) {
        return Fail(err, name, "no verb given (" + std::string(name) + " --help lists them)");
    }
    const Verb* verb = FindVerb(program, verbs, rest[0]);
    if (verb == nullptr) {
        return Fail(err, name,
                    "unknown verb '" + rest[0] + "' (" + std::string(name) + " --help lists them)");
    }
    // The verb's own name is dropped, so rest holds only what follows it.
    rest.erase(rest.begin());
    if (verb->options) {
        std::vector<std::string> afterVerb;
        if (const auto status =
                ReadCommandLine(options, std::move(rest), &rootOption, &afterVerb, out, err,
                                verb->options->own, verb->options->read)) {
            return *status;
        }
        if (!afterVerb.empty()) {
            return Fail(
                err, name,
                "unexpected argument '" + afterVerb[0] + "' for " + std::string(verb->name));
        }
        // rest was moved into the second pass; clearing it leaves a known empty state, so a verb
        // with options gets no arguments.
        rest.clear();
    } else if (!rest.empty() && isHelp(rest[0])) {
        PrintVerbHelp(out, name, *verb);
        return 0;
    }

    // opened starts null and is filled only for RootNeed::kOpened; the verb may take ownership of
    // it.
    VerbCall call{ResolveDeviceRoot(rootOption), nullptr, std::move(rest), out, err};
    std::string error;
    switch (verb->need) {
        case RootNeed::kPath:
            break;
        case RootNeed::kExisting:
            if (!RootToReadExists(call.root, &error)) return Fail(err, name, error);
            break;
        case RootNeed::kOpened:
            call.opened = OpenedDeviceRoot::Open(call.root, verb->use, &error);
            if (!call.opened) return Fail(err, name, error);
            break;
    }
    return verb->run(call);
}

}  // namespace ktp::cli
