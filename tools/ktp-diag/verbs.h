#pragma once
// ktp-diag runs one operation of the utility and prints its result as JSON.
// Each area contributes its verbs through one function.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace ktp::diag {

struct Verb {
    std::string_view name;
    std::string_view usage;    // arguments after the verb, e.g. "CARDTYPE"
    std::string_view summary;  // one line for --help
    // Exit status: 0 on success, 1 with a one-line message on err otherwise.
    int (*run)(Platform& platform, const std::vector<std::string>& args, std::ostream& out,
               std::ostream& err);
};

std::vector<Verb> ConfigVerbs();  // load-config, apply-config, network, wifi-disabled
std::vector<Verb> DriverVerbs();  // status, stage, command
std::vector<Verb> FloodVerbs();   // flood

}  // namespace ktp::diag
