// Windows has no curses: ktp-term.exe plays lab scripts only, and the dialog is ktp.exe's.
#include "terminal_form.h"

#include <iostream>

namespace ktp::term {

int RunInTerminal(const std::filesystem::path&) {
    std::cerr << "ktp-term: the terminal form needs curses, which Windows does not have: run "
                 "ktp.exe for the dialog, or ktp-term.exe --script FILE for a lab script\n";
    return 1;
}

}  // namespace ktp::term
