#pragma once
// What `--version` prints: the program, the utility's version and the build it came from.
#include <ostream>
#include <string_view>

namespace ktp {

// The build: `git describe` of the source tree when it was configured, or "unknown" when it
// was not a git checkout (a source archive, say).
std::string_view BuildId();

// "ktp-diag (KTP) 3.02.09, build v1.0-12-gabc1234" and a newline.
void PrintVersion(std::ostream& out, std::string_view program);

}  // namespace ktp
