/*
 * Writes the --version line for one program, ending in a newline.
 */
#include "base/program_version.h"

#include "base/ktp_version.h"

namespace ktp {

void PrintVersion(std::ostream& out, std::string_view program) {
    out << program << " (KTP) " << KTP_VERSION << ", build " << BuildId() << "\n";
}

}  // namespace ktp
