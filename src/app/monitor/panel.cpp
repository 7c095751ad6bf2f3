/*
 * Builds the text of the live test panel. The dialog's and the monitor's threads call setters that
 * store the current wait, figures, notice, silence and committed test under mutex_. Lines combines
 * that state with the recorder's running test into one line per fact at a given instant, and any
 * thread may call it. File-local helpers format the state line, the test line with its time-out
 * and the figures line. The exported formatters give countdowns, durations, local times, digit
 * groups and text bars. Waiting also tells an observer, outside the lock, when the thing waited
 * for changes.
 */
#include "app/monitor/panel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "app/channel_frequency.h"
#include "app/monitor/monitor.h"
#include "card/duty_cycle.h"
#include "record/record.h"

namespace ktp {
namespace {

struct WaitText {
    PanelWait wait;
    const char* what;
    const char* until;  // before the countdown
};

// kNone has no entry, so TextOf returns nullptr for it and Lines shows no wait lines.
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

// Zero, negative or exactly 60000 seconds count as no time-out to count down or name.
bool FiniteTimeout(int32_t seconds) {
    return seconds > 0 && seconds != 60000;
}

// Example: 0.125 gives "12.5%".
std::string Percent(double fraction) {
    return Decimals(fraction * 100.0, 1) + "%";
}

std::string StateLine(const std::optional<TestRecorder::Progress>& running) {
    // Before Started, Running gives nothing, so the same words show.
    if (!running) return "NOT IN TEST MODE";
    const std::string mhz = std::to_string(ChannelFrequencyMhz(running->channel)) + " MHz";
    switch (TestPanel::StateOf(running)) {
        case PanelState::kTransmitting:
            return "TRANSMITTING " + mhz + " " + running->rate;
        case PanelState::kTxNotTransmitting:
            return "TX TEST MODE " + mhz + " " + running->rate + ", NOT TRANSMITTING";
        case PanelState::kCarrier:
            return "CARRIER " + mhz;
        case PanelState::kReceiving:
            return "RECEIVING " + mhz;
        case PanelState::kNotInTest:
            break;
    }
    return "NOT IN TEST MODE";
}

// Example with no card deadline: a 30 s time-out 12000 ms into test mode shows "time-out in about
// 0:18".
std::string TestLine(const TestRecorder::Progress& test, WallTime now) {
    std::string line = test.mode + "  " + ChannelWithFrequency(test.channel) + "  " + test.rate +
                       "  in test mode " + Duration(test.inTestModeMs);
    // Without the card's word, the time counts from KTP's first sight of test mode.
    if (!test.cardTiming) line += " (seen by KTP)";
    if (test.deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(*test.deadline - now).count();
        // A deadline already past shows 0:00 rather than a negative count.
        const uint64_t leftMs = left > 0 ? static_cast<uint64_t>(left) : 0;
        line += "  time-out in " + Countdown(leftMs);
    } else if (FiniteTimeout(test.time)) {
        const uint64_t limitMs = static_cast<uint64_t>(test.time) * 1000;
        line += "  time-out in about " +
                Countdown(limitMs > test.inTestModeMs ? limitMs - test.inTestModeMs : 0);
    }
    return line;
}

std::string FiguresLine(const TestRecorder::Progress& test, const PanelFigures& figures) {
    std::string line;
    // Tx tests alone carry offered datagrams; Rx and Freq lines begin with the air figures.
    if (test.datagramsOffered) {
        // "-" until the monitor has measured this test's rate.
        line = "offered " + (figures.offeredPerSecond ? Grouped(*figures.offeredPerSecond) : "-") +
               "/s, " + Grouped(*test.datagramsOffered) + " in all";
        if (test.sendErrors && *test.sendErrors > 0) {
            line += " (" + Grouped(*test.sendErrors) + " refused)";
        }
    }
    // An empty string here tells Lines to add no figures line.
    if (!test.air) return line;
    const CardAir& air = *test.air;
    if (!line.empty()) line += "  ";
    if (air.carrier) {
        return line + "carrier on " + std::to_string(ChannelFrequencyMhz(test.channel)) +
               " MHz, duty cycle 100% (continuous)";
    }
    if (test.mode == "Rx") {
        return line + "received " + Grouped(air.arrived) + " frames/s, " +
               Grouped(air.arrivedTotal) + " in all";
    }
    line += "air " + Grouped(air.sent) + " frames/s sent, " + Grouped(air.dropped) + " dropped";
    if (air.dutyCycle) {
        line += "  duty cycle " + Percent(*air.dutyCycle) + " (" + DutyVerdict(*air.dutyCycle);
        // The dB correction is shown only for a duty cycle that is not continuous.
        if (!IsContinuous(*air.dutyCycle)) {
            line += ": +" + Decimals(DutyCorrectionDb(*air.dutyCycle), 2) + " dB";
        }
        line += ")";
    } else if (air.sentTotal == 0) {
        line += "  no frame on the air yet";
    }
    return line;
}

}  // namespace

std::string Countdown(uint64_t remainingMs) {
    // Rounds up: 1001 ms gives 2 s, "0:02"; 60000 ms gives "1:00"; only 0 ms shows "0:00".
    const uint64_t seconds = (remainingMs + 999) / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
    return text;
}

std::string Duration(uint64_t ms) {
    // Truncates: 65999 ms gives "0:01:05".
    const uint64_t seconds = ms / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                  static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds / 60 % 60),
                  static_cast<unsigned long long>(seconds % 60));
    return text;
}

