#pragma once
#include <filesystem>

#include "platform/process/console.h"

// What ktp-term does without a script, and how it writes, on the system it runs on: the
// terminal form on Linux (ncurses); on Windows, which has no curses, a refusal that points
// to ktp.exe and --script.
namespace ktp::term {

// Runs the dialog on `root` as a form in this terminal; the program's exit status.
int RunInTerminal(const std::filesystem::path& root);

// Whether standard output is a terminal (a script's progress line redraws in place there).
inline bool OutputIsTerminal() {
    return StandardOutputIsTerminal();
}

}  // namespace ktp::term
