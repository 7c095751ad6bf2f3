#pragma once
// A running dialog as a native Win32 dialog box: built in memory from the dialog's template,
// its controls the predefined button, static and combo-box windows, each following its
// Control's state, and the user's clicks and choices fed back to the dialog.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ui/dialog.h"
#include "ui/win32/win32_held_input.h"
#include "ui/win32/win32_panel_strip.h"

namespace ktp {

class Win32DialogWindow final : public DialogView {
  public:
    // `heldCursor`: a cursor (HCURSOR) the program holds over all its windows, such as the
    // wait cursor during a handler's work, or null to let each window show its own.
    // `panel`: the lines of the strip under the template's area (none: no strip).
    Win32DialogWindow(Dialog& dialog, void* const& heldCursor, PanelLines panel = nullptr);
    Win32DialogWindow(const Win32DialogWindow&) = delete;
    Win32DialogWindow& operator=(const Win32DialogWindow&) = delete;

    // DialogBoxIndirectParamW with no owner: returns once the dialog has ended. False when
    // the dialog box could not be created.
    bool RunModal();
    // The dialog box's window while it is on screen (an HWND), else null.
    void* VisibleWindow() const;

    // Before a message box opens during a handler: takes in the input that came while the
    // handler waited, to be handled after it (see Win32HeldInput).
    void TakeWaitingInput();

    // The dialog procedure's work, with the HWND of the dialog box.
    intptr_t Receive(void* window, UINT message, WPARAM wParam);

    void TextChanged(const Control& control) override;
    void ItemsReset(const Control& control) override;
    void ItemInserted(const Control& control, int index) override;
    void ItemDataChanged(const Control& control, int index) override;
    void SelectionChanged(const Control& control) override;
    void Ended() override;

  private:
    intptr_t InitDialog(void* window);
    void Command(int id, UINT code);
    // Runs a handler of the dialog; the input that came meanwhile follows it, in order.
    void RunHandler(const std::function<void()>& handler);
    // The dialog box's children are the template's controls, in order.
    bool ChildrenMatchControls() const;
    // The control's window, or null before the dialog box exists.
    void* WindowOf(const Control& control) const;

    Dialog& dialog_;
    void* const& heldCursor_;
    Win32HeldInput heldInput_;
    PanelLines panel_;
    std::unique_ptr<Win32PanelStrip> strip_;  // while the dialog box is up
    void* window_ = nullptr;                  // the dialog box (HWND)
    std::vector<void*> controlWindows_;       // in the order of dialog_.Controls()
};

}  // namespace ktp
