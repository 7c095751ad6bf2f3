#pragma once
// Configuration work kept all or nothing, with the driver told only of what was stored.
#include <functional>

#include "platform/win32.h"

namespace ktp {

struct Platform;

// Runs the work as RunWriteChecked does. CTL_CONFIG_CHANGED says that the values have just
// been stored, so the work's change notifications wait until its writes are committed and
// are then sent in order; work whose writes are not kept tells the driver nothing. Other
// requests (a status query, the special request) go to the driver at once.
// ERROR_SUCCESS, or the result of the write (or commit) that failed.
LONG RunConfigWork(Platform& platform, const std::function<void(Platform&)>& work);

}  // namespace ktp
