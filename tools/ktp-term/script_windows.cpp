/*
 * Adapts a parsed lab script to the window system the dialog runs on. Load turns each script
 * action into played user actions, each preceded by a call that counts it, records its line and
 * echoes its text. Message boxes and cursor changes are printed or timed, then passed to the
 * player. An error-icon box is remembered, and the power-cycle message power-cycles the simulated
 * card once auto-power-cycle has run. Waits are timed from the wait cursor and from the panel's
 * named waits, and the busy time the named waits did not cover is reported separately.
 * WhileBlocked draws a counting line in place, which Print clears before writing.
 */
#include "script_windows.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/dialog/dialog_template.h"
#include "app/messages.h"
#include "base/text.h"
#include "cardsim/card_control.h"
#include "ui/term/top_level_windows.h"

namespace ktp {
namespace {

// Waits shorter than this go unreported.
constexpr uint64_t kReportedWaitMs = 1000;

// Whole seconds and tenths, both truncated: 1250 ms gives "1.2 s", and 999 ms gives "0.9 s".
std::string Seconds(uint64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%llu s", static_cast<unsigned long long>(ms / 1000),
                  static_cast<unsigned long long>(ms % 1000 / 100));
    return text;
}

// Only the icon bits decide the tag, so a box with no icon or another icon falls to "[message] ".
std::string BoxTag(UINT type) {
    switch (type & MB_ICONMASK) {
        case MB_ICONHAND:
            return "[error] ";
        case MB_ICONINFORMATION:
            return "[info] ";
        default:
            return "[message] ";
    }
}

}  // namespace

ScriptWindows::ScriptWindows(std::ostream& out, Clock& clock, std::filesystem::path root, bool live)
    : out_(out),
      clock_(clock),
      root_(std::move(root)),
      live_(live),
      thread_(std::this_thread::get_id()) {}

void ScriptWindows::Load(const std::vector<ScriptAction>& actions, Clock& sleeper) {
    std::vector<UserAction> played;
    bool closes = false;
    for (const ScriptAction& action : actions) {
        // The bookkeeping call goes before the action itself, so actionsRun_ counts actions that
        // at least began, and lineRunning_ names the line whose effects follow, as in PowerCycle's
        // error.
        played.push_back(UserAction::Call([this, action](Dialog&) {
            ++actionsRun_;
            lineRunning_ = action.line;
            Print("> " + action.text);
        }));
        switch (action.kind) {
            case ScriptAction::Kind::kSelect:
                played.push_back(UserAction::Select(action.controlId, action.entry));
                break;
            case ScriptAction::Kind::kCommit:
                played.push_back(UserAction::Click(IDC_COMMIT));
                break;
            case ScriptAction::Kind::kExit:
                played.push_back(UserAction::Click(IDOK));
                closes = true;
                break;
            case ScriptAction::Kind::kCancel:
                played.push_back(UserAction::Cancel());
                closes = true;
                break;
            case ScriptAction::Kind::kPause:
                // sleeper is captured by reference, so it must outlive the played actions. The
                // sleep blocks the dialog's thread, and pausing_ lets WhileBlocked show a [pause]
                // count meanwhile.
                played.push_back(UserAction::Call([this, &sleeper, action](Dialog&) {
                    pausing_ = true;
                    pauseSince_ = clock_.NowMs();
                    sleeper.Sleep(action.pauseMs);
                    pausing_ = false;
                    Print("");  // the count goes
                }));
                break;
            case ScriptAction::Kind::kAutoPowerCycle:
                played.push_back(UserAction::Call([this](Dialog&) { autoPowerCycle_ = true; }));
                break;
        }
    }
    if (!closes) {
        // Nobody is left to close the dialog: as a technician would close its window.
        played.push_back(UserAction::Call(
            [this](Dialog&) { Print("> cancel (the script ended with the dialog open)"); }));
        played.push_back(UserAction::Cancel());
    }
    // actions_ adds up across loads, and the appended cancel is not counted, so ActionsNotRun
    // counts script lines only.
    actions_ += actions.size();
    player_.Play(std::move(played));
}

bool ScriptWindows::RunModalDialog(Dialog& dialog) {
    return player_.RunModalDialog(dialog);
}

