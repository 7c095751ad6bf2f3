/*
 * Prints one line: the program's name, the KTP version, then the build identifier.
 */
#include "cli/program_version.h"

#include "cli/ktp_version.h"

namespace ktp::cli {

void PrintVersion(std::ostream& out, std::string_view program) {
    out << program << " (KTP) " << KTP_VERSION << ", build " << BuildId() << "\n";
}

}  // namespace ktp::cli
