/*
 * Opens the named X display and maps a small window with the given title, destroying both on
 * destruction; if the display cannot open, nothing is made and the destructor does nothing.
 */
#include "x11_window.h"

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
    // Waits until the server has handled these requests, so the titled window already exists when
    // the constructor returns.
    XSync(display, False);
}

TitledX11Window::~TitledX11Window() {
    if (display_ == nullptr) return;
    auto* display = static_cast<Display*>(display_);
    XDestroyWindow(display, window_);
    XCloseDisplay(display);
}

}  // namespace ktp::test
