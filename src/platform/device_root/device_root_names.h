#pragma once
// What a device root names on Windows, where the registry and the devices cannot live in the
// root's directory: the private registry key that stands for the handheld's
// HKEY_LOCAL_MACHINE, and the named pipe of each of its stream devices. Every program on one
// root derives the same names from the root's path.
#include <filesystem>
#include <string>
#include <string_view>

namespace ktp {

// The root's path as every program on it spells it: absolute, normalised, without a trailing
// separator, '\' between components on Windows.
std::u16string RootIdentity(const std::filesystem::path& root);

// Below HKEY_CURRENT_USER: the key of the root ("Software\KTP\Roots\<root>"), whose
// "Machine" sub-key stands for HKEY_LOCAL_MACHINE. The root's path is the key's name with
// '\' written as '/' (key names cannot hold '\'); a path too long for one key name is cut
// and a hash of it appended.
std::u16string RootKeyPath(const std::filesystem::path& root);
std::u16string MachineKeyPath(const std::filesystem::path& root);

// The message-mode pipe that serves a stream device ("SSI1:") of the root:
// \\.\pipe\ktp-<hash of the root's path, case folded>-SSI1. One pipe per device and root, so
// simulated handhelds on different roots never meet.
std::u16string DevicePipeName(const std::filesystem::path& root, std::u16string_view device);

}  // namespace ktp
