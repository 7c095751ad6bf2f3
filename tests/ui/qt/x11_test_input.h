#pragma once
// Keyboard input from another X client, as a real keyboard delivers it (kept apart from the
// Qt code: Xlib's macros clash with Qt's names).
namespace ktp::test {

constexpr unsigned long kEscapeKey = 0xFF1B;  // XK_Escape

// Sends a press and a release of the key (a keysym) to the window on $DISPLAY.
void PressKeyFromAnotherClient(unsigned long window, unsigned long keysym);

// Sends a press and a release of the left mouse button at x, y of the window on $DISPLAY.
void ClickFromAnotherClient(unsigned long window, int x, int y);

// Asks the window on $DISPLAY to close, as a window manager's close box does
// (WM_PROTOCOLS with WM_DELETE_WINDOW).
void CloseFromAnotherClient(unsigned long window);

}  // namespace ktp::test
