#include "platform/device_root/device_root.h"

#include <cstdlib>
#include <system_error>

#include "base/text.h"
#include "platform/device_root/device_root_names.h"
#include "platform/registry/reg_file.h"
#include "platform/registry/windows/win32_registry.h"
#include "platform/system_error_text.h"

// <windows.h> after every header of ours.
#include "platform/device_root/windows/root_access.h"

// After <windows.h>.
#include <aclapi.h>

namespace {
// Taken outside namespace ktp, where HKEY names the interface's handle number.
const ::HKEY kCurrentUser = HKEY_CURRENT_USER;
}  // namespace

namespace ktp {

namespace {

// Set on the root's key once the default registry is wholly in its Machine key: a Machine
// key without it is what an interrupted seeding left.
constexpr wchar_t kSeededMarker[] = L"Seeded";

std::filesystem::path EnvPath(const wchar_t* name) {
    const wchar_t* value = ::_wgetenv(name);
    return value != nullptr ? std::filesystem::path(value) : std::filesystem::path();
}

// The kill-safety tests' hook (docs/windows.md): $KTP_REGISTRY_EXIT_AT_WRITE=N ends the
// program just before its registry's Nth write, as a kill there would.
Win32Registry::Options RegistryOptions() {
    Win32Registry::Options options;
    const wchar_t* exitAt = ::_wgetenv(L"KTP_REGISTRY_EXIT_AT_WRITE");
    if (exitAt != nullptr) options.exitAtWrite = std::wcstoull(exitAt, nullptr, 10);
    return options;
}

std::wstring Wide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

// Seeding runs under a mutex named for the root, so that two programs starting together
// seed once; the system releases it when its holder dies.
class SeedMutex {
  public:
    explicit SeedMutex(const std::filesystem::path& root) {
        // The pipe name's last part is the root's hash: a name without '\', as mutex names
        // must be.
        const std::u16string pipe = DevicePipeName(root, u"seed");
        const std::wstring name = L"Local\\" + Wide(pipe.substr(pipe.rfind(u'\\') + 1));
        handle_ = ::CreateMutexW(nullptr, FALSE, name.c_str());
        if (handle_ != nullptr) {
            const ::DWORD wait = ::WaitForSingleObject(handle_, INFINITE);
            held_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
        }
    }
    ~SeedMutex() {
        if (held_) ::ReleaseMutex(handle_);
        if (handle_ != nullptr) ::CloseHandle(handle_);
    }
    SeedMutex(const SeedMutex&) = delete;
    SeedMutex& operator=(const SeedMutex&) = delete;
    bool held() const { return held_; }

  private:
    ::HANDLE handle_ = nullptr;
    bool held_ = false;
};

bool IsSeeded(::HKEY rootKey) {
    return ::RegQueryValueExW(rootKey, kSeededMarker, nullptr, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
}

// Imports the default registry into the root's Machine key (emptied first: whatever an
// interrupted seeding left goes), then marks the root seeded.
bool SeedRoot(const std::filesystem::path& root, ::HKEY rootKey, std::string* error) {
    LONG rc = ::RegDeleteTreeW(rootKey, L"Machine");
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) {
        *error = "cannot clear the registry of device root " + root.string() + ": " +
                 SystemErrorText(rc);
        return false;
    }
    auto reg = Win32Registry::Open(MachineKeyPath(root), error);
    if (!reg) return false;
    if (!ImportRegFile(*reg, DefaultDeviceRegFile(), error)) {
        *error = "default device registry: " + *error;
        return false;
    }
    const ::DWORD one = 1;
    rc = ::RegSetValueExW(rootKey, kSeededMarker, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one),
                          sizeof one);
    if (rc != ERROR_SUCCESS) {
        *error = "cannot mark device root " + root.string() + " seeded: " + SystemErrorText(rc);
        return false;
    }
    return true;
}

// Creates the root's folder with a DACL of the user's own, which what is made inside
// inherits (the parent's ACL may let other local users in), or checks the one that is there
// as the Linux build checks for mode 0700: the user's own, and nobody else may change it.
bool PrivateRoot(const std::filesystem::path& root, std::string* error) {
    std::error_code ec;
    if (root.has_parent_path()) std::filesystem::create_directories(root.parent_path(), ec);
    auto security = UserOnlySecurity::Make(FILE_ALL_ACCESS, true, error);
    if (!security) return false;
    if (::CreateDirectoryW(root.c_str(), security->attributes())) return true;
    const ::DWORD code = ::GetLastError();
    if (code != ERROR_ALREADY_EXISTS || !std::filesystem::is_directory(root, ec)) {
        *error = "cannot create device root " + root.string() + ": " +
                 (code == ERROR_ALREADY_EXISTS ? std::string("not a directory")
                                               : SystemErrorText(static_cast<LONG>(code)));
        return false;
    }
    UserSid me;
    if (!CurrentUser(&me, error)) return false;
    ::PSID owner = nullptr;
    ::PACL dacl = nullptr;
    ::PSECURITY_DESCRIPTOR descriptor = nullptr;
    const ::DWORD rc = ::GetNamedSecurityInfoW(
        root.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
        &owner, nullptr, &dacl, nullptr, &descriptor);
    if (rc != ERROR_SUCCESS) {
        *error = "cannot read who may use device root " + root.string() + ": " +
                 SystemErrorText(static_cast<LONG>(rc));
        return false;
    }
    std::string refusal = RootNotPrivate(root, owner, dacl, me);
    ::LocalFree(descriptor);
    if (refusal.empty()) return true;
    *error = std::move(refusal);
    return false;
}

}  // namespace

