/*
 * On Windows a device's address is its named pipe path, as a narrow string.
 */
#include "platform/device/device_address.h"

#include "platform/device/windows/pipe_name.h"

namespace ktp {

std::string DeviceAddress(const std::filesystem::path& devicePath) {
    return std::filesystem::path(DevicePipePath(devicePath)).string();
}

}  // namespace ktp
