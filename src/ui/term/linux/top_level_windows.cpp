#include "ui/term/top_level_windows.h"

#include <cstdlib>

#include "ui/x11/x11_windows.h"

namespace ktp {
namespace {

// A terminal session can still sit on a desktop (an X terminal, or ssh -X): look there.
bool HasDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && display[0] != '\0';
}

}  // namespace

HWND FindTopLevelWindow(const char16_t* className, const char16_t* windowName) {
    if (HasDisplay()) return FindX11Window(nullptr, className, windowName);
    return HWND{};
}

BOOL BringTopLevelWindowToFront(HWND window) {
    if (HasDisplay()) return RaiseX11Window(nullptr, window);
    return FALSE;
}

}  // namespace ktp
