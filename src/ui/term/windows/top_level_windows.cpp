// On Windows a terminal session sits on the desktop: the system's own top-level windows.
#include "ui/term/top_level_windows.h"

#include <cstdint>
#include <string>

#include "platform/windows_api.h"

namespace ktp {
namespace {

// FindWindowW takes a null pointer for "any".
std::wstring Wide(const char16_t* text) {
    return text != nullptr ? std::wstring(text, text + std::char_traits<char16_t>::length(text))
                           : std::wstring();
}

}  // namespace

HWND FindTopLevelWindow(const char16_t* className, const char16_t* windowName) {
    const std::wstring wideClass = Wide(className);
    const std::wstring wideName = Wide(windowName);
    const ::HWND found = ::FindWindowW(className != nullptr ? wideClass.c_str() : nullptr,
                                       windowName != nullptr ? wideName.c_str() : nullptr);
    return HWND{reinterpret_cast<uintptr_t>(found)};
}

BOOL BringTopLevelWindowToFront(HWND window) {
    return ::SetForegroundWindow(reinterpret_cast<::HWND>(static_cast<uintptr_t>(window.value)));
}

}  // namespace ktp
