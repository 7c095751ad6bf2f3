#include "ui/win32/win32_held_input.h"

#include "platform/windows_api.h"

namespace ktp {

void Win32HeldInput::HandlerEnds(bool dialogTakesInput) {
    if (--running_ > 0) return;
    std::vector<Kept> kept;
    kept.swap(kept_);
    if (!dialogTakesInput) return;  // the dialog has ended: its input goes with it
    // Posted messages come before the input still queued, so the kept input, the older, is
    // handled first.
    for (const Kept& message : kept) {
        PostMessageW(static_cast<::HWND>(message.window), message.message, message.wParam,
                     message.lParam);
    }
}

void Win32HeldInput::TakeWaitingInput(void* dialog) {
    if (running_ == 0 || dialog == nullptr) return;
    // Input only (keys, the mouse over the box and over its frame), in the order it came,
    // for the dialog box and its controls; other windows' input stays where it is.
    ::MSG message;
    while (PeekMessageW(&message, static_cast<::HWND>(dialog), 0, 0, PM_REMOVE | PM_QS_INPUT) !=
           FALSE) {
        kept_.push_back({message.hwnd, message.message, message.wParam, message.lParam});
    }
}

}  // namespace ktp
