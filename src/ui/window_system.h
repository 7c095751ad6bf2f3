#pragma once
// The window system under the dialog framework: runs modal dialogs, shows message boxes and
// cursors, and finds other programs' top-level windows. One implementation shows real
// windows (platform/qt), another plays a script of user actions (scripted_window_system.h).
#include <string>
#include <string_view>
#include <utility>

#include "ui/win_user.h"

namespace ktp {

class Dialog;

class WindowSystem {
  public:
    virtual ~WindowSystem() = default;

    // Shows the dialog built from dialog.Controls(), calls dialog.InitDialog(), then feeds it
    // the user's actions until dialog.IsEnded(). False when the dialog could not be shown.
    virtual bool RunModalDialog(Dialog& dialog) = 0;

    // AfxMessageBox: a modal box with the text, one OK button and the icon of `type`
    // (MB_ICONHAND or MB_ICONINFORMATION; no icon otherwise), captioned with AppName().
    // Returns IDOK once the user has acknowledged it.
    virtual int AfxMessageBox(std::u16string_view text, UINT type) = 0;

    // LoadCursorW(NULL, id) for the standard cursors IDC_ARROW and IDC_WAIT; null otherwise.
    HCURSOR LoadCursorW(WORD id) const;
    // SetCursor: IDC_WAIT shows the wait shape over every window of the program until another
    // cursor is set; the arrow (or null) gives the windows their own shape back. Returns the
    // cursor set before.
    virtual HCURSOR SetCursor(HCURSOR cursor) = 0;

    // The top-level window whose title is windowName (compared without regard to case) and,
    // if className is not null, whose class is className; null when there is none.
    virtual HWND FindWindowW(const char16_t* className, const char16_t* windowName) = 0;
    // Brings the window to the front. TRUE when the request was made.
    virtual BOOL SetForegroundWindow(HWND window) = 0;

    // The application's name: the caption of every message box.
    void SetAppName(std::u16string name) { appName_ = std::move(name); }
    const std::u16string& AppName() const { return appName_; }

  protected:
    // FindWindowW's title and class comparison.
    static bool SameWindowName(std::u16string_view a, std::u16string_view b);

  private:
    std::u16string appName_;
};

}  // namespace ktp
