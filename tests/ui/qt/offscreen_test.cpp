// A session without X11: no other program's window is ever found, even when an X display
// with such a window is reachable.
#include <gtest/gtest.h>

#include "qt_test_app.h"
#include "ui/qt/qt_window_system.h"

// After Qt: Xlib's macros must not meet Qt's headers.
#include <X11/Xlib.h>

namespace ktp {
namespace {

TEST(OffscreenWindowSystemTest, FindsNoWindowWithoutX11) {
    test::TestApplication("offscreen");
    Display* display = XOpenDisplay(nullptr);
    Window window = 0;
    if (display != nullptr) {
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 50, 50, 0, 0, 0);
        XStoreName(display, window, "Velmar MFG Util");
        XMapWindow(display, window);
        XSync(display, False);
    }
    QtWindowSystem windows;
    EXPECT_FALSE(windows.FindWindowW(nullptr, u"Velmar MFG Util"));
    EXPECT_EQ(windows.SetForegroundWindow(HWND{window}), FALSE);
    if (display != nullptr) {
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
}

}  // namespace
}  // namespace ktp
