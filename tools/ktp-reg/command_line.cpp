/*
 * Parses one ktp-reg verb's arguments and asks the terminal for yes or no. ParseCommandLine walks
 * the arguments once. It matches each against the verb's switch specs through FindSwitch and
 * Lower, and files everything else as positional until every named positional is filled.
 * ParseKeyArgument turns a key argument into an HKLM sub-key plus the name printed back. Confirm
 * gives each verb the same refusal when no terminal can answer.
 */
#include "command_line.h"

#include <algorithm>
#include <cctype>
#include <iostream>

#include "base/text.h"
#include "platform/process/console.h"
#include "platform/registry/registry.h"
#include "verbs.h"

namespace ktp::reg {

namespace {

std::string Lower(std::string s) {
    // Each byte goes through unsigned char because std::tolower is undefined for negative values
    // other than EOF.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

const SwitchSpec* FindSwitch(const std::string& arg, const std::vector<SwitchSpec>& specs) {
    // A lone '/' or '-' is never a switch. '/V' and '-v' both look up 'v', while '/tmp/x.reg'
    // looks up 'tmp/x.reg', which matches no spec and so stays positional.
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) return nullptr;
    const std::string name = Lower(arg.substr(1));
    for (const auto& spec : specs) {
        if (name == spec.name) return &spec;
    }
    return nullptr;
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& args, const std::vector<SwitchSpec>& specs,
                      const std::vector<const char*>& positionals, CommandLine* out,
                      std::string* error) {
    *out = CommandLine{};
    for (size_t i = 0; i < args.size(); ++i) {
        const SwitchSpec* spec = FindSwitch(args[i], specs);
        if (spec == nullptr) {
            // Once every named positional is filled, any further argument fails, and text starting
            // with '/' or '-' is reported as an unknown switch.
            if (out->positional.size() == positionals.size()) {
                const bool looksLikeSwitch =
                    args[i].size() >= 2 && (args[i][0] == '/' || args[i][0] == '-');
                *error = looksLikeSwitch ? "unknown switch '" + args[i] + "'"
                                         : "unexpected argument '" + args[i] + "'";
                return false;
            }
            out->positional.push_back(args[i]);
            continue;
        }
        if (out->Has(spec->name)) {
            *error = "switch /" + std::string(spec->name) + " given twice";
            return false;
        }
        std::string value;
        if (spec->takesValue) {
            if (i + 1 >= args.size()) {
                *error = "switch /" + std::string(spec->name) + " needs a value";
                return false;
            }
            // The next argument is taken as the value whatever it looks like, so '/d /x' sets d to
            // '/x'.
            value = args[++i];
        }
        out->switches.emplace(spec->name, value);
    }
    // Names the first positional not given: with KEY and FILE expected and one argument present,
    // the error is 'FILE is missing'.
    if (out->positional.size() < positionals.size()) {
        *error = std::string(positionals[out->positional.size()]) + " is missing";
        return false;
    }
    return true;
}

bool ParseKeyArgument(const std::string& arg, std::u16string* subKey, std::string* display,
                      std::string* error) {
    std::u16string sub;
    if (!SplitLocalMachinePath(FromUtf8(arg), &sub)) {
        *error = "key '" + arg + "' is not below HKLM (HKEY_LOCAL_MACHINE), the only root here";
        return false;
    }
    while (!sub.empty() && sub.back() == u'\\') sub.pop_back();
    *subKey = sub;
    *display = "HKEY_LOCAL_MACHINE";
    // Trailing backslashes were dropped, so 'HKLM\A\' prints as HKEY_LOCAL_MACHINE\A, and plain
    // 'HKLM' gives an empty sub-key printed with no backslash.
    if (!sub.empty()) *display += "\\" + ToUtf8(sub);
    return true;
}

bool Confirm(const std::string& question, const std::string& refusal, std::string* error) {
    if (!StandardInputIsTerminal()) {
        *error = refusal + " (no terminal to confirm on)";
        return false;
    }
    std::cout << question << " " << std::flush;
    std::string answer;
    // End of input counts as an empty answer, which cancels.
    if (!std::getline(std::cin, answer)) answer.clear();
    answer = Lower(answer);
    if (answer == "y" || answer == "yes") return true;
    *error = "cancelled";
    return false;
}

}  // namespace ktp::reg
