/*
 * Opens an X connection to the named display, creates and maps two top-level windows on its root,
 * and reports whether the first of them stacks above the second. The constructor leaves the
 * display null when it cannot connect and then creates no windows. ok() reports that case.
 * SiblingOnTop passes the display to Xlib as it stands, so callers check ok() first.
 */
#include "app/sibling_windows.h"

#include <X11/Xlib.h>

namespace ktp::test {

struct SiblingWindows::X {
    Display* display = nullptr;
    Window sibling = 0;
    Window cover = 0;

    Window Make(const char* title) const {
        const Window window =
            XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 200, 100, 0, 0, 0);
        XStoreName(display, window, title);
        XMapWindow(display, window);
        return window;
    }
};

SiblingWindows::SiblingWindows(const std::string& display) : x_(std::make_unique<X>()) {
    x_->display = XOpenDisplay(display.c_str());
    if (x_->display == nullptr) return;
    x_->sibling = x_->Make("Velmar MFG Util");
    // The X server puts a newly created window on top of its siblings, so this second window
    // starts out above the first.
    x_->cover = x_->Make("Something else");
    // Waits until the server has carried out the creates and maps, so the windows exist before the
    // constructor returns.
    XSync(x_->display, False);
}

SiblingWindows::~SiblingWindows() {
    // Closing the connection also frees the windows it created, so nothing destroys them one by
    // one.
    if (x_->display != nullptr) XCloseDisplay(x_->display);
}

bool SiblingWindows::ok() const {
    return x_->display != nullptr;
}

bool SiblingWindows::SiblingOnTop() const {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(x_->display, DefaultRootWindow(x_->display), &root, &parent, &children, &count);
    int siblingAt = -1;  // the stacking order runs from bottom to top
    int coverAt = -1;
    for (unsigned int i = 0; i < count; ++i) {
        if (children[i] == x_->sibling) siblingAt = static_cast<int>(i);
        if (children[i] == x_->cover) coverAt = static_cast<int>(i);
    }
    if (children != nullptr) XFree(children);
    // When neither window is among the root's children, both indexes stay -1 and the answer is
    // false.
    return siblingAt > coverAt;
}

}  // namespace ktp::test
