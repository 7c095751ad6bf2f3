/*
 * Opens its own X connection, so the events come from a client other than the one under test,
 * sends the window one key press and then its release, and closes it; with no display nothing is
 * sent.
 */
#include "x11_test_input.h"

#include <X11/Xlib.h>

namespace ktp::test {

void PressKeyFromAnotherClient(unsigned long window, unsigned long keysym) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    XEvent event{};
    event.xkey.type = KeyPress;
    event.xkey.display = display;
    event.xkey.window = window;
    event.xkey.root = DefaultRootWindow(display);
    event.xkey.time = CurrentTime;
    event.xkey.same_screen = True;
    event.xkey.keycode = XKeysymToKeycode(display, keysym);
    XSendEvent(display, window, True, KeyPressMask, &event);
    event.xkey.type = KeyRelease;
    XSendEvent(display, window, True, KeyReleaseMask, &event);
    XCloseDisplay(display);
}

}  // namespace ktp::test
