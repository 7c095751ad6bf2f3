#pragma once
// The window system on a Qt 6 Widgets desktop. A QApplication must exist while it is used;
// the program's main creates it (so Qt's own options such as -platform keep working).
// Wire the code that runs in its dialogs with a PumpingClock, so that the window stays
// painted during the handlers' sleeps:
//
//   QApplication qt(argc, argv);
//   ktp::SystemClock systemClock;
//   ktp::PumpingClock clock(systemClock);
//   ktp::QtWindowSystem windows;
//   MyApp app(windows, /* services using */ clock);
//   return ktp::RunApplication(app);
#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "ui/window_system.h"

namespace ktp {

class QtDialogWindow;

class QtWindowSystem final : public WindowSystem {
  public:
    QtWindowSystem() = default;
    ~QtWindowSystem() override;
    QtWindowSystem(const QtWindowSystem&) = delete;
    QtWindowSystem& operator=(const QtWindowSystem&) = delete;

    bool RunModalDialog(Dialog& dialog) override;
    int AfxMessageBox(std::u16string_view text, UINT type) override;
    HCURSOR SetCursor(HCURSOR cursor) override;
    // Other programs' windows are X11 windows: on any other platform there are none.
    HWND FindWindowW(const char16_t* className, const char16_t* windowName) override;
    BOOL SetForegroundWindow(HWND window) override;

    // Lines about what runs behind the dialog, read once a second and shown in a strip
    // under the template's area (the window grows; its controls stay where they are).
    // No lines: no strip, and the window is the template's size.
    void ShowPanel(std::function<std::vector<std::string>()> panel) { panel_ = std::move(panel); }

  private:
    std::function<std::vector<std::string>()> panel_;
    QPointer<QtDialogWindow> dialogWindow_;  // the dialog on screen: owner of message boxes
    HCURSOR cursor_{IDC_ARROW};
    bool waitShown_ = false;  // the wait cursor overrides every window's own
};

}  // namespace ktp
