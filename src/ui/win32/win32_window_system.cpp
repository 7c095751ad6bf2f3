#include "ui/win32/win32_window_system.h"

#include <string>

#include "ui/dialog.h"
#include "ui/win32/win32_dialog_window.h"
#include "ui/win32/win32_text.h"

#include "platform/windows_api.h"

namespace ktp {
namespace {

constexpr WORD kArrowCursor = 32512;
constexpr WORD kWaitCursor = 32514;

::HCURSOR SystemCursor(WORD id) {
    return LoadCursorW(nullptr, MAKEINTRESOURCEW(id));
}

// FindWindowW takes a null pointer for "any".
std::wstring OptionalWide(const char16_t* text, bool& given) {
    given = text != nullptr;
    return given ? ToWide(text) : std::wstring();
}

}  // namespace

bool Win32WindowSystem::RunModalDialog(Dialog& dialog) {
    Win32DialogWindow window(dialog, heldCursor_, panel_);
    Win32DialogWindow* const outer = dialogWindow_;
    dialogWindow_ = &window;
    const bool shown = window.RunModal();
    dialogWindow_ = outer;
    dialog.AttachView(nullptr);
    return shown;
}

int Win32WindowSystem::AfxMessageBox(std::u16string_view text, UINT type) {
    // The box takes the queued input itself, and the dialog is disabled under it: input that
    // came for the dialog while the handler waited must be in before the box opens.
    if (dialogWindow_ != nullptr) dialogWindow_->TakeWaitingInput();
    void* owner = dialogWindow_ != nullptr ? dialogWindow_->VisibleWindow() : nullptr;
    // The box takes its own cursor: a held wait cursor must not make it look unusable.
    MessageBoxW(static_cast<::HWND>(owner), ToWide(text).c_str(), ToWide(AppName()).c_str(),
                MB_OK | (type & MB_ICONMASK));
    if (heldCursor_ != nullptr) ::SetCursor(static_cast<::HCURSOR>(heldCursor_));
    return IDOK;
}

HCURSOR Win32WindowSystem::SetCursor(HCURSOR cursor) {
    const HCURSOR previous = cursor_;
    cursor_ = cursor;
    const bool wait = cursor.id == kWaitCursor;
    heldCursor_ = wait ? SystemCursor(kWaitCursor) : nullptr;
    // The arrow (or no cursor) gives the windows their own shape back.
    ::SetCursor(wait ? static_cast<::HCURSOR>(heldCursor_) : SystemCursor(kArrowCursor));
    return previous;
}

HWND Win32WindowSystem::FindWindowW(const char16_t* className, const char16_t* windowName) {
    bool hasClass = false;
    bool hasName = false;
    const std::wstring wideClass = OptionalWide(className, hasClass);
    const std::wstring wideName = OptionalWide(windowName, hasName);
    const ::HWND found =
        ::FindWindowW(hasClass ? wideClass.c_str() : nullptr, hasName ? wideName.c_str() : nullptr);
    return HWND{reinterpret_cast<uintptr_t>(found)};
}

BOOL Win32WindowSystem::SetForegroundWindow(HWND window) {
    return ::SetForegroundWindow(reinterpret_cast<::HWND>(static_cast<uintptr_t>(window.value)));
}

}  // namespace ktp
