#pragma once
// The window system on the Win32 API: dialogs are native dialog boxes built from their
// templates in memory, message boxes are MessageBoxW, cursors are the system's, other
// programs' windows are found and raised with FindWindowW and SetForegroundWindow.
// Everything runs on the thread that runs the dialogs; a handler's sleeps leave the user's
// input queued for the dialog until it returns.
#include "ui/win32/win32_panel_strip.h"
#include "ui/window_system.h"

namespace ktp {

class Win32DialogWindow;

class Win32WindowSystem final : public WindowSystem {
  public:
    Win32WindowSystem() = default;
    Win32WindowSystem(const Win32WindowSystem&) = delete;
    Win32WindowSystem& operator=(const Win32WindowSystem&) = delete;

    bool RunModalDialog(Dialog& dialog) override;
    int AfxMessageBox(std::u16string_view text, UINT type) override;
    HCURSOR SetCursor(HCURSOR cursor) override;
    HWND FindWindowW(const char16_t* className, const char16_t* windowName) override;
    BOOL SetForegroundWindow(HWND window) override;

    // Lines about what runs behind the dialog, read once a second off the dialog's thread
    // and shown in a strip under the template's area (see Win32PanelStrip).
    void ShowPanel(PanelLines panel) { panel_ = std::move(panel); }

  private:
    PanelLines panel_;
    Win32DialogWindow* dialogWindow_ = nullptr;  // the innermost dialog: owner of message boxes
    HCURSOR cursor_{IDC_ARROW};
    void* heldCursor_ = nullptr;  // the wait cursor (HCURSOR) while it is set, else null
};

}  // namespace ktp
