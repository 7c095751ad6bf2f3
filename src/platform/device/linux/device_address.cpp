/*
 * Forms a device's address on Linux, which is simply its path string.
 */
#include "platform/device/device_address.h"

namespace ktp {

std::string DeviceAddress(const std::filesystem::path& devicePath) {
    return devicePath.string();
}

}  // namespace ktp
