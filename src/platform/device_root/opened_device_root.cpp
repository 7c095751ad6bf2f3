/*
 * Builds an OpenedDeviceRoot by opening the registry first, which also prepares and seeds the
 * root. Only then does it take the lock, and only for kExclusive use. A failure at either step
 * returns null.
 */
#include "platform/device_root/opened_device_root.h"

namespace ktp {

std::unique_ptr<OpenedDeviceRoot> OpenedDeviceRoot::Open(const std::filesystem::path& root,
                                                         RootUse use, std::string* error) {
    auto opened = std::make_unique<OpenedDeviceRoot>();
    opened->root = root;
    opened->registry = OpenDeviceRegistry(root, use, error);
    if (!opened->registry) return nullptr;
    if (use == RootUse::kExclusive) {
        opened->lock = DeviceRootLock::Take(root, error);
        if (!opened->lock) return nullptr;
    }
    return opened;
}

}  // namespace ktp
