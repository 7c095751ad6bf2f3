#pragma once
// Other programs' top-level windows as a terminal session sees them: on Linux the windows
// of the session's X display when it has one ($DISPLAY, as under a desktop or SSH with X
// forwarding), none otherwise; on Windows the desktop's.
#include "ui/win_user.h"

namespace ktp {

// FindWindowW: the window titled windowName (and of class className when not null),
// compared without regard to case; null when there is none or no display.
HWND FindTopLevelWindow(const char16_t* className, const char16_t* windowName);
// SetForegroundWindow: TRUE when the request reached the display.
BOOL BringTopLevelWindowToFront(HWND window);

}  // namespace ktp
