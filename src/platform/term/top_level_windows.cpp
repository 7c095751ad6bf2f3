/*
 * Finds and raises top-level windows for the terminal build. With X11 support compiled in and a
 * display named, both calls go to the X11 helpers; otherwise a lookup gives an empty HWND and
 * raising gives FALSE.
 */
#include "platform/term/top_level_windows.h"

#include <cstdlib>

#if KTP_TERM_X11
#include "platform/qt/x11_windows.h"
#endif

namespace ktp {
namespace {

bool HasDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && display[0] != '\0';
}

}  // namespace

HWND FindTopLevelWindow(const char16_t* className, const char16_t* windowName) {
#if KTP_TERM_X11
    if (HasDisplay()) return FindX11Window(nullptr, className, windowName);
#else
    (void)className;
    (void)windowName;
    (void)HasDisplay;
#endif
    return HWND{};
}

BOOL BringTopLevelWindowToFront(HWND window) {
#if KTP_TERM_X11
    if (HasDisplay()) return RaiseX11Window(nullptr, window);
#else
    (void)window;
#endif
    return FALSE;
}

}  // namespace ktp
