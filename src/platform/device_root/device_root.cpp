#include "platform/device_root/device_root.h"

#include <cstdlib>

namespace ktp {

std::filesystem::path ResolveDeviceRoot(const std::string& option) {
    if (!option.empty()) return option;
    const char* env = std::getenv("KTP_ROOT");
    if (env != nullptr && *env != '\0') return env;
    return DefaultDeviceRoot();
}

}  // namespace ktp
