#pragma once
// The device root: one directory that stands for one handheld (its registry hive and the
// sockets of its devices).
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace ktp {

class Registry;

// Linux: ${XDG_STATE_HOME:-$HOME/.local/state}/ktp.
std::filesystem::path DefaultDeviceRoot();

// A non-empty option wins, else $KTP_ROOT, else the default.
std::filesystem::path ResolveDeviceRoot(const std::string& option);

// Creates the root and root/dev. A root without registry.db gets one seeded from the default
// device registry; two processes may do this at once and both end up on the same hive.
bool PrepareDeviceRoot(const std::filesystem::path& root, std::string* error);

// Prepares the root and opens its registry (HKEY_LOCAL_MACHINE of that handheld). On failure
// returns null and says why.
std::unique_ptr<Registry> OpenDeviceRegistry(const std::filesystem::path& root,
                                             std::string* error);

// The default device registry (data/default-device.reg), built into the program.
std::string_view DefaultDeviceRegFile();

}  // namespace ktp
