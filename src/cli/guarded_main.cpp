#include "cli/guarded_main.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>
#include <string>

namespace ktp::cli {
namespace {

// What the program is called, for the terminate handler (which takes no arguments).
std::string_view& ProgramName() {
    static std::string_view name = "ktp";
    return name;
}

// The line for the exception being handled; call only inside a catch or a terminate handler.
std::string FailureLine(std::string_view program, std::exception_ptr failure) {
    const std::string prefix = std::string(program) + ": ";
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return prefix + "out of memory";
    } catch (const std::exception& e) {
        return prefix + "unexpected failure: " + e.what();
    } catch (...) {
    }
    return prefix + "unexpected failure";
}

// Another thread's uncaught exception ends here; std::cerr may be in use, so the line goes
// to the unbuffered C stream and the process ends without running destructors.
[[noreturn]] void OnTerminate() {
    const std::string line = FailureLine(ProgramName(), std::current_exception()) + "\n";
    std::fputs(line.c_str(), stderr);
    std::_Exit(1);
}

}  // namespace

int GuardedMain(std::string_view program, const std::function<int()>& body, std::ostream& err) {
    ProgramName() = program;
    std::set_terminate(OnTerminate);
    try {
        return body();
    } catch (...) {
        err << FailureLine(program, std::current_exception()) << std::endl;
        return 1;
    }
}

int GuardedMain(std::string_view program, const std::function<int()>& body) {
    return GuardedMain(program, body, std::cerr);
}

}  // namespace ktp::cli
