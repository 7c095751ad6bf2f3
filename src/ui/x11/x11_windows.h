#pragma once
// Other programs' top-level windows on an X display: found by title, brought to the front.
// Plain Xlib on a connection of its own, opened for each call, or on the toolkit's.
#include "ui/win_user.h"

typedef struct _XDisplay Display;

namespace ktp {

// Input that arrives while a handler sleeps (see PumpingClock) is held back in Qt's queue,
// and the queue is only looked at again when the next X event comes in: this makes one,
// a property notification on one of our own windows.
void NudgeX11Window(Display* display, unsigned long window);

// The name of an open display (for a connection of our own to the display Qt uses).
const char* X11DisplayName(Display* display);

// The topmost top-level window titled `title` (_NET_WM_NAME, else WM_NAME; compared without
// regard to case) whose WM_CLASS class is `className` when that is not null. Top-level
// windows are the window manager's client list where it keeps one, else the children of
// the root window (and, under frames without a title, their children). Null when there is
// none or the display cannot be opened. `display` null means $DISPLAY.
HWND FindX11Window(const char* display, const char16_t* className, const char16_t* title);
// The same on a connection already open (the toolkit's own), which saves opening another:
// every request it makes has a reply, so an error reaches the handler here, not the
// toolkit's event queue.
HWND FindX11WindowOn(Display* display, const char16_t* className, const char16_t* title);

// Asks the window manager to activate the window (_NET_ACTIVE_WINDOW) where it supports
// that, else maps and raises it. TRUE when the request reached the display.
BOOL RaiseX11Window(const char* display, HWND window);

}  // namespace ktp
