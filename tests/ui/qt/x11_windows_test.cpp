// Other programs' windows on an X display, made here with plain Xlib on a connection of the
// test's own: found by title through the Qt window system, and brought to the front.
#include <gtest/gtest.h>
#include <poll.h>

#include <string>
#include <vector>

#include "qt_test_app.h"
#include "ui/qt/qt_window_system.h"

// After Qt: Xlib's macros must not meet Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace ktp {
namespace {

// Fixture that opens its own Xlib connection beside Qt's, makes plain windows on it with the
// properties a test asks for, and removes those windows and the root properties afterwards.
class X11WindowsTest : public testing::Test {
  protected:
    void SetUp() override {
        // GTEST_SKIP leaves display_ null, so TearDown returns at once and no test body runs.
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            GTEST_SKIP() << "needs an X display: run under xvfb-run -a";
        }
        test::TestApplication("xcb");
        // A null name makes Xlib connect to the display named by $DISPLAY.
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
        root_ = DefaultRootWindow(display_);
    }
    void TearDown() override {
        if (display_ == nullptr) return;
        // These are the two root properties the window-manager test sets; deleting them keeps them
        // from reaching later tests on the same server, and deleting a property that is absent
        // does nothing.
        for (const char* property : {"_NET_SUPPORTED", "_NET_CLIENT_LIST"}) {
            XDeleteProperty(display_, root_, Intern(property));
        }
        for (Window window : made_) XDestroyWindow(display_, window);
        XCloseDisplay(display_);
    }

    // False means the atom is created if the server does not have it yet.
    Atom Intern(const char* name) { return XInternAtom(display_, name, False); }

    // A null field leaves that property unset; mapped = false leaves the window unmapped, so it
    // can be found but is not viewable.
    struct Spec {
        const char* netWmName = nullptr;  // UTF-8
        const char* wmName = nullptr;     // Latin-1
        const char* className = nullptr;
        bool mapped = true;
    };
    Window Make(const Spec& spec) {
        const Window window = XCreateSimpleWindow(display_, root_, 10, 10, 120, 80, 0, 0, 0xFFFFFF);
        if (spec.netWmName != nullptr) {
            const std::string name = spec.netWmName;
            // The UTF-8 bytes are stored in 8-bit format with no terminator, so the length is the
            // byte count.
            XChangeProperty(display_, window, Intern("_NET_WM_NAME"), Intern("UTF8_STRING"), 8,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(name.data()),
                            static_cast<int>(name.size()));
        }
        if (spec.wmName != nullptr) XStoreName(display_, window, spec.wmName);
        if (spec.className != nullptr) {
            // XClassHint takes non-const char pointers, so both names are copied into strings that
            // stay alive until the XSetClassHint call returns.
            XClassHint hint{};
            std::string resName = "ktp-test";
            std::string resClass = spec.className;
            hint.res_name = resName.data();
            hint.res_class = resClass.data();
            XSetClassHint(display_, window, &hint);
        }
        if (spec.mapped) XMapWindow(display_, window);
        // Flushes and waits for the server, so Qt's separate connection already sees the window
        // when it queries.
        XSync(display_, False);
        made_.push_back(window);
        return window;
    }

    // Our windows among the root's children, bottom first.
    std::vector<Window> Stacking() {
        // XQueryTree lists the root's children bottom to top; keeping only made_ entries in that
        // order gives our part of the stacking.
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        std::vector<Window> order;
        XQueryTree(display_, root_, &root, &parent, &children, &count);
        for (unsigned int k = 0; k < count; ++k) {
            for (Window mine : made_) {
                if (children[k] == mine) order.push_back(mine);
            }
        }
        if (children != nullptr) XFree(children);
        return order;
    }

    QtWindowSystem windows_;
    Display* display_ = nullptr;
    Window root_ = 0;
    std::vector<Window> made_;
};

