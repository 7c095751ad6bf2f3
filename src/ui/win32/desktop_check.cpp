#include "ui/win32/desktop_check.h"

#include "platform/system_error_text.h"

#include "platform/windows_api.h"

namespace ktp {

bool WindowsCanOpen(std::string* why) {
    // A hidden window of a system class, destroyed at once: it needs what the dialog needs,
    // a desktop on a display.
    const ::HWND probe = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr,
                                           nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (probe == nullptr) {
        // Wine without a display fails it without an error code.
        const ::DWORD code = ::GetLastError();
        *why = code != ERROR_SUCCESS ? SystemErrorText(static_cast<LONG>(code))
                                     : std::string("There is no desktop to open it on.");
        return false;
    }
    ::DestroyWindow(probe);
    return true;
}

}  // namespace ktp
