/*
 * Keeps a titled top-level window on an X display for the object's lifetime and closes its own
 * display connection on destruction. StandsAbove asks the server for the root window's children
 * and compares where the two windows sit among them.
 */
#include "support/x11_window.h"

#include <X11/Xlib.h>

namespace ktp::test {

TitledX11Window::TitledX11Window(const std::string& displayName, const std::string& title) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (display == nullptr) return;
    display_ = display;
    window_ =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 120, 80, 0, 0, 0xFFFFFF);
    XStoreName(display, window_, title.c_str());
    XMapWindow(display, window_);
    // Waits until the server has handled the create, name and map requests, so other clients can
    // see the window once the constructor returns.
    XSync(display, False);
}

TitledX11Window::~TitledX11Window() {
    // The display never opened, so no window was created.
    if (display_ == nullptr) return;
    auto* display = static_cast<Display*>(display_);
    XDestroyWindow(display, window_);
    XCloseDisplay(display);
}

bool TitledX11Window::StandsAbove(const TitledX11Window& other) const {
    auto* display = static_cast<Display*>(display_);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    // A window missing from the list stays at -1: with this window at index 3 and the other
    // absent, 3 > -1 gives true.
    int thisAt = -1;  // the stacking order runs from bottom to top
    int otherAt = -1;
    for (unsigned int i = 0; i < count; ++i) {
        if (children[i] == window_) thisAt = static_cast<int>(i);
        if (children[i] == other.window_) otherAt = static_cast<int>(i);
    }
    if (children != nullptr) XFree(children);
    return thisAt > otherAt;
}

}  // namespace ktp::test