TEST_F(X11WindowsTest, FindsTheTopmostWindowByTitleOrClass) {
    // older and sibling share title and class; sibling is made later, so it lies above older.
    const Window hidden = Make({.netWmName = "Hidden Tool", .mapped = false});
    const Window older = Make({.netWmName = "Velmar MFG Util", .className = "VelmarUtil"});
    const Window sibling = Make({.netWmName = "Velmar MFG Util", .className = "VelmarUtil"});
    // The literal is split because a hex escape runs on through hex digits and would swallow the
    // "a" after \xF1.
    const Window latin1 = Make({.wmName = "Ma\xF1"
                                          "ana",
                                .className = "Calendar"});
    ASSERT_NE(older, sibling);

    // A null className matches any class and a null title any title; expected 0 means no window
    // matches.
    struct Case {
        const char16_t* className;
        const char16_t* title;
        Window expected;
    } cases[] = {
        {nullptr, u"Velmar MFG Util", sibling},  // the topmost of two
        {nullptr, u"velmar mfg UTIL", sibling},
        {u"velmarutil", u"Velmar MFG Util", sibling},
        {u"Calendar", u"Velmar MFG Util", 0},
        {nullptr, u"Ma\u00F1ana", latin1},  // WM_NAME, in Latin-1
        {u"Calendar", nullptr, latin1},
        {nullptr, u"Hidden Tool", hidden},
        {nullptr, u"Velmar", 0},
    };
    for (const Case& c : cases) {
        // The message names the case by its title, or "(any)" when only the class is given.
        EXPECT_EQ(windows_.FindWindowW(c.className, c.title).value, c.expected)
            << QString::fromUtf16(c.title ? c.title : u"(any)").toStdString();
    }
}

TEST_F(X11WindowsTest, MapsAndRaisesWithoutAWindowManager) {
    const Window target = Make({.netWmName = "Velmar MFG Util"});
    const Window above = Make({.netWmName = "Other"});
    const Window iconic = Make({.netWmName = "Iconic", .mapped = false});
    // Creation order is stacking order, and the unmapped window is still among the root's
    // children.
    ASSERT_EQ(Stacking(), (std::vector<Window>{target, above, iconic}));

    EXPECT_EQ(windows_.SetForegroundWindow(windows_.FindWindowW(nullptr, u"Velmar MFG Util")),
              TRUE);
    // Raising moves the target to the top; the other two keep their order.
    EXPECT_EQ(Stacking(), (std::vector<Window>{above, iconic, target}));

    // An unmapped window is mapped as well as raised.
    EXPECT_EQ(windows_.SetForegroundWindow(HWND{iconic}), TRUE);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, iconic, &attributes);
    EXPECT_EQ(attributes.map_state, IsViewable);

    EXPECT_EQ(windows_.SetForegroundWindow(HWND{}), FALSE);
}

TEST_F(X11WindowsTest, UsesTheWindowManagersListAndAsksItToActivate) {
    const Window managed = Make({.netWmName = "Velmar MFG Util"});
    Make({.netWmName = "Unmanaged"});
    const Window above = Make({.netWmName = "Other"});
    // Play the window manager: advertise activation, keep a client list, watch the root.
    const unsigned long supported[] = {Intern("_NET_ACTIVE_WINDOW")};
    XChangeProperty(display_, root_, Intern("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(supported), 1);
    const unsigned long clients[] = {managed, above};
    XChangeProperty(display_, root_, Intern("_NET_CLIENT_LIST"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(clients), 2);
    // Lets this connection receive a client message sent to the root with SubstructureNotify, as
    // EWMH activation requests are.
    XSelectInput(display_, root_, SubstructureNotifyMask);
    XSync(display_, False);

    // The window exists but is missing from _NET_CLIENT_LIST, so once the list is present it is
    // not found.
    EXPECT_FALSE(windows_.FindWindowW(nullptr, u"Unmanaged"));
    const HWND found = windows_.FindWindowW(nullptr, u"Velmar MFG Util");
    EXPECT_EQ(found.value, managed);
    EXPECT_EQ(windows_.SetForegroundWindow(found), TRUE);

    bool asked = false;
    // Up to 20 rounds: each drains the queued events, then waits up to 100 ms for more, about two
    // seconds in all.
    pollfd connection{ConnectionNumber(display_), POLLIN, 0};
    for (int k = 0; k < 20 && !asked; ++k) {
        while (XPending(display_) > 0 && !asked) {
            XEvent event{};
            XNextEvent(display_, &event);
            // A source indication of 1 in data.l[0] means the request comes from an application.
            asked = event.type == ClientMessage &&
                    event.xclient.message_type == Intern("_NET_ACTIVE_WINDOW") &&
                    event.xclient.window == managed && event.xclient.data.l[0] == 1;
        }
        if (!asked) poll(&connection, 1, 100);
    }
    EXPECT_TRUE(asked);
    // Raising is the window manager's business then.
    EXPECT_EQ(Stacking().back(), above);
}

}  // namespace
}  // namespace ktp
