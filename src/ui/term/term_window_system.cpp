#include "ui/term/term_window_system.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "ui/dialog.h"
#include "ui/panel_state_line.h"
#include "ui/term/dialog_form.h"
#include "ui/term/message_prompt.h"
#include "ui/term/top_level_windows.h"

namespace ktp {
namespace {

constexpr char kSpinner[] = {'|', '/', '-', '\\'};
constexpr uint64_t kSpinnerStepMs = 250;
constexpr int kMostKeysDropped = 4096;  // a key held down must not keep a wait from ending

constexpr char kKeyHelp[] =
    "Tab, arrows: move   Left/Right, typing: choose   Enter: open/click   Esc: cancel";

// The status text's rows at this width: its own lines, each broken at blanks (or mid-word
// when a word is wider than the row).
std::vector<std::u16string> StatusRows(const std::string& status, int cols) {
    std::vector<std::u16string> rows;
    const size_t width = static_cast<size_t>(cols < 1 ? 1 : cols);
    const std::u16string text = FromUtf8(status);
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t end = text.find(u'\n', begin);
        if (end == std::u16string::npos) end = text.size();
        std::u16string_view line(text.data() + begin, end - begin);
        do {
            size_t cut = line.size() <= width ? line.size() : line.rfind(u' ', width);
            if (cut == std::u16string_view::npos || cut == 0) cut = std::min(width, line.size());
            rows.emplace_back(line.substr(0, cut));
            line.remove_prefix(cut);
            while (!line.empty() && line.front() == u' ') line.remove_prefix(1);
        } while (!line.empty());
        begin = end + 1;
    }
    return rows;
}

// Where Tab goes next, when that is a button that closes the dialog and the user has just
// chosen entries: Tab, Enter would leave instead of committing them.
std::string TabWarning(const DialogForm& form) {
    Dialog& dialog = form.Owner();
    const int closing = form.ClosingButtonNext();
    if (closing < 0) return {};
    std::string warning = "Tab goes to " + ToUtf8(dialog.Controls()[closing].WindowText()) +
                          " next, which closes the dialog";
    const int after = form.NextTabStop(closing, 1);
    const DialogControlKind kind =
        after >= 0 ? dialog.Controls()[after].Kind() : DialogControlKind::kStaticText;
    if (after != closing && after != form.Focus() &&
        (kind == DialogControlKind::kPushButton || kind == DialogControlKind::kDefPushButton)) {
        warning += "; Tab twice for " + ToUtf8(dialog.Controls()[after].WindowText());
    }
    return warning;
}

}  // namespace

// Follows the running dialog: the form reads the controls' state whenever it is drawn, so
// only the end of the dialog needs telling: its window goes away at once, even while the
// handler that ended it goes on.
class TermWindowSystem::FormView final : public DialogView {
  public:
    FormView(TermWindowSystem& windows, DialogForm& form) : windows_(windows), form_(form) {}
    void TextChanged(const Control&) override {}
    void ItemsReset(const Control&) override {}
    void ItemInserted(const Control&, int) override {}
    void ItemDataChanged(const Control&, int) override {}
    void SelectionChanged(const Control&) override {}
    void Ended() override {
        if (windows_.form_ == &form_) windows_.form_ = nullptr;
        windows_.Render();
    }

  private:
    TermWindowSystem& windows_;
    DialogForm& form_;
};

TermWindowSystem::TermWindowSystem(Terminal& terminal, Clock& clock)
    : terminal_(terminal), clock_(clock), thread_(std::this_thread::get_id()) {}

bool TermWindowSystem::RunModalDialog(Dialog& dialog) {
    DialogForm form(dialog);
    FormView view(*this, form);
    DialogForm* const outer = form_;
    dialog.AttachView(&view);
    // Built but not shown while OnInitDialog fills it.
    form_ = nullptr;
    const BOOL focusFirst = dialog.InitDialog();
    if (!dialog.IsEnded()) {
        form_ = &form;
        if (focusFirst != FALSE) form.FocusFirstTabStop();
    }
    while (!dialog.IsEnded()) {
        Render();
        const std::optional<Key> key = terminal_.ReadKey(activity_ ? activityRefreshMs_ : -1);
        if (!key || key->code == Key::Code::kResize) continue;
        if (key->code == Key::Code::kHangUp) {
            // No one is left to close the dialog: as if its close box was clicked.
            dialog.UserCancel();
            continue;
        }
        if (form.HandleKey(*key, clock_.NowMs()) == DialogForm::Outcome::kCommand) {
            // What was typed while the handler ran was meant for a screen the user had
            // not seen yet.
            DropTypedKeys();
        }
    }
    dialog.AttachView(nullptr);
    form_ = outer;
    Render();
    return true;
}