std::string CardEndNotice(const std::string& mode, const std::string& cause,
                          const std::string& at) {
    return mode + " ended by " + cause + " at " + at;
}

std::string LocalTimeOfDay(WallTime at) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    const std::tm* local = std::localtime(&seconds);
    char text[16] = "";
    // When localtime fails, the text stays empty.
    if (local != nullptr) std::strftime(text, sizeof text, "%H:%M:%S", local);
    return text;
}

std::string Grouped(uint64_t value) {
    std::string digits = std::to_string(value);
    // Inserts from the right every three digits: "1291240" gets a comma at 4, then at 1, giving
    // "1,291,240"; three digits or fewer get none.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<size_t>(at), ",");
    }
    return digits;
}

std::string TextBar(double done, int width) {
    // Clamped to 0..1 and rounded: 0.33 of 20 gives 6.6 + 0.5, so 7 marks and 13 dashes.
    const int marks = static_cast<int>(std::clamp(done, 0.0, 1.0) * width + 0.5);
    return "[" + std::string(static_cast<size_t>(marks), '#') +
           std::string(static_cast<size_t>(width - marks), '-') + "]";
}

PanelState TestPanel::StateOf(const std::optional<TestRecorder::Progress>& running) {
    if (!running) return PanelState::kNotInTest;
    // Freq and Rx are told by mode; any other mode counts as transmit, split by whether the flood
    // runs.
    if (running->mode == "Freq") return PanelState::kCarrier;
    if (running->mode == "Rx") return PanelState::kReceiving;
    return running->flooding ? PanelState::kTransmitting : PanelState::kTxNotTransmitting;
}

void TestPanel::SetSilence(std::optional<WallTime> since) {
    std::lock_guard lock(mutex_);
    silentSince_ = since;
}

void TestPanel::SetCommitted(std::string mode, int32_t timeoutSeconds) {
    std::lock_guard lock(mutex_);
    committedMode_ = std::move(mode);
    committedTimeout_ = timeoutSeconds;
}

void TestPanel::SetPowerCycleCommand(std::string command) {
    std::lock_guard lock(mutex_);
    command_ = std::move(command);
}

