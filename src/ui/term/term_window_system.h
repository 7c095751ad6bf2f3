#pragma once
// The window system in a terminal: each modal dialog is a form of character cells (see
// dialog_form.h for its keys), message boxes are modal prompts acknowledged with Enter,
// and the wait cursor is a busy indicator with the time it has been up. Single-threaded:
// everything runs on the thread that made it. Wire the code that runs in its dialogs with
// a RedrawingClock on this window system, so that the indicator keeps counting during the
// handlers' sleeps.
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock/clock.h"
#include "ui/term/canvas.h"
#include "ui/term/redrawing_clock.h"
#include "ui/term/terminal.h"
#include "ui/window_system.h"

namespace ktp {

class DialogForm;

class TermWindowSystem final : public WindowSystem, public BlockedDisplay {
  public:
    // `clock` gives the elapsed time of the busy indicator and the pauses between typed
    // characters: the real clock, not the redrawing one made on top of this.
    TermWindowSystem(Terminal& terminal, Clock& clock);
    TermWindowSystem(const TermWindowSystem&) = delete;
    TermWindowSystem& operator=(const TermWindowSystem&) = delete;

    bool RunModalDialog(Dialog& dialog) override;
    int AfxMessageBox(std::u16string_view text, UINT type) override;
    HCURSOR SetCursor(HCURSOR cursor) override;
    HWND FindWindowW(const char16_t* className, const char16_t* windowName) override;
    BOOL SetForegroundWindow(HWND window) override;

    bool OnDisplayThread() const override;
    // Keeps the indicator counting and drops the keys typed meanwhile.
    void WhileBlocked() override;

    // A line about what runs meanwhile (a test, say) and the keys that matter then, for the
    // status line while the dialog waits for keys, redrawn every refreshMs so that its
    // figures keep moving; while a handler waits, it stands in for the bare busy time (so it
    // should say what the wait is for; `waiting` tells it, when keys do nothing). An empty
    // line: nothing runs, and the status line explains the keys. A line longer than the
    // terminal is wide, or one of several (\n between), takes more rows at the bottom.
    void ShowActivity(std::function<std::string(bool waiting)> activity, int refreshMs = 500);

    // What the terminal shows now.
    Canvas Compose();

  private:
    struct Prompt {
        std::u16string text;
        UINT type;
    };
    class FormView;

    void Render();
    // Reads and drops every key typed so far (a change of the terminal's size still counts).
    void DropTypedKeys();
    std::string StatusLine() const;

    Terminal& terminal_;
    Clock& clock_;
    std::thread::id thread_;
    DialogForm* form_ = nullptr;   // the dialog on screen; null before it shows, once it ended
    std::vector<Prompt> prompts_;  // message boxes up, the newest last
    bool busy_ = false;            // the wait cursor is shown
    uint64_t busySince_ = 0;
    HCURSOR cursor_{IDC_ARROW};
    std::function<std::string(bool waiting)> activity_;
    int activityRefreshMs_ = -1;  // -1: wait for keys without a time limit
};

}  // namespace ktp
