#pragma once
// A window system with no windows: it plays a script of user actions into each modal
// dialog, records what the user would have seen (message boxes and cursor changes, in
// order) and acknowledges every message box at once. Test code can run at any step of the
// script and whenever a message box appears (to power-cycle a simulated card when the
// dialog asks the user to, say). Single-threaded: everything runs on the caller's thread.
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "ui/window_system.h"

namespace ktp {

// One step of a script.
struct UserAction {
    enum class Kind { kSelect, kSelectText, kClick, kCancel, kCall };

    // The user chooses entry `index` of combo box `id`.
    static UserAction Select(int id, int index);
    // The user chooses the entry of combo box `id` whose text is `text`.
    static UserAction Select(int id, std::u16string text);
    // The user clicks button `id` (IDOK is the default button, which Enter activates too).
    static UserAction Click(int id);
    // The user clicks the caption's close box or presses Escape.
    static UserAction Cancel();
    // Test code at this point of the script, with the running dialog.
    static UserAction Call(std::function<void(Dialog&)> call);

    Kind kind = Kind::kCancel;
    int id = 0;
    int index = -1;
    std::u16string text;
    std::function<void(Dialog&)> call;
};

// Something the user saw.
struct UiEvent {
    enum class Kind { kMessageBox, kCursor };

    static UiEvent MessageBox(std::u16string text, UINT type) {
        return {Kind::kMessageBox, std::move(text), type, 0};
    }
    static UiEvent Cursor(WORD id) { return {Kind::kCursor, {}, 0, id}; }
    bool operator==(const UiEvent&) const = default;

    Kind kind = Kind::kCursor;
    std::u16string text;  // message box text
    UINT type = 0;        // message box type: MB_OK with an icon
    WORD cursor = 0;      // IDC_WAIT or IDC_ARROW
};
// "box(16) \"text\"" or "cursor(32514)", for readable test failures.
std::ostream& operator<<(std::ostream& out, const UiEvent& event);

class ScriptedWindowSystem final : public WindowSystem {
  public:
    // Appends actions to the script; each modal dialog takes its actions from the front.
    void Play(std::vector<UserAction> actions);
    // Runs when a message box appears, before it is acknowledged.
    void OnMessageBox(std::function<void(const UiEvent&)> hook) { onMessageBox_ = std::move(hook); }
    // Another program's top-level window, for FindWindowW.
    HWND AddTopLevelWindow(std::u16string title, std::u16string className = {});

    // Message boxes and cursor changes, in the order they happened.
    const std::vector<UiEvent>& Events() const { return events_; }
    std::vector<UiEvent> MessageBoxes() const;
    std::vector<WORD> Cursors() const;
    const std::vector<HWND>& ForegroundRequests() const { return foreground_; }
    int DialogsRun() const { return dialogsRun_; }
    std::size_t RemainingActions() const { return script_.size() - next_; }
    // Empty unless an action could not be played (no such control, no such entry, a click
    // on something that is not a button) or the script ran out with a dialog still open;
    // the dialog's DoModal then returns -1.
    const std::string& ScriptError() const { return error_; }

    bool RunModalDialog(Dialog& dialog) override;
    int AfxMessageBox(std::u16string_view text, UINT type) override;
    HCURSOR SetCursor(HCURSOR cursor) override;
    HWND FindWindowW(const char16_t* className, const char16_t* windowName) override;
    BOOL SetForegroundWindow(HWND window) override;

  private:
    struct TopLevelWindow {
        HWND handle;
        std::u16string title;
        std::u16string className;
    };

    bool Perform(Dialog& dialog, const UserAction& action);
    bool Fail(std::string message);

    std::vector<UserAction> script_;
    std::size_t next_ = 0;
    std::function<void(const UiEvent&)> onMessageBox_;
    std::vector<UiEvent> events_;
    std::vector<TopLevelWindow> windows_;
    std::vector<HWND> foreground_;
    HCURSOR cursor_{IDC_ARROW};
    int dialogsRun_ = 0;
    std::string error_;
};

}  // namespace ktp
