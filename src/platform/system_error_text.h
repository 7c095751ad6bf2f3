#pragma once
// What a system error code means, in the words the system's own message table gives it.
#include <string>

#include "platform/win32.h"

namespace ktp {

// One sentence with its full stop ("There is not enough space on the disk."); "Error N."
// for a code the utility never meets.
std::string SystemErrorText(LONG code);

}  // namespace ktp