int TermWindowSystem::AfxMessageBox(std::u16string_view text, UINT type) {
    prompts_.push_back({std::u16string(text), type});
    // A key typed before the box appeared must not acknowledge it unread.
    DropTypedKeys();
    for (;;) {
        Render();
        const std::optional<Key> key = terminal_.ReadKey(-1);
        // With the terminal gone, no one can read the box: it cannot hold the program up.
        if (key && (key->code == Key::Code::kEnter || key->code == Key::Code::kHangUp)) break;
    }
    prompts_.pop_back();
    Render();
    return IDOK;
}

HCURSOR TermWindowSystem::SetCursor(HCURSOR cursor) {
    const HCURSOR previous = cursor_;
    cursor_ = cursor;
    const bool wait = cursor.id == IDC_WAIT;
    if (wait && !busy_) busySince_ = clock_.NowMs();
    busy_ = wait;
    Render();
    return previous;
}

HWND TermWindowSystem::FindWindowW(const char16_t* className, const char16_t* windowName) {
    return FindTopLevelWindow(className, windowName);
}

BOOL TermWindowSystem::SetForegroundWindow(HWND window) {
    return BringTopLevelWindowToFront(window);
}

void TermWindowSystem::ShowActivity(std::function<std::string(bool waiting)> activity,
                                    int refreshMs) {
    activity_ = std::move(activity);
    activityRefreshMs_ = refreshMs < 1 ? 1 : refreshMs;
}

bool TermWindowSystem::OnDisplayThread() const {
    return std::this_thread::get_id() == thread_;
}

void TermWindowSystem::WhileBlocked() {
    DropTypedKeys();
}

void TermWindowSystem::DropTypedKeys() {
    for (int k = 0; k < kMostKeysDropped; ++k) {
        const std::optional<Key> key = terminal_.ReadKey(0);
        if (!key || key->code == Key::Code::kHangUp) break;
    }
    Render();
}

std::string TermWindowSystem::StatusLine() const {
    const bool waiting = busy_ && prompts_.empty();
    const std::string activity = activity_ ? activity_(waiting) : std::string();
    if (waiting) {
        const uint64_t elapsed = clock_.NowMs() - busySince_;
        // What the wait is for, when the activity says so, in place of the bare time.
        if (!activity.empty()) {
            return std::string("[") + kSpinner[(elapsed / kSpinnerStepMs) % sizeof kSpinner] +
                   "] " + activity;
        }
        char line[80];
        std::snprintf(line, sizeof line, "[%c] Busy, please wait... %llu.%llu s",
                      kSpinner[(elapsed / kSpinnerStepMs) % sizeof kSpinner],
                      static_cast<unsigned long long>(elapsed / 1000),
                      static_cast<unsigned long long>(elapsed % 1000 / 100));
        return line;
    }
    if (!prompts_.empty()) return "Enter: OK";
    // With the dialog gone (Exit's work goes on after it), keys do nothing; what the
    // handler still waits for is said all the same.
    if (form_ == nullptr) return activity_ ? activity_(true) : std::string();
    const std::string tabWarning = TabWarning(*form_);
    if (activity.empty()) return tabWarning.empty() ? kKeyHelp : tabWarning;
    return tabWarning.empty() ? activity : activity + "\n" + tabWarning;
}

Canvas TermWindowSystem::Compose() {
    const TermSize size = terminal_.Size();
    Canvas canvas(size.rows, size.cols);
    if (form_ != nullptr) form_->Draw(canvas, 0, 0);
    if (!prompts_.empty()) {
        const Prompt& prompt = prompts_.back();
        DrawMessagePrompt(canvas, AppName(), prompt.text, prompt.type);
    }
    std::string status = StatusLine();
    if (form_ != nullptr &&
        (size.rows < form_->FrameRows() + 1 || size.cols < form_->FrameCols())) {
        status = "Too small: need " + std::to_string(form_->FrameCols()) + "x" +
                 std::to_string(form_->FrameRows() + 1);
    }
    // At the bottom, as many rows as it needs below the form (at least the last one).
    std::vector<std::u16string> rows = StatusRows(status, size.cols);
    const int room = std::max(1, size.rows - (form_ != nullptr ? form_->FrameRows() : 0));
    if (static_cast<int>(rows.size()) > room) rows.resize(static_cast<size_t>(room));
    const int first = size.rows - static_cast<int>(rows.size());
    for (size_t k = 0; k < rows.size(); ++k) {
        const int row = first + static_cast<int>(k);
        canvas.Fill(row, 0, 1, size.cols, U' ');
        canvas.Put(row, 0, rows[k],
                   LookOfPanelLine(rows[k]) != PanelStateLook::kNone ? CellStyle::kReverse
                   : busy_                                           ? CellStyle::kBold
                                                                     : CellStyle::kDim);
    }
    return canvas;
}

void TermWindowSystem::Render() {
    terminal_.Show(Compose());
}

}  // namespace ktp
