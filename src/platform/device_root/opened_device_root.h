#pragma once
// A device root opened for one program's run: prepared, its registry open, and for a program
// that stages or commands its lock held, all for as long as this lives.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/device_root/device_root.h"
#include "platform/device_root/device_root_lock.h"
#include "platform/registry/registry.h"

namespace ktp {

struct OpenedDeviceRoot {
    // Opens the registry first (a new root is made and seeded there), then, for kExclusive,
    // takes the lock. Null, with one line that says what to fix, when either fails.
    static std::unique_ptr<OpenedDeviceRoot> Open(const std::filesystem::path& root, RootUse use,
                                                  std::string* error);

    std::filesystem::path root;
    std::unique_ptr<DeviceRootLock> lock;  // null unless kExclusive; given back last
    std::unique_ptr<Registry> registry;
};

}  // namespace ktp
