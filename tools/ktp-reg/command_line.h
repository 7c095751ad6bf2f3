#pragma once
// The command line of one ktp-reg verb: reg.exe-style switches (/v NAME, /f, ...; '-' works
// as well as '/', any letter case) among positional arguments.
#include <map>
#include <string>
#include <vector>

namespace ktp::reg {

struct SwitchSpec {
    const char* name;  // without its '/', lower case
    bool takesValue;
};

struct CommandLine {
    std::vector<std::string> positional;
    std::map<std::string, std::string> switches;  // by lower-case name; "" for plain flags

    bool Has(const std::string& name) const { return switches.count(name) != 0; }
    const std::string& Get(const std::string& name) const { return switches.at(name); }
};

// Splits args by the verb's switches. Anything that is not one of them is positional, so
// that a path such as /tmp/x.reg stays a path. Exactly one argument per name in
// `positionals` is required.
bool ParseCommandLine(const std::vector<std::string>& args, const std::vector<SwitchSpec>& specs,
                      const std::vector<const char*>& positionals, CommandLine* out,
                      std::string* error);

// "HKLM\A\B" or "HKEY_LOCAL_MACHINE\A\B" (any case) into the sub-key "A\B" and the name to
// print, "HKEY_LOCAL_MACHINE\A\B". Other roots are refused.
bool ParseKeyArgument(const std::string& arg, std::u16string* subKey, std::string* display,
                      std::string* error);

// Asks the question on the terminal. Without a terminal nobody can answer: refuses with
// `refusal`, which should name the switch that skips the question.
bool Confirm(const std::string& question, const std::string& refusal, std::string* error);

}  // namespace ktp::reg
