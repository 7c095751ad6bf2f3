#pragma once
// The window system of a script run: plays the script's actions into the dialog, answers
// every message box at once and prints it ("[error] TEXT", "[info] TEXT"), power-cycles
// the simulated card when the dialog asks for that (once the script has said
// auto-power-cycle), and reports the dialog's long waits. Other programs' windows are
// found as in the terminal front end.
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <thread>
#include <vector>

#include "app/monitor/panel.h"
#include "platform/clock/clock.h"
#include "script.h"
#include "ui/scripted_window_system.h"
#include "ui/term/redrawing_clock.h"
#include "ui/window_system.h"

namespace ktp {

class ScriptWindows final : public WindowSystem, public BlockedDisplay {
  public:
    // `clock` times the waits; `root` is the device root whose card is power-cycled.
    // `live`: the output is a terminal, where a running wait counts up in place.
    ScriptWindows(std::ostream& out, Clock& clock, std::filesystem::path root, bool live);

    // The script's actions for the dialog, followed by a cancel request when the script
    // leaves the dialog open. Pauses sleep on `sleeper`.
    void Load(const std::vector<ScriptAction>& actions, Clock& sleeper);
    // Actions of the script that never ran (the dialog did not open, say).
    size_t ActionsNotRun() const { return actions_ - actionsRun_; }
    bool DialogOpened() const { return player_.DialogsRun() > 0; }
    // Why the dialog could not be played to the end; empty when it could.
    const std::string& Error() const { return player_.ScriptError(); }
    // A message box with the error icon was shown (a refusal, a failed start or stop).
    bool ErrorBoxShown() const { return errorBoxShown_; }
    // Names each long wait of the dialog by what the panel says it waits for.
    void FollowWaits(TestPanel& panel);

    bool RunModalDialog(Dialog& dialog) override;
    int AfxMessageBox(std::u16string_view text, UINT type) override;
    HCURSOR SetCursor(HCURSOR cursor) override;
    HWND FindWindowW(const char16_t* className, const char16_t* windowName) override;
    BOOL SetForegroundWindow(HWND window) override;

    bool OnDisplayThread() const override;
    void WhileBlocked() override;

  private:
    void Print(const std::string& line);
    void PowerCycle();
    void WaitChanged(const std::string& what);

    std::ostream& out_;
    Clock& clock_;
    std::filesystem::path root_;
    bool live_;
    std::thread::id thread_;  // the dialog's
    ScriptedWindowSystem player_;
    size_t actions_ = 0;
    size_t actionsRun_ = 0;
    int lineRunning_ = 0;
    bool autoPowerCycle_ = false;
    bool errorBoxShown_ = false;
    bool busy_ = false;  // the wait cursor is shown
    uint64_t busySince_ = 0;
    uint64_t namedMsInBusy_ = 0;  // of the wait cursor's time, what named waits took
    std::string named_;           // what the dialog waits for now, as the panel says it
    uint64_t namedSince_ = 0;
    bool pausing_ = false;
    uint64_t pauseSince_ = 0;
    bool liveShown_ = false;  // a counting line is on the terminal, to be replaced
};

}  // namespace ktp
