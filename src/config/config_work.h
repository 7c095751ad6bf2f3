#pragma once
// Configuration work kept all or nothing, with the driver told only of what was stored.
#include <functional>

#include "platform/win32.h"

namespace ktp {

struct Platform;

// Runs the work on a copy of the platform whose registry is a WriteCheckedRegistry over the
// platform's: its writes are kept all or not at all. CTL_CONFIG_CHANGED says that the values
// have just been stored, so the work's change notifications are held (HeldRequests) until its
// writes are committed and are then sent in order, each on its own open of the device; work
// whose writes are not kept tells the driver nothing. Other requests (a status query, the
// special request) go to the driver at once.
// ERROR_SUCCESS, or the result of the write (or commit) that failed.
LONG RunConfigWork(Platform& platform, const std::function<void(Platform&)>& work);

}  // namespace ktp
