#pragma once
// Asks the driver for its status record and completes it from the registry and the adapter
// list. Callers judge the outcome by CardState (0: no card or driver answered).
#include "card/adapter_status.h"

namespace ktp {

struct Platform;

// 0, or 1 when no record is given.
int QueryAdapterStatus(Platform& platform, AdapterStatus* status);

}  // namespace ktp
