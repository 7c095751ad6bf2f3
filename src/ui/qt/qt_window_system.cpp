#include "ui/qt/qt_window_system.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <string>

#include "ui/dialog.h"
#include "ui/qt/qt_dialog_window.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/qt_x11.h"
#include "ui/x11/x11_windows.h"

namespace ktp {
namespace {

QMessageBox::Icon IconFor(UINT type) {
    switch (type & MB_ICONMASK) {
        case MB_ICONHAND:
            return QMessageBox::Critical;
        case MB_ICONINFORMATION:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

// A connection of our own to the display Qt shows its windows on (Qt's -display option
// included), or an empty name when the session is not an X11 one.
std::string QtX11DisplayName() {
    Display* display = QtX11Display();
    return display != nullptr ? X11DisplayName(display) : std::string();
}

}  // namespace

QtWindowSystem::~QtWindowSystem() {
    if (waitShown_) QGuiApplication::restoreOverrideCursor();
}

bool QtWindowSystem::RunModalDialog(Dialog& dialog) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return false;
    QtDialogWindow window(dialog, panel_);
    dialog.AttachView(&window);
    const QPointer<QtDialogWindow> outer = dialogWindow_;
    dialogWindow_ = &window;
    // The window is built but not shown while OnInitDialog fills it, as on the handheld.
    if (dialog.InitDialog() != FALSE) window.FocusFirstTabStop();
    if (!dialog.IsEnded()) window.exec();
    dialogWindow_ = outer;
    dialog.AttachView(nullptr);
    return true;
}

int QtWindowSystem::AfxMessageBox(std::u16string_view text, UINT type) {
    // The box is modal: input that came for the dialog while the handler waited must be
    // in before the box opens, or the box drops it.
    if (dialogWindow_ != nullptr) dialogWindow_->TakeWaitingInput();
    QWidget* owner =
        dialogWindow_ != nullptr && dialogWindow_->isVisible() ? dialogWindow_.data() : nullptr;
    QMessageBox box(IconFor(type), ToQString(AppName()), ToQString(text), QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    // The box must be usable even when a handler shows the wait cursor.
    if (waitShown_) QGuiApplication::restoreOverrideCursor();
    box.exec();
    if (waitShown_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    return IDOK;
}

HCURSOR QtWindowSystem::SetCursor(HCURSOR cursor) {
    const HCURSOR previous = cursor_;
    cursor_ = cursor;
    const bool wait = cursor.id == IDC_WAIT;
    if (wait && !waitShown_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The arrow (or no cursor) is the windows' own shape.
    if (!wait && waitShown_) QGuiApplication::restoreOverrideCursor();
    waitShown_ = wait;
    return previous;
}

HWND QtWindowSystem::FindWindowW(const char16_t* className, const char16_t* windowName) {
    // On Qt's own connection: start-up looks once, before the first window.
    Display* display = QtX11Display();
    if (display == nullptr) return HWND{};
    return FindX11WindowOn(display, className, windowName);
}

BOOL QtWindowSystem::SetForegroundWindow(HWND window) {
    const std::string display = QtX11DisplayName();
    if (display.empty()) return FALSE;
    return RaiseX11Window(display.c_str(), window);
}

}  // namespace ktp