int ScriptWindows::AfxMessageBox(std::u16string_view text, UINT type) {
    Print(BoxTag(type) + ToUtf8(text));
    if ((type & MB_ICONMASK) == MB_ICONHAND) errorBoxShown_ = true;
    // The text must match exactly. The card is power-cycled before the player answers the box.
    if (autoPowerCycle_ && text == kPowerCycleMessage) PowerCycle();
    return player_.AfxMessageBox(text, type);
}

void ScriptWindows::PowerCycle() {
    std::string answer;
    std::string error;
    if (!cardsim::SendCardCommand(root_, cardsim::CardCommand::kPowerCycle, &answer, &error)) {
        // The dialog would wait in vain for test mode: stop here. What was staged stays
        // staged, and the next start repairs it.
        out_.flush();
        std::cerr << "ktp-term: line " << lineRunning_ << ": auto-power-cycle: " << error << "\n";
        std::cerr.flush();
        // _Exit runs no destructors or exit handlers, which is why both streams are flushed before
        // it.
        std::_Exit(2);
    }
    Print("[power-cycle] " + answer);
}

HCURSOR ScriptWindows::SetCursor(HCURSOR cursor) {
    const bool wait = cursor.id == IDC_WAIT;
    const uint64_t now = clock_.NowMs();
    // Only the change into the wait cursor starts the clock. A repeated wait cursor keeps the
    // first start and the named tally.
    if (wait && !busy_) {
        busySince_ = now;
        namedMsInBusy_ = 0;
    }
    if (!wait && busy_) {
        // What the named waits have not reported already.
        const uint64_t elapsed = now - busySince_;
        // This is clamped at zero because a named wait that began before the cursor adds all its
        // time. For example, with 3500 ms busy and 2800 ms named, 700 ms is unnamed and goes
        // unreported.
        const uint64_t unnamed = elapsed > namedMsInBusy_ ? elapsed - namedMsInBusy_ : 0;
        if (unnamed >= kReportedWaitMs) Print("[wait] " + Seconds(unnamed));
    }
    busy_ = wait;
    return player_.SetCursor(cursor);
}

void ScriptWindows::FollowWaits(TestPanel& panel) {
    panel.ObserveWaits([this](const std::string& what) { WaitChanged(what); });
}

void ScriptWindows::WaitChanged(const std::string& what) {
    const uint64_t now = clock_.NowMs();
    // This closes the previous named wait: it is reported if long and, while busy, charged to
    // namedMsInBusy_. An empty what ends naming without starting a new wait.
    if (!named_.empty()) {
        const uint64_t elapsed = now - namedSince_;
        if (elapsed >= kReportedWaitMs) Print("[wait] " + named_ + ": " + Seconds(elapsed));
        if (busy_) namedMsInBusy_ += elapsed;
    }
    named_ = what;
    namedSince_ = now;
}

HWND ScriptWindows::FindWindowW(const char16_t* className, const char16_t* windowName) {
    return FindTopLevelWindow(className, windowName);
}

BOOL ScriptWindows::SetForegroundWindow(HWND window) {
    return BringTopLevelWindowToFront(window);
}

bool ScriptWindows::OnDisplayThread() const {
    return std::this_thread::get_id() == thread_;
}

void ScriptWindows::WhileBlocked() {
    // Only a terminal gets the counting line, and only while something is awaited. A pause takes
    // precedence over a named wait, and a named wait over the bare cursor.
    if (!live_ || (!busy_ && !pausing_ && named_.empty())) return;
    const uint64_t now = clock_.NowMs();
    const std::string line = pausing_ ? "[pause] " + Seconds(now - pauseSince_)
                             : !named_.empty()
                                 ? "[wait] " + named_ + " " + Seconds(now - namedSince_)
                                 : "[wait] " + Seconds(now - busySince_);
    // The carriage return and erase-line sequence rewrite the same line, with no newline between
    // counts.
    out_ << "\r\x1b[K" << line << std::flush;
    liveShown_ = true;
}

void ScriptWindows::Print(const std::string& line) {
    // The counting line is erased first so the new text does not run onto it. An empty line only
    // erases it.
    if (liveShown_) {
        out_ << "\r\x1b[K";
        liveShown_ = false;
    }
    if (!line.empty()) out_ << line << "\n";
    out_.flush();
}

}  // namespace ktp
