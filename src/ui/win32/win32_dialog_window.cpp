#include "ui/win32/win32_dialog_window.h"

#include <string>

#include "ui/win32/dialog_template_bytes.h"
#include "ui/win32/win32_text.h"

#include "platform/windows_api.h"

namespace ktp {
namespace {

::HWND Handle(void* window) {
    return static_cast<::HWND>(window);
}

INT_PTR CALLBACK DialogProcedure(::HWND window, ::UINT message, ::WPARAM wParam, ::LPARAM lParam) {
    if (message == WM_INITDIALOG) SetWindowLongPtrW(window, DWLP_USER, lParam);
    auto* self = reinterpret_cast<Win32DialogWindow*>(GetWindowLongPtrW(window, DWLP_USER));
    return self != nullptr ? self->Receive(window, message, wParam) : FALSE;
}

}  // namespace

Win32DialogWindow::Win32DialogWindow(Dialog& dialog, void* const& heldCursor, PanelLines panel)
    : dialog_(dialog), heldCursor_(heldCursor), panel_(std::move(panel)) {}

bool Win32DialogWindow::RunModal() {
    const std::vector<uint8_t> bytes = DialogTemplateBytes(dialog_.Template());
    const INT_PTR result = DialogBoxIndirectParamW(
        GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), nullptr,
        DialogProcedure, reinterpret_cast<::LPARAM>(this));
    strip_.reset();
    window_ = nullptr;
    controlWindows_.clear();
    return result != -1;
}

void* Win32DialogWindow::VisibleWindow() const {
    return window_ != nullptr && IsWindowVisible(Handle(window_)) ? window_ : nullptr;
}

intptr_t Win32DialogWindow::Receive(void* window, UINT message, WPARAM wParam) {
    switch (message) {
        case WM_INITDIALOG:
            return InitDialog(window);
        case WM_COMMAND:
            Command(LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        case WM_SETCURSOR:
            // Over the dialog and its controls (which ask their parent first), a held
            // cursor stays until the program sets another.
            if (heldCursor_ == nullptr) return FALSE;
            ::SetCursor(static_cast<::HCURSOR>(heldCursor_));
            SetWindowLongPtrW(Handle(window), DWLP_MSGRESULT, TRUE);
            return TRUE;
        default:
            return FALSE;
    }
}

intptr_t Win32DialogWindow::InitDialog(void* window) {
    window_ = window;
    // The dialog box made the controls in template order, which is the order of its
    // children (several share IDC_STATIC, so ids alone cannot tell them apart).
    controlWindows_.clear();
    for (::HWND child = GetWindow(Handle(window), GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        controlWindows_.push_back(child);
    }
    if (!ChildrenMatchControls()) {
        // The dialog could not be shown as built: better no dialog than one whose windows
        // show other controls' state.
        controlWindows_.clear();
        EndDialog(Handle(window), -1);
        return FALSE;
    }
    dialog_.AttachView(this);
    // The box is built but not shown while OnInitDialog fills it, as on the handheld.
    const intptr_t focus = dialog_.InitDialog();
    if (panel_ && !dialog_.IsEnded()) {
        const auto font = SendMessageW(Handle(window), WM_GETFONT, 0, 0);
        strip_ = std::make_unique<Win32PanelStrip>(window, reinterpret_cast<void*>(font), panel_);
    }
    return focus;
}

void Win32DialogWindow::Command(int id, UINT code) {
    // Escape, the close box and Enter arrive as IDCANCEL and IDOK from the dialog manager.
    const int controlId = static_cast<int16_t>(id);  // IDC_STATIC travels as 0xFFFF
    const Control* control = dialog_.GetDlgItem(controlId);
    const bool comboBox = control != nullptr && control->Kind() == DialogControlKind::kDropDownList;
    if (comboBox) {
        if (code != CBN_SELCHANGE) return;
        const auto index = SendMessageW(Handle(WindowOf(*control)), CB_GETCURSEL, 0, 0);
        RunHandler([&] { dialog_.UserSelect(controlId, static_cast<int>(index)); });
        return;
    }
    if (code == BN_CLICKED) RunHandler([&] { dialog_.UserCommand(controlId, BN_CLICKED); });
}

void Win32DialogWindow::RunHandler(const std::function<void()>& handler) {
    heldInput_.HandlerStarts();
    handler();
    heldInput_.HandlerEnds(!dialog_.IsEnded());
}

void Win32DialogWindow::TakeWaitingInput() {
    heldInput_.TakeWaitingInput(window_);
}

bool Win32DialogWindow::ChildrenMatchControls() const {
    const auto controls = dialog_.Controls();
    if (controlWindows_.size() != controls.size()) return false;
    for (std::size_t k = 0; k < controls.size(); ++k) {
        const int id = static_cast<int16_t>(GetDlgCtrlID(Handle(controlWindows_[k])));
        if (id != controls[k].GetDlgCtrlID()) return false;
    }
    return true;
}

void* Win32DialogWindow::WindowOf(const Control& control) const {
    const auto controls = dialog_.Controls();
    const auto index = static_cast<std::size_t>(&control - controls.data());
    return index < controlWindows_.size() ? controlWindows_[index] : nullptr;
}

void Win32DialogWindow::TextChanged(const Control& control) {
    if (void* window = WindowOf(control)) {
        SetWindowTextW(Handle(window), ToWide(control.WindowText()).c_str());
    }
}

void Win32DialogWindow::ItemsReset(const Control& control) {
    if (void* window = WindowOf(control)) SendMessageW(Handle(window), CB_RESETCONTENT, 0, 0);
}

void Win32DialogWindow::ItemInserted(const Control& control, int index) {
    void* window = WindowOf(control);
    if (window == nullptr) return;
    const std::wstring text = ToWide(control.ItemText(index));
    SendMessageW(Handle(window), CB_INSERTSTRING, static_cast<::WPARAM>(index),
                 reinterpret_cast<::LPARAM>(text.c_str()));
    // An entry going in before the selected one moves the selection with it.
    SendMessageW(Handle(window), CB_SETCURSEL, static_cast<::WPARAM>(control.CurSel()), 0);
}

void Win32DialogWindow::ItemDataChanged(const Control& control, int index) {
    if (void* window = WindowOf(control)) {
        SendMessageW(Handle(window), CB_SETITEMDATA, static_cast<::WPARAM>(index),
                     static_cast<::LPARAM>(control.ItemData(index)));
    }
}

void Win32DialogWindow::SelectionChanged(const Control& control) {
    if (void* window = WindowOf(control)) {
        SendMessageW(Handle(window), CB_SETCURSEL, static_cast<::WPARAM>(control.CurSel()), 0);
    }
}

void Win32DialogWindow::Ended() {
    strip_.reset();
    if (window_ != nullptr) EndDialog(Handle(window_), dialog_.Result());
}

}  // namespace ktp
