#pragma once
// What the live test panel shows under the dialog: the test the radio runs (channel with
// its frequency, rate, time in test mode, the time-out's countdown, datagrams offered and
// the air each second), what the dialog waits for and when it gives up, and how the card
// ended a test by itself. Only the model: the front-ends render its lines as text. The
// dialog's thread sets the waits, the monitor the figures, any thread reads the lines.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/monitor/recorder.h"

namespace ktp {

// What the dialog's thread waits for.
enum class PanelWait {
    kNone,
    kCommit,          // the commit's pause before it reads the selection
    kWifiToggle,      // Wi-Fi off and on around the test address
    kTestMode,        // the handheld's power cycle, polled for test mode
    kSettle,          // the pause between test mode and the generator
    kGeneratorStart,  // the generator's start handshake
    kGeneratorStop,   // the generator's stop handshake (a commit's, Exit's)
};

// The per-second figures the monitor measured at its last round.
struct PanelFigures {
    uint64_t id = 0;  // the test they belong to
    std::optional<uint64_t> offeredPerSecond;
};

// What the radio does, for the panel's first line and its colour.
enum class PanelState { kNotInTest, kTransmitting, kTxNotTransmitting, kCarrier, kReceiving };

class TestPanel {
  public:
    // `powerCycleCommand`: how this handheld is power-cycled, when a command does it (the
    // simulator's); empty on a real handheld, where the user does it by hand.
    explicit TestPanel(std::string powerCycleCommand = {})
        : command_(std::move(powerCycleCommand)) {}

    void SetPowerCycleCommand(std::string command);
    // Told on the dialog's thread when the dialog starts waiting for something else: what it
    // waits for now, in the panel's words (empty: nothing).
    using WaitObserver = std::function<void(const std::string& what)>;
    void ObserveWaits(WaitObserver observer);
    // The dialog waits for `wait` from `nowMs` until `deadlineMs` on the workflow's clock.
    void Waiting(PanelWait wait, uint64_t deadlineMs, uint64_t nowMs = 0);
    void DoneWaiting() { Waiting(PanelWait::kNone, 0); }
    void SetFigures(const PanelFigures& figures);
    // A line that stays until the next commit: how the card ended the last test.
    void SetNotice(std::string notice);
    void ClearNotice() { SetNotice({}); }
    // The card has not answered since `since` (nothing: it answers).
    void SetSilence(std::optional<WallTime> since);
    // The test being committed, for what the wait for test mode says of its time-out.
    void SetCommitted(std::string mode, int32_t timeoutSeconds);
    // What the radio does now, for the state line's colour.
    static PanelState StateOf(const std::optional<TestRecorder::Progress>& running);

    // The panel's lines at `nowMs` for the running test (if any): first what the radio
    // does (StateOf's words in capitals), then the rest; empty when nothing runs and there
    // is nothing else to show, so the dialog looks as it always did.
    std::vector<std::string> Lines(const std::optional<TestRecorder::Progress>& running,
                                   uint64_t nowMs) const;

  private:
    mutable std::mutex mutex_;
    std::string command_;
    WaitObserver observer_;
    PanelWait wait_ = PanelWait::kNone;
    uint64_t deadlineMs_ = 0;
    uint64_t waitFromMs_ = 0;
    PanelFigures figures_;
    std::string notice_;
    std::optional<WallTime> silentSince_;
    std::string committedMode_;
    int32_t committedTimeout_ = 0;
};

// "1:52": minutes and seconds, the seconds rounded up so that a wait never shows 0:00
// while it lasts.
std::string Countdown(uint64_t remainingMs);
// "0:01:05": hours, minutes and seconds.
std::string Duration(uint64_t ms);
// What the panel says when the card ended test `mode` at `at` ("13:25:07", local time):
// "Tx ended by the card's 10 s time-out at 13:25:07".
std::string CardEndNotice(const std::string& mode, const std::string& cause, const std::string& at);
// The time of day the technician's clock shows: "13:25:07".
std::string LocalTimeOfDay(WallTime at);
// "1,291,240"
std::string Grouped(uint64_t value);
// "[#######-------]": `done` of the whole, `width` marks.
std::string TextBar(double done, int width = 20);
// The seconds a Tx test transmits when its time-out runs from the power cycle and the
// flood starts kFloodStartS after KTP sees test mode.
inline constexpr double kFloodStartS = 6.5;

}  // namespace ktp
