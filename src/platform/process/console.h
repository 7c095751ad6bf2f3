#pragma once
// The console a tool runs in.

namespace ktp {

// Whether standard input is a terminal a person can answer questions on (not a pipe, a
// file or nothing at all).
bool StandardInputIsTerminal();
// Whether standard output is a terminal (where a line can be redrawn in place).
bool StandardOutputIsTerminal();

}  // namespace ktp
