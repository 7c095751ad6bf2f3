#include "support/private_registry.h"

#include <atomic>
#include <string>

#include "platform/registry/windows/win32_registry.h"

#include "platform/windows_api.h"

namespace {
// Taken outside namespace ktp, where HKEY names the interface's handle number.
const ::HKEY kCurrentUser = HKEY_CURRENT_USER;
const ::HKEY kLocalMachine = HKEY_LOCAL_MACHINE;
}  // namespace

namespace ktp::test {

// HKEY_CURRENT_USER\Software\KTP\Tests\<pid>-<n>\Machine, removed with the test. The
// process's HKEY_LOCAL_MACHINE points there meanwhile, so that a test that slips past the
// registry under test still never touches the machine's own keys.
struct PrivateRegistry::Place {
    std::u16string key;
};

namespace {

std::u16string Utf16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

}  // namespace

PrivateRegistry::PrivateRegistry() : place_(std::make_unique<Place>()) {
    static std::atomic<int> serial = 0;
    place_->key = u"Software\\KTP\\Tests\\" + Utf16(std::to_string(::GetCurrentProcessId())) +
                  u"-" + Utf16(std::to_string(++serial));
    std::string error;
    auto reg = Win32Registry::Open(place_->key + u"\\Machine", &error);
    if (reg) reg->RedirectLocalMachine(&error);
}

PrivateRegistry::~PrivateRegistry() {
    ::RegOverridePredefKey(kLocalMachine, nullptr);
    const std::wstring key(place_->key.begin(), place_->key.end());
    ::RegDeleteTreeW(kCurrentUser, key.c_str());
}

std::unique_ptr<Registry> PrivateRegistry::Open(std::string* error) {
    return Win32Registry::Open(place_->key + u"\\Machine", error);
}

bool ValuesEnumerateInSetOrder() {
    return false;
}

void ContinueHandlesAt(Registry& registry, HKEY next) {
    static_cast<Win32Registry&>(registry).ContinueHandlesAt(next);
}

}  // namespace ktp::test
