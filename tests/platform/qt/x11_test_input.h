#pragma once
// Keyboard input from another X client, as a real keyboard delivers it (kept apart from the
// Qt code: Xlib's macros clash with Qt's names).
namespace ktp::test {

constexpr unsigned long kEscapeKey = 0xFF1B;  // XK_Escape

// Sends a press and a release of the key (a keysym) to the window on $DISPLAY.
void PressKeyFromAnotherClient(unsigned long window, unsigned long keysym);

}  // namespace ktp::test
