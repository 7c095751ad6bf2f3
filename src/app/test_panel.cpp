/*
 * Builds the live panel's text lines from the running test's progress, the monitor's latest
 * figures, a notice, and the wait in progress with its countdown. Every setter stores under the
 * one mutex that Lines also takes, so each set of lines comes from one consistent state. The wait
 * observer is called outside the lock, and only when the kind of wait changes.
 */
#include "app/test_panel.h"

#include <cstdio>

#include "app/channel_frequency.h"
#include "app/test_record.h"

namespace ktp {
namespace {

struct WaitText {
    PanelWait wait;
    const char* what;
    const char* until;  // before the countdown
};

// A wait with no entry here gets no panel line and an empty text for the observer.
constexpr WaitText kWaitTexts[] = {
    {PanelWait::kCommit, "Committing the selection", "done in"},
    {PanelWait::kWifiToggle, "Switching the adapter to the test address (Wi-Fi off and on)",
     "done in"},
    {PanelWait::kTestMode, "Waiting for the handheld to come back in test mode: power-cycle it now",
     "gives up in"},
    {PanelWait::kSettle, "Test mode reported: the radio settles before the test starts",
     "starts in"},
    {PanelWait::kGeneratorStart, "Starting the transmit generator", "gives up in"},
    {PanelWait::kGeneratorStop, "Stopping the transmit generator", "gives up in"},
};

const WaitText* TextOf(PanelWait wait) {
    for (const WaitText& text : kWaitTexts) {
        if (text.wait == wait) return &text;
    }
    return nullptr;
}

// The same rule as the monitor's: 60000 or not positive means no time-out, so no countdown.
bool FiniteTimeout(int32_t seconds) {
    return seconds > 0 && seconds != 60000;
}

std::string TestLine(const TestRecorder::Progress& test) {
    std::string line = test.mode + "  " + ChannelWithFrequency(test.channel) + "  " + test.rate +
                       "  in test mode " + Duration(test.inTestModeMs);
    if (FiniteTimeout(test.time)) {
        const uint64_t limitMs = static_cast<uint64_t>(test.time) * 1000;
        // Clamped at zero once the time in test mode passes the limit: with 10 s and 7400 ms in
        // test mode, 2600 ms remain and the countdown shows 0:03.
        line += "  time-out in " +
                Countdown(limitMs > test.inTestModeMs ? limitMs - test.inTestModeMs : 0);
    }
    return line;
}

std::string FiguresLine(const TestRecorder::Progress& test, const PanelFigures& figures) {
    std::string line;
    if (test.datagramsOffered) {
        // The rate shows a dash until the monitor has one for this test; refused sends are shown
        // only when above zero.
        line = "offered " +
               (figures.offeredPerSecond ? std::to_string(*figures.offeredPerSecond) : "-") +
               "/s, " + std::to_string(*test.datagramsOffered) + " in all";
        if (test.sendErrors && *test.sendErrors > 0) {
            line += " (" + std::to_string(*test.sendErrors) + " refused)";
        }
    }
    if (figures.air) {
        if (!line.empty()) line += "  ";
        line += "air " + std::to_string(figures.air->onAir) + " frames/s, duty cycle " +
                Decimals(figures.air->dutyCycle * 100.0, 1) + "%";
    }
    return line;
}

}  // namespace

std::string Countdown(uint64_t remainingMs) {
    // Rounded up, so the countdown shows 0:00 only at zero: 1 ms left shows 0:01, 61000 ms shows
    // 1:01.
    const uint64_t seconds = (remainingMs + 999) / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
    return text;
}

std::string Duration(uint64_t ms) {
    // Truncated to whole seconds: 3725999 ms shows 1:02:05.
    const uint64_t seconds = ms / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                  static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds / 60 % 60),
                  static_cast<unsigned long long>(seconds % 60));
    return text;
}

std::string CardEndNotice(const std::string& mode, bool timeoutFired, int32_t timeoutSeconds,
                          const std::string& at) {
    if (timeoutFired) {
        return mode + " ended by the card's " + std::to_string(timeoutSeconds) + " s time-out at " +
               at;
    }
    return mode + " ended by the card (it left test mode) at " + at;
}

void TestPanel::SetPowerCycleCommand(std::string command) {
    std::lock_guard lock(mutex_);
    command_ = std::move(command);
}

void TestPanel::ObserveWaits(WaitObserver observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

void TestPanel::Waiting(PanelWait wait, uint64_t deadlineMs) {
    WaitObserver observer;
    {
        std::lock_guard lock(mutex_);
        // The observer is copied only when the wait changes, so repeated calls for the same wait
        // only move its deadline; it is called after unlocking, so it may call the panel again
        // without blocking on the mutex.
        if (wait != wait_) observer = observer_;
        wait_ = wait;
        deadlineMs_ = deadlineMs;
    }
    if (!observer) return;
    const WaitText* text = TextOf(wait);
    observer(text != nullptr ? text->what : "");
}

void TestPanel::SetFigures(const PanelFigures& figures) {
    std::lock_guard lock(mutex_);
    figures_ = figures;
}

void TestPanel::SetNotice(std::string notice) {
    std::lock_guard lock(mutex_);
    notice_ = std::move(notice);
}

std::vector<std::string> TestPanel::Lines(const std::optional<TestRecorder::Progress>& running,
                                          uint64_t nowMs) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    if (!notice_.empty()) lines.push_back(notice_);
    if (running) {
        lines.push_back(TestLine(*running));
        // Figures of an earlier test (before the monitor's first round of this one) would lie.
        const PanelFigures figures = figures_.id == running->id ? figures_ : PanelFigures{};
        if (std::string line = FiguresLine(*running, figures); !line.empty()) {
            lines.push_back(std::move(line));
        }
    }
    // Only a wait with a text gets a line.
    if (const WaitText* text = TextOf(wait_)) {
        lines.push_back(std::string(text->what) + " \u2014 " + text->until + " " +
                        Countdown(deadlineMs_ > nowMs ? deadlineMs_ - nowMs : 0));
        if (wait_ == PanelWait::kTestMode && !command_.empty()) {
            // The command on a line of its own, to be copied whole.
            lines.push_back("This card is simulated: power-cycle it with");
            lines.push_back(command_);
        }
    }
    return lines;
}

}  // namespace ktp
