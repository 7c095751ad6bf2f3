/*
 * Plays a queued script of user actions into modal dialogs without any windows. RunModalDialog
 * runs OnInitDialog, then takes actions at the shared position next_, which no dialog resets, so
 * dialogs opened by handlers take the following actions and the outer dialog resumes after them.
 * Perform checks each action against the dialog's controls before passing it to UserSelect,
 * UserCommand or UserCancel. Message boxes and cursor changes share one ordered event list that
 * MessageBoxes and Cursors filter, and Fail keeps only the first error.
 */
#include "ui/scripted_window_system.h"

#include <ostream>

#include "base/text.h"
#include "ui/dialog.h"

namespace ktp {

UserAction UserAction::Select(int id, int index) {
    UserAction action;
    action.kind = Kind::kSelect;
    action.id = id;
    action.index = index;
    return action;
}

// Selecting by text leaves index at -1; Perform looks the entry up when the step is played, so the
// list need not be filled when the script is written.
UserAction UserAction::Select(int id, std::u16string text) {
    UserAction action;
    action.kind = Kind::kSelectText;
    action.id = id;
    action.text = std::move(text);
    return action;
}

UserAction UserAction::Click(int id) {
    UserAction action;
    action.kind = Kind::kClick;
    action.id = id;
    return action;
}

UserAction UserAction::Cancel() {
    UserAction action;
    action.kind = Kind::kCancel;
    return action;
}

UserAction UserAction::Call(std::function<void(Dialog&)> call) {
    UserAction action;
    action.kind = Kind::kCall;
    action.call = std::move(call);
    return action;
}

std::ostream& operator<<(std::ostream& out, const UiEvent& event) {
    if (event.kind == UiEvent::Kind::kCursor) return out << "cursor(" << event.cursor << ")";
    return out << "box(" << event.type << ") \"" << ToUtf8(event.text) << "\"";
}

void ScriptedWindowSystem::Play(std::vector<UserAction> actions) {
    for (UserAction& action : actions) script_.push_back(std::move(action));
}

HWND ScriptedWindowSystem::AddTopLevelWindow(std::u16string title, std::u16string className) {
    // Handles are 0x10000 plus the window's position in windows_, so each window gets a distinct
    // value: the first is 0x10000, the third 0x10002.
    const HWND handle{0x10000 + windows_.size()};
    windows_.push_back({handle, std::move(title), std::move(className)});
    return handle;
}

std::vector<UiEvent> ScriptedWindowSystem::MessageBoxes() const {
    std::vector<UiEvent> boxes;
    for (const UiEvent& event : events_) {
        if (event.kind == UiEvent::Kind::kMessageBox) boxes.push_back(event);
    }
    return boxes;
}

std::vector<WORD> ScriptedWindowSystem::Cursors() const {
    std::vector<WORD> cursors;
    for (const UiEvent& event : events_) {
        if (event.kind == UiEvent::Kind::kCursor) cursors.push_back(event.cursor);
    }
    return cursors;
}

bool ScriptedWindowSystem::RunModalDialog(Dialog& dialog) {
    ++dialogsRun_;
    dialog.InitDialog();
    while (!dialog.IsEnded()) {
        // A nested dialog run by an action below advances next_ too, so when it ends this loop
        // continues after the actions it used.
        if (next_ >= script_.size()) {
            return Fail("the script ran out with dialog " + std::to_string(dialog.Template().id) +
                        " still open");
        }
        // A copy: the action may add to the script while it runs.
        const UserAction action = script_[next_++];
        if (!Perform(dialog, action)) return false;
    }
    return true;
}

bool ScriptedWindowSystem::Perform(Dialog& dialog, const UserAction& action) {
    // next_ already points past this action, so steps are counted from one: the first action
    // reports "script step 1: ".
    const std::string where = "script step " + std::to_string(next_) + ": ";
    Control* control = dialog.GetDlgItem(action.id);
    switch (action.kind) {
        case UserAction::Kind::kSelect:
        case UserAction::Kind::kSelectText: {
            if (control == nullptr || control->Kind() != DialogControlKind::kDropDownList) {
                return Fail(where + "no list with id " + std::to_string(action.id));
            }
            int index = action.index;
            // The first entry whose text is exactly equal wins; with no match index stays -1 and
            // the range check below reports it.
            if (action.kind == UserAction::Kind::kSelectText) {
                index = -1;
                for (int k = 0; k < control->ItemCount() && index < 0; ++k) {
                    if (control->ItemText(k) == action.text) index = k;
                }
            }
            // A failed step names the list's entries, e.g. list 5 has no entry "x" (entries: a,
            // b).
            if (index < 0 || index >= control->ItemCount()) {
                std::string entries;
                for (int k = 0; k < control->ItemCount(); ++k) {
                    entries += (k == 0 ? "" : ", ") + ToUtf8(control->ItemText(k));
                }
                const std::string wanted = action.kind == UserAction::Kind::kSelectText
                                               ? "\"" + ToUtf8(action.text) + "\""
                                               : std::to_string(action.index);
                return Fail(where + "list " + std::to_string(action.id) + " has no entry " +
                            wanted + " (entries: " + entries + ")");
            }
            dialog.UserSelect(action.id, index);
            return true;
        }
        case UserAction::Kind::kClick:
            // Only push buttons take clicks, which reach the dialog as BN_CLICKED from that id.
            if (control == nullptr || (control->Kind() != DialogControlKind::kPushButton &&
                                       control->Kind() != DialogControlKind::kDefPushButton)) {
                return Fail(where + "no button with id " + std::to_string(action.id));
            }
            dialog.UserCommand(action.id, BN_CLICKED);
            return true;
        case UserAction::Kind::kCancel:
            dialog.UserCancel();
            return true;
        case UserAction::Kind::kCall:
            if (action.call) action.call(dialog);
            return true;
    }
    return Fail(where + "unknown action");
}

bool ScriptedWindowSystem::Fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
}

int ScriptedWindowSystem::AfxMessageBox(std::u16string_view text, UINT type) {
    // The event is recorded before the hook runs, so the hook sees it as the last of Events();
    // every box answers IDOK.
    events_.push_back(UiEvent::MessageBox(std::u16string(text), type));
    if (onMessageBox_) {
        // A copy: the hook may replace itself.
        const auto hook = onMessageBox_;
        hook(events_.back());
    }
    return IDOK;
}

HCURSOR ScriptedWindowSystem::SetCursor(HCURSOR cursor) {
    events_.push_back(UiEvent::Cursor(cursor.id));
    const HCURSOR previous = cursor_;
    cursor_ = cursor;
    return previous;
}

HWND ScriptedWindowSystem::FindWindowW(const char16_t* className, const char16_t* windowName) {
    for (const TopLevelWindow& window : windows_) {
        // A null name or class matches anything; the earliest added window that fits both is
        // returned.
        if (windowName != nullptr && !SameWindowName(window.title, windowName)) continue;
        if (className != nullptr && !SameWindowName(window.className, className)) continue;
        return window.handle;
    }
    return HWND{};
}

BOOL ScriptedWindowSystem::SetForegroundWindow(HWND window) {
    // Every request is recorded, known window or not; only handles from AddTopLevelWindow give
    // TRUE.
    foreground_.push_back(window);
    for (const TopLevelWindow& known : windows_) {
        if (known.handle == window) return TRUE;
    }
    return FALSE;
}

}  // namespace ktp
