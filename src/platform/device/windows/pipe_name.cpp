/*
 * Turns a device's path into the name of the pipe serving it.
 */
#include "platform/device/windows/pipe_name.h"

#include "platform/device_root/device_root_names.h"

namespace ktp {

std::wstring DevicePipePath(const std::filesystem::path& devicePath) {
    // From <root>/dev/NAME, two parent steps leave the root.
    const std::filesystem::path root = devicePath.parent_path().parent_path();
    const std::u16string name = DevicePipeName(root, devicePath.filename().u16string());
    return std::wstring(name.begin(), name.end());
}

}  // namespace ktp
