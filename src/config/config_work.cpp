#include "config/config_work.h"

#include "card/control_codes.h"
#include "platform/device/held_requests.h"
#include "platform/platform.h"
#include "platform/registry/write_checked_registry.h"

namespace ktp {

LONG RunConfigWork(Platform& platform, const std::function<void(Platform&)>& work) {
    HeldRequests notifications(platform.devices, CTL_CONFIG_CHANGED);
    Platform holding{platform.registry, notifications,  platform.adapters,
                     platform.sockets,  platform.clock, platform.crt};
    const LONG stored = RunWriteChecked(holding, work);
    if (stored == ERROR_SUCCESS) notifications.Release();
    return stored;
}

}  // namespace ktp
