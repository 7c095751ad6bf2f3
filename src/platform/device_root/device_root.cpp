/*
 * Picks the device root from the option, then the environment, then the default. It also finds the
 * history file that marks a root as in use, and checks that a root exists before a read-only
 * program goes on.
 */
#include "platform/device_root/device_root.h"

#include <cstdlib>
#include <system_error>

namespace ktp {

std::filesystem::path ResolveDeviceRoot(const std::string& option) {
    if (!option.empty()) return option;
    const char* env = std::getenv("KTP_ROOT");
    if (env != nullptr && *env != '\0') return env;
    return DefaultDeviceRoot();
}

std::filesystem::path DeviceRootHistoryHeld(const std::filesystem::path& root) {
    for (const std::string_view name : kDeviceRootHistory) {
        std::error_code ec;
        const std::filesystem::path file = root / name;
        const uintmax_t size = std::filesystem::file_size(file, ec);
        // A file that is empty, missing or cannot be sized counts as holding nothing, so the next
        // name is tried.
        if (!ec && size > 0) return file;
    }
    return {};
}

bool RootToReadExists(const std::filesystem::path& root, std::string* error) {
    std::error_code ec;
    if (std::filesystem::is_directory(root, ec)) return true;
    *error = "device root " + root.string() +
             " does not exist (check --root or KTP_ROOT; reading makes no root: the card "
             "simulator or a program that stages tests does)";
    return false;
}

}  // namespace ktp
