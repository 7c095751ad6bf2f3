#pragma once
// What a system error code means, in the words the system's own message table gives it.
#include <string>

#include "platform/win32.h"

namespace ktp {

// One sentence with its full stop ("There is not enough space on the disk."); "Error N."
// for a code the utility never meets.
std::string SystemErrorText(LONG code);
// The same followed by the code, for those who look it up: "There is not enough space on the
// disk. (error 112)"; "Error N." alone for a code without a text of its own.
std::string SystemErrorTextAndCode(LONG code);

}  // namespace ktp
