#pragma once
// Where a device of a device root is served on Windows: the root's named pipe for it
// (DevicePipeName), so the serving and the opening end agree on it from the device's path.
#include <filesystem>
#include <string>

namespace ktp {

// The pipe of the device at <root>/dev/<NAME>.
std::wstring DevicePipePath(const std::filesystem::path& devicePath);

}  // namespace ktp
