/*
 * Sends synthetic X input to a window over a separate connection opened for each call, so the
 * application receives it as input from another client. Each function opens the default display
 * and does nothing if that fails. It then fills one XEvent, sends it with XSendEvent and closes
 * the connection, which flushes the requests. A key or click is sent as a press followed by a
 * release of the same event.
 */
#include "x11_test_input.h"

#include <X11/Xlib.h>

namespace ktp::test {

// The keycode comes from the display's current keyboard mapping. The release reuses the event with
// only its type changed.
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

void ClickFromAnotherClient(unsigned long window, int x, int y) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    XEvent event{};
    event.xbutton.type = ButtonPress;
    event.xbutton.display = display;
    event.xbutton.window = window;
    event.xbutton.root = DefaultRootWindow(display);
    event.xbutton.time = CurrentTime;
    event.xbutton.x = x;
    event.xbutton.y = y;
    event.xbutton.button = Button1;
    event.xbutton.same_screen = True;
    XSendEvent(display, window, True, ButtonPressMask, &event);
    event.xbutton.type = ButtonRelease;
    // The release reports button 1 as held, as X does for a button being let go.
    event.xbutton.state = Button1Mask;
    XSendEvent(display, window, True, ButtonReleaseMask, &event);
    XCloseDisplay(display);
}

void CloseFromAnotherClient(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With no event mask the message goes to the client that created the window, in the form of a
    // window manager's WM_DELETE_WINDOW request.
    XSendEvent(display, window, False, NoEventMask, &event);
    XCloseDisplay(display);
}

}  // namespace ktp::test
