#pragma once
// ktp-diag runs one operation of the utility and prints its result as JSON.
// Each area contributes its verbs through one function.
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device_root/device_root.h"
#include "platform/platform.h"

namespace ktp::diag {

// Exit statuses, so that a lab script sees what happened without reading the JSON: 0 the
// operation ran and succeeded; 1 nothing ran (bad input, with a one-line message on err);
// kExitFailed the operation ran and its printed result is a failure.
constexpr int kExitFailed = 2;

// 0 when an operation's result is the one it gives for success, else kExitFailed.
inline int ExitStatusFor(int result, int success) {
    return result == success ? 0 : kExitFailed;
}

struct Verb {
    std::string_view name;
    std::string_view usage;    // arguments after the verb, e.g. "CARDTYPE"
    std::string_view summary;  // one line for --help
    // Exit status: 0, 1 or kExitFailed, as above.
    int (*run)(Platform& platform, const std::vector<std::string>& args, std::ostream& out,
               std::ostream& err);
    // A verb that stages, commands or writes holds the device root's lock for its run.
    RootUse use = RootUse::kExclusive;
    // Instead of `run`, for verbs that read the device root's files rather than its
    // registry or devices: the root is neither created nor seeded for them.
    int (*runOnRoot)(const std::filesystem::path& root, const std::vector<std::string>& args,
                     std::ostream& out, std::ostream& err) = nullptr;
};

// Runs registry work whose outcome the verb reports, all or nothing. False, after one line
// on err, when the handheld's registry could not be written (nothing was then stored).
bool StoreChecked(Platform& platform, std::string_view verb, std::ostream& err,
                  const std::function<void(Platform&)>& work);

// The numbers stage and command take, as the dialog's lists store them.
extern const char kSelectionCodes[];

std::vector<Verb> ConfigVerbs();  // load-config, apply-config, network, wifi-disabled
std::vector<Verb> DriverVerbs();  // status, stage, command
std::vector<Verb> FloodVerbs();   // flood
std::vector<Verb> LogVerbs();     // log
std::vector<Verb> ReportVerbs();  // report

}  // namespace ktp::diag
