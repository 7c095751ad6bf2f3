#pragma once
// The verbs of ktp-reg, one function each. Each returns the exit status: 0 on success, 1
// after writing one line to err.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/shared_options.h"
#include "platform/registry/registry.h"

namespace ktp::reg {

// The program's name, for its one-line errors (cli::Fail).
constexpr std::string_view kName = "ktp-reg";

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

// What reg.exe says when a change is done.
constexpr const char* kDone = "The operation completed successfully.";

}  // namespace ktp::reg
