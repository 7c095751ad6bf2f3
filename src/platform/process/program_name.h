#pragma once
// The running program's file name without directory or extension ("ktp"), which names the
// application; empty when the system cannot tell.
#include <string>

namespace ktp {

std::u16string ProgramName();

}  // namespace ktp