std::filesystem::path DefaultDeviceRoot() {
    std::filesystem::path local = EnvPath(L"LOCALAPPDATA");
    if (local.empty() || local.is_relative()) {
        const std::filesystem::path profile = EnvPath(L"USERPROFILE");
        local = profile.empty() ? std::filesystem::temp_directory_path()
                                : profile / "AppData" / "Local";
    }
    return local / "KTP";
}

std::string_view DeviceRootVariable() {
    return "%KTP_ROOT%";
}

// The root's directory holds the lock and the test records, and is the user's own (its
// DACL); its registry lives below HKEY_CURRENT_USER and its devices are named pipes
// (device_root_names.h), each the user's own too.
bool PrepareDeviceRoot(const std::filesystem::path& root, std::string* error, RootUse use) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    if (!PrivateRoot(root, error)) return false;
    ::HKEY rootKey = nullptr;
    LONG rc =
        ::RegCreateKeyExW(kCurrentUser, Wide(RootKeyPath(root)).c_str(), 0, nullptr,
                          REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &rootKey, nullptr);
    if (rc != ERROR_SUCCESS) {
        *error = "cannot open the registry key of device root " + root.string() + ": " +
                 SystemErrorText(rc);
        return false;
    }
    bool ok = true;
    if (!IsSeeded(rootKey)) {
        // As on a hive file: reading never seeds, and a root in use is not seeded anew.
        const std::filesystem::path held = DeviceRootHistoryHeld(root);
        if (use == RootUse::kRead || !held.empty()) {
            *error = "the registry of device root " + root.string() + " is missing" +
                     (use == RootUse::kRead
                          ? "; a program that only reads never seeds one (a program that "
                            "changes the registry seeds a new device root)"
                          : ", and the root is in use (it holds " + held.string() +
                                "): the default registry would pass for this handheld's own; "
                                "restore it, or move the root's files aside to have it seeded "
                                "anew");
            ::RegCloseKey(rootKey);
            return false;
        }
        SeedMutex mutex(root);
        if (!mutex.held()) {
            *error = "cannot lock device root " + root.string() +
                     " for seeding: " + SystemErrorText(static_cast<LONG>(::GetLastError()));
            ok = false;
        } else if (!IsSeeded(rootKey)) {  // another program may have seeded it meanwhile
            ok = SeedRoot(root, rootKey, error);
        }
    }
    ::RegCloseKey(rootKey);
    return ok;
}

std::unique_ptr<Registry> OpenDeviceRegistry(const std::filesystem::path& root, RootUse use,
                                             std::string* error) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    if (use == RootUse::kRead && !RootToReadExists(root, error)) return nullptr;
    if (!PrepareDeviceRoot(root, error, use)) return nullptr;
    auto reg = Win32Registry::Open(MachineKeyPath(root), error, RegistryOptions());
    if (!reg || !reg->RedirectLocalMachine(error)) return nullptr;
    return reg;
}

}  // namespace ktp
