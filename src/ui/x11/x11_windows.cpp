/*
 * Finds and raises other programs' top-level windows over plain Xlib, and wakes the toolkit's
 * queue with an empty property change. Each find or raise runs on a Connection, which opens its
 * own display or borrows an open one and swaps in the counting error handler for its lifetime.
 * Finding gathers candidates from the window manager's lists or the window tree, orders them
 * topmost first and returns the first that matches. Raising decides its result from the error
 * count after a sync.
 */
#include "ui/x11/x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

#include "base/text.h"

namespace ktp {
namespace {

// The default handler ends the process on any protocol error, and windows of other
// programs can vanish between two requests: count errors instead. Xlib's handler takes no
// context, hence the file-level count; it is only used on the window thread, one
// connection at a time.
int errorsSeen = 0;
int CountError(Display*, XErrorEvent*) {
    ++errorsSeen;
    return 0;
}

// A connection of its own to the display named, or one already open that it borrows.
class Connection {
  public:
    // Opens its own display, which the destructor closes; a null from XOpenDisplay leaves the
    // object inert, and every caller checks get() before any request.
    explicit Connection(const char* name) : Connection(XOpenDisplay(name), true) {}
    explicit Connection(Display* open) : Connection(open, false) {}
    ~Connection() {
        if (display_ == nullptr) return;
        // Syncing first makes the server answer every queued request, so their errors reach
        // CountError before the previous handler comes back.
        XSync(display_, False);
        XSetErrorHandler(previous_);
        if (owned_) XCloseDisplay(display_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* get() const { return display_; }
    Window root() const { return DefaultRootWindow(display_); }
    Atom atom(const char* name) const { return XInternAtom(display_, name, False); }

    // A property of 32-bit items (windows, atoms); empty when missing or of another type.
    std::vector<unsigned long> List(Window window, const char* property, Atom type) const {
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> items;
        // Reads at most 65536 items without deleting the property; a property of another type sets
        // a different actualType and leaves the result empty.
        if (XGetWindowProperty(display_, window, atom(property), 0, 65536, False, type, &actualType,
                               &format, &count, &remaining, &data) == Success &&
            actualType == type && format == 32 && data != nullptr) {
            // Xlib hands 32-bit items back as longs.
            const auto* values = static_cast<const unsigned long*>(static_cast<void*>(data));
            items.assign(values, values + count);
        }
        if (data != nullptr) XFree(data);
        return items;
    }

    std::u16string Title(Window window) const {
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        const Atom utf8 = atom("UTF8_STRING");
        std::u16string title;
        bool found = false;
        // The name is UTF-8 in 8-bit items, so count is its byte length; the 4096 is in 32-bit
        // units, so up to 16384 bytes are read.
        if (XGetWindowProperty(display_, window, atom("_NET_WM_NAME"), 0, 4096, False, utf8,
                               &actualType, &format, &count, &remaining, &data) == Success &&
            actualType == utf8 && format == 8 && data != nullptr) {
            title =
                FromUtf8(std::string(static_cast<const char*>(static_cast<void*>(data)), count));
            found = true;
        }
        if (data != nullptr) XFree(data);
        // A present _NET_WM_NAME wins even when empty; only a missing or differently typed one
        // falls back to WM_NAME.
        if (found) return title;

        XTextProperty name{};
        if (XGetWMName(display_, window, &name) != 0 && name.value != nullptr) {
            char** list = nullptr;
            int items = 0;
            // A positive result counts characters that could not be converted but still yields a
            // list, hence >= Success; only the first string is used.
            if (Xutf8TextPropertyToTextList(display_, &name, &list, &items) >= Success &&
                list != nullptr && items > 0) {
                title = FromUtf8(list[0]);
            }
            if (list != nullptr) XFreeStringList(list);
            XFree(name.value);
        }
        return title;
    }

    std::u16string ClassName(Window window) const {
        XClassHint hint{};
        std::u16string name;
        // Only res_class, the second WM_CLASS string, is kept; res_name is only freed.
        if (XGetClassHint(display_, window, &hint) != 0) {
            if (hint.res_class != nullptr) name = FromUtf8(hint.res_class);
            if (hint.res_name != nullptr) XFree(hint.res_name);
            if (hint.res_class != nullptr) XFree(hint.res_class);
        }
        return name;
    }

    std::vector<Window> Children(Window window) const {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        std::vector<Window> list;
        if (XQueryTree(display_, window, &root, &parent, &children, &count) != 0 &&
            children != nullptr) {
            list.assign(children, children + count);
        }
        if (children != nullptr) XFree(children);
        return list;
    }

    bool Supports(const char* hint) const {
        const Atom wanted = atom(hint);
        // _NET_SUPPORTED on the root lists the hints the window manager implements; a missing
        // property gives false.
        for (unsigned long item : List(root(), "_NET_SUPPORTED", XA_ATOM)) {
            if (item == wanted) return true;
        }
        return false;
    }

  private:
    Connection(Display* display, bool owned) : display_(display), owned_(owned) {
        if (display_ != nullptr) {
            // The count restarts with each connection, so RaiseX11Window's check covers the
            // requests since its own connection opened.
            previous_ = XSetErrorHandler(CountError);
            errorsSeen = 0;
        }
    }

    Display* display_;
    bool owned_;
    XErrorHandler previous_ = nullptr;
};

bool Matches(const Connection& x, Window window, const char16_t* className, const char16_t* title) {
    // A null title or class matches anything; otherwise both sides are case-folded, so a window
    // titled "NOTEPAD" matches "Notepad".
    if (title != nullptr && FoldCase(x.Title(window)) != FoldCase(title)) return false;
    if (className != nullptr && FoldCase(x.ClassName(window)) != FoldCase(className)) {
        return false;
    }
    return true;
}

// Top-level windows, topmost first.
std::vector<Window> TopLevelWindows(const Connection& x) {
    std::vector<Window> windows;
    // Tries the stacking list, then the plain client list, keeping the first that has any window.
    for (const char* list : {"_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST"}) {
        for (unsigned long window : x.List(x.root(), list, XA_WINDOW)) windows.push_back(window);
        if (!windows.empty()) break;
    }
    if (windows.empty()) {
        for (Window child : x.Children(x.root())) {
            windows.push_back(child);
            // A frame of a window manager that keeps no client list holds the client.
            if (x.Title(child).empty()) {
                for (Window grandchild : x.Children(child)) windows.push_back(grandchild);
            }
        }
    }
    // The stacking list and XQueryTree both run bottom to top, so reversing puts the topmost
    // first; in the tree walk a frame's children, pushed after it, come out before it.
    return {windows.rbegin(), windows.rend()};
}

HWND FindOn(const Connection& x, const char16_t* className, const char16_t* title) {
    if (x.get() == nullptr) return HWND{};
    for (Window window : TopLevelWindows(x)) {
        // The X window id becomes the HWND's value, which RaiseX11Window turns back into a Window.
        if (Matches(x, window, className, title)) return HWND{window};
    }
    return HWND{};
}

}  // namespace

const char* X11DisplayName(Display* display) {
    return XDisplayString(display);
}

void NudgeX11Window(Display* display, unsigned long window) {
    // Appending nothing changes nothing, yet still notifies.
    static const unsigned char nothing = 0;
    // False interns the atom when it does not exist yet, so the nudge works on any display.
    XChangeProperty(display, window, XInternAtom(display, "_KTP_WAKE", False), XA_INTEGER, 32,
                    PropModeAppend, &nothing, 0);
    XFlush(display);
}

HWND FindX11Window(const char* display, const char16_t* className, const char16_t* title) {
    // The temporary connection lasts to the end of the full expression, so it is opened, searched
    // and closed within this call.
    return FindOn(Connection(display), className, title);
}

HWND FindX11WindowOn(Display* display, const char16_t* className, const char16_t* title) {
    return FindOn(Connection(display), className, title);
}

BOOL RaiseX11Window(const char* display, HWND window) {
    Connection x(display);
    // An unopened display or a null window gives FALSE before any request is sent.
    if (x.get() == nullptr || !window) return FALSE;
    const auto target = static_cast<Window>(window.value);
    // The activation request is a client message sent to the root with the substructure masks, so
    // the window manager receives it; its window field names the target.
    if (x.Supports("_NET_ACTIVE_WINDOW")) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = x.atom("_NET_ACTIVE_WINDOW");
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1;  // source: an application
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(x.get(), x.root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
    } else {
        XMapRaised(x.get(), target);
    }
    // Waits until the server has processed every request, so an error such as BadWindow for a
    // window that has gone is counted before the check.
    XSync(x.get(), False);
    return errorsSeen == 0 ? TRUE : FALSE;
}

}  // namespace ktp
