#pragma once
// What the user is told when registry work whose outcome the workflow reports (a stage, a
// restore, a repair) could not be stored (RunConfigWork): a failure instead of a success
// that did not happen. The configuration code itself stays silent about failed writes.
#include <string>
#include <string_view>

#include "platform/win32.h"

namespace ktp {

// "The handheld's registry could not be written: " with what the system says of the
// result, then the advice.
std::u16string RegistryWriteFailedMessage(LONG result, std::u16string_view advice);

}  // namespace ktp
