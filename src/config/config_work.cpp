#include "config/config_work.h"

#include "card/control_codes.h"
#include "config/held_requests.h"
#include "config/write_checked_registry.h"
#include "platform/platform.h"

namespace ktp {

LONG RunConfigWork(Platform& platform, const std::function<void(Platform&)>& work) {
    // The work sees the platform with its writes checked into one transaction and its change
    // notifications held; the notifications go out only once the writes are stored.
    HeldRequests notifications(platform.devices, CTL_CONFIG_CHANGED);
    WriteCheckedRegistry registry(platform.registry);
    Platform staging{registry,         notifications,  platform.adapters,
                     platform.sockets, platform.clock, platform.crt};
    work(staging);
    const LONG stored = registry.Finish();
    if (stored == ERROR_SUCCESS) notifications.Release();
    return stored;
}

}  // namespace ktp