void TestPanel::ObserveWaits(WaitObserver observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

void TestPanel::Waiting(PanelWait wait, uint64_t deadlineMs, uint64_t nowMs) {
    WaitObserver observer;
    {
        std::lock_guard lock(mutex_);
        // The observer is copied only when the wait changes, so a repeated wait with a new
        // deadline updates the countdown without a call. The call runs after the lock is released,
        // so an observer that calls back into the panel does not block on mutex_.
        if (wait != wait_) observer = observer_;
        wait_ = wait;
        deadlineMs_ = deadlineMs;
        waitFromMs_ = nowMs;
    }
    if (!observer) return;
    const WaitText* text = TextOf(wait);
    // kNone, or a wait without text, reports an empty string.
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
    // Card deadlines are wall-clock instants, while the waits use nowMs on the workflow's clock.
    const WallTime now = std::chrono::system_clock::now();
    std::vector<std::string> lines;
    lines.push_back(StateLine(running));
    if (!notice_.empty()) lines.push_back(notice_);
    // Shown for as long as SetSilence holds an instant.
    if (silentSince_) {
        lines.push_back("The card does not answer (since " + LocalTimeOfDay(*silentSince_) +
                        "): the test is kept until it answers, or " +
                        std::to_string(kSilenceLimitMs / 1000) + " s have passed");
    }
    if (running) {
        lines.push_back(TestLine(*running, now));
        // A time-out of zero or less would divide by zero in the bar, so it gets none.
        if (running->deadline && running->time > 0) {
            // The time-out's countdown as a bar, on a line of its own so that it never
            // breaks the line above on a narrow terminal.
            const double leftMs = static_cast<double>(
                std::chrono::duration_cast<std::chrono::milliseconds>(*running->deadline - now)
                    .count());
            // Example: a 10 s time-out with 4000 ms left fills 1 - 0.4 = 0.6 of the bar, 12 of 20
            // marks; a passed deadline fills it whole.
            lines.push_back("time-out " +
                            TextBar(1.0 - std::max(0.0, leftMs) / (running->time * 1000.0)));
        }
        // Figures of an earlier test (before the monitor's first round of this one) would lie.
        const PanelFigures figures = figures_.id == running->id ? figures_ : PanelFigures{};
        if (std::string line = FiguresLine(*running, figures); !line.empty()) {
            lines.push_back(std::move(line));
        }
    }
    if (const WaitText* text = TextOf(wait_)) {
        // Example: a wait from 1000 ms to 31000 ms seen at 16000 ms shows "0:15" and a half-filled
        // bar.
        const uint64_t leftMs = deadlineMs_ > nowMs ? deadlineMs_ - nowMs : 0;
        const uint64_t wholeMs = deadlineMs_ > waitFromMs_ ? deadlineMs_ - waitFromMs_ : 0;
        lines.push_back(std::string(text->what) + " \u2014 " + text->until + " " +
                        Countdown(leftMs));
        // A wait with no span before its deadline shows a full bar rather than dividing by zero.
        lines.push_back("waited " + TextBar(wholeMs > 0 ? 1.0 - static_cast<double>(leftMs) /
                                                                    static_cast<double>(wholeMs)
                                                        : 1.0));
        if (wait_ == PanelWait::kTestMode && committedMode_ == "Tx" &&
            FiniteTimeout(committedTimeout_)) {
            // The card's time-out runs from the power cycle; the flood starts only after the
            // boxes, the sighting of test mode and the settle.
            const double left = committedTimeout_ - kFloodStartS;
            lines.push_back("The card's " + std::to_string(committedTimeout_) +
                            " s time-out starts at the power cycle; the flood starts about " +
                            Decimals(kFloodStartS, 1) + " s after KTP sees test mode: " +
                            (left > 0 ? "at most about " + Decimals(left, 1) + " s of transmitting"
                                      : "no time left to transmit"));
        }
        // The simulator's command is shown only while waiting for test mode, since that is when
        // the power cycle is due.
        if (wait_ == PanelWait::kTestMode && !command_.empty()) {
            // The command on a line of its own, to be copied whole.
            lines.push_back("This card is simulated: power-cycle it with");
            lines.push_back(command_);
        }
    }
    // Nothing but "NOT IN TEST MODE": the dialog looks as it always did.
    if (lines.size() == 1 && !running) lines.clear();
    return lines;
}

}  // namespace ktp
