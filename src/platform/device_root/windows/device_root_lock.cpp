#include "platform/device_root/device_root_lock.h"

#include "platform/system_error_text.h"

#include "platform/windows_api.h"

namespace ktp {

namespace {

constexpr wchar_t kLockName[] = L"ktp.lock";

// The holder's own words in the lock file ("ktp-reg (pid 1234)"), for the message of the
// program that is turned away. The holder shares the file for reading only.
std::string Holder(const std::wstring& file) {
    const ::HANDLE h = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "";
    char text[128] = {};
    ::DWORD n = 0;
    if (!::ReadFile(h, text, sizeof text - 1, &n, nullptr)) n = 0;
    ::CloseHandle(h);
    std::string holder(text, n);
    while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\0')) holder.pop_back();
    return holder;
}

std::string ProgramName() {
    wchar_t path[MAX_PATH] = {};
    const ::DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::filesystem::path program(std::wstring(path, n));
    return program.stem().string();
}

}  // namespace

// The lock is the lock file opened without write sharing: a second program's open fails with
// a sharing violation, and the system closes the file when its holder ends, however it ends.
std::unique_ptr<DeviceRootLock> DeviceRootLock::Take(const std::filesystem::path& root,
                                                     std::string* error) {
    const std::wstring file = (root / kLockName).wstring();
    const ::HANDLE h = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                     nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const ::DWORD code = ::GetLastError();
        if (code == ERROR_SHARING_VIOLATION) {
            *error = InUseMessage(root, Holder(file));
        } else {
            *error = "cannot open the lock of device root " + root.string() + ": " +
                     SystemErrorText(static_cast<LONG>(code));
        }
        return nullptr;
    }
    const std::string me =
        ProgramName() + " (pid " + std::to_string(::GetCurrentProcessId()) + ")\n";
    ::DWORD written = 0;
    if (!::SetEndOfFile(h) ||
        !::WriteFile(h, me.data(), static_cast<::DWORD>(me.size()), &written, nullptr)) {
        // Only the next one's message loses the holder's name.
    }
    return std::unique_ptr<DeviceRootLock>(new DeviceRootLock(reinterpret_cast<intptr_t>(h)));
}

DeviceRootLock::~DeviceRootLock() {
    const ::HANDLE h = reinterpret_cast<::HANDLE>(handle_);
    // Still held here, so no later holder's name is wiped.
    ::SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    ::SetEndOfFile(h);
    ::CloseHandle(h);
}

}  // namespace ktp
