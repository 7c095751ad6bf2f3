#pragma once
// The verbs of ktp-reg, one function each. Each returns the exit status: 0 on success, 1
// after writing one line to err.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device_root/device_root.h"
#include "platform/registry/registry.h"

namespace ktp::reg {

struct Verb {
    std::string_view name;
    std::string_view usage;    // the arguments after the verb
    std::string_view summary;  // one line for --help
    int (*run)(Registry& reg, const std::vector<std::string>& args, std::ostream& out,
               std::ostream& err);
    // A verb that changes the registry holds the device root's lock for its run.
    RootUse use = RootUse::kExclusive;
};

int RunQuery(Registry& reg, const std::vector<std::string>& args, std::ostream& out,
             std::ostream& err);
int RunAdd(Registry& reg, const std::vector<std::string>& args, std::ostream& out,
           std::ostream& err);
int RunDelete(Registry& reg, const std::vector<std::string>& args, std::ostream& out,
              std::ostream& err);
int RunImport(Registry& reg, const std::vector<std::string>& args, std::ostream& out,
              std::ostream& err);
int RunExport(Registry& reg, const std::vector<std::string>& args, std::ostream& out,
              std::ostream& err);

// The one line of a failed verb.
int Fail(std::ostream& err, const std::string& message);

// What reg.exe says when a change is done.
constexpr const char* kDone = "The operation completed successfully.";

}  // namespace ktp::reg
