#pragma once
// A program's last word on a failure nobody caught: out of memory (a huge input, a hostile
// peer) or any other exception ends the program with its one-line error and exit status 1,
// never an abort with a core dump and status 134.
#include <functional>
#include <ostream>
#include <string_view>

namespace ktp::cli {

// Runs body and returns its status; a failure that escapes it, on this thread or any other,
// prints "PROGRAM: out of memory" (or "PROGRAM: unexpected failure: ...") on err and ends
// with 1. The program name must outlive the call (a literal).
int GuardedMain(std::string_view program, const std::function<int()>& body, std::ostream& err);
int GuardedMain(std::string_view program, const std::function<int()>& body);

}  // namespace ktp::cli
