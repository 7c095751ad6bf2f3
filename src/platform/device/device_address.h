#pragma once
// Where a device of a device root is served, as a person would look for it in a message:
// the socket's path on Linux, the root's named pipe on Windows.
#include <filesystem>
#include <string>

namespace ktp {

// For the device at <root>/dev/<NAME>.
std::string DeviceAddress(const std::filesystem::path& devicePath);

}  // namespace ktp
