#include "support/root_registry.h"

#include "platform/device_root/device_root_names.h"
#include "platform/registry/windows/win32_registry.h"

#include "platform/windows_api.h"

namespace {
// Taken outside namespace ktp, where HKEY names the interface's handle number.
const ::HKEY kCurrentUser = HKEY_CURRENT_USER;
}  // namespace

namespace ktp::test {

std::unique_ptr<Registry> OpenRootRegistry(const std::filesystem::path& root, std::string* error) {
    return Win32Registry::Open(MachineKeyPath(root), error);
}

RootRegistryCleanup::~RootRegistryCleanup() {
    const std::u16string key = RootKeyPath(root_);
    ::RegDeleteTreeW(kCurrentUser, std::wstring(key.begin(), key.end()).c_str());
}

}  // namespace ktp::test
