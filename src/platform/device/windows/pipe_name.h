#pragma once
// Where a device of a device root is served on Windows: a named pipe in the machine's one
// pipe namespace, so the root is folded into the name.
#include <filesystem>
#include <string>

namespace ktp {

// \\.\pipe\ktp-<16 hex digits of the device directory's absolute path>-<NAME> for the
// device at <deviceDir>/<NAME>. Two roots never share a pipe; one root always maps to the
// same one, whoever asks.
std::wstring DevicePipePath(const std::filesystem::path& devicePath);

}  // namespace ktp
