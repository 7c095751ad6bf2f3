#pragma once
// Qt's own connection to the X display.
typedef struct _XDisplay Display;

namespace ktp {

// Null when the session is not an X11 one (another Qt platform, or Qt built without Xlib).
Display* QtX11Display();

}  // namespace ktp
