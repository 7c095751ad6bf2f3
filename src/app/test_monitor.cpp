/*
 * Each tick reads the recorder's running test and asks the driver for the adapter status. While
 * the card reports test mode, it samples: the offered rate against the previous tick, the air from
 * the air source, figures to the panel and one JSON line to the journal. Once the card is out of
 * test mode, it decides whether the time-out explains the exit and hands the end to the callback,
 * posting a notice only when that callback ended the test. The thread runs each tick outside the
 * mutex, which guards only the stop flag.
 */
#include "app/test_monitor.h"

#include <chrono>
#include <ctime>

#include "app/test_journal.h"
#include "app/test_panel.h"
#include "base/json_object.h"
#include "driver/adapter_status_query.h"
#include "platform/clock/clock.h"
#include "platform/platform.h"

namespace ktp {
namespace {

// 60000 seconds, like zero or less, means no time-out.
bool FiniteTimeout(int32_t seconds) {
    return seconds > 0 && seconds != 60000;
}

// The time of day the technician's clock shows: "13:25:07".
std::string LocalTimeOfDay(std::chrono::system_clock::time_point at) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    // On a null result the text stays empty.
    const std::tm* local = std::localtime(&seconds);
    char text[16] = "";
    if (local != nullptr) std::strftime(text, sizeof text, "%H:%M:%S", local);
    return text;
}

}  // namespace

TestMonitor::TestMonitor(Platform& platform, TestRecorder& recorder, TestPanel& panel,
                         TestJournal& journal, CardEndedTest endTest)
    : platform_(platform),
      recorder_(recorder),
      panel_(panel),
      journal_(journal),
      endTest_(std::move(endTest)) {}

TestMonitor::~TestMonitor() {
    Stop();
}

void TestMonitor::Tick() {
    const std::optional<TestRecorder::Progress> test = recorder_.Running();
    if (!test) return;
    AdapterStatus status;
    QueryAdapterStatus(platform_, &status);
    if (status.CardState() == AdapterStatus::kTestMode) {
        Sample(*test);
        return;
    }
    // The card is out of the test the record still holds open.
    const std::optional<TestRecorder::Progress> after = recorder_.Running();
    const uint64_t inTestModeMs = after ? after->inTestModeMs : test->inTestModeMs;
    // The exit counts as the time-out when the test has one and its time in test mode plus the
    // slack reaches it: with 10 s, 8100 ms seen counts (8100 + 2000 >= 10000), 7900 ms does not.
    const bool timeoutFired =
        FiniteTimeout(test->time) &&
        inTestModeMs + kTimeoutSlackMs >= static_cast<uint64_t>(test->time) * 1000;
    // Taken before the callback, so the notice gives the moment the exit was seen.
    const auto seen = std::chrono::system_clock::now();
    if (endTest_ && endTest_(test->id, timeoutFired)) {
        panel_.SetNotice(CardEndNotice(test->mode, timeoutFired, test->time, LocalTimeOfDay(seen)));
    }
}

void TestMonitor::Sample(const TestRecorder::Progress& test) {
    const uint64_t now = platform_.clock.NowMs();
    PanelFigures figures;
    figures.id = test.id;
    // Setting the previous instant back to the test's start makes the first rate an average over
    // all its time in test mode: 600 datagrams at 3000 ms give 600 * 1000 / 3000 = 200/s.
    if (lastId_ != test.id) {
        // The first round of a test: its figures count from its start.
        lastMs_ = now - test.inTestModeMs;
        lastOffered_ = 0;
    }
    if (test.datagramsOffered) {
        const uint64_t offered = *test.datagramsOffered;
        // A zero interval or a counter that went down leaves the rate absent instead of dividing
        // by zero or wrapping.
        if (now > lastMs_ && offered >= lastOffered_) {
            figures.offeredPerSecond = (offered - lastOffered_) * 1000 / (now - lastMs_);
        }
        lastOffered_ = offered;
    }
    lastId_ = test.id;
    lastMs_ = now;
    if (air_) figures.air = air_();
    if (figures.air) recorder_.AirSeen(test.id, *figures.air);
    panel_.SetFigures(figures);

    JsonObject line;
    line.Text("event", "sample")
        .Text("at", FormatUtc(std::chrono::system_clock::now()))
        .Text("committed", test.committed)
        .Text("mode", test.mode)
        .Number("channel", test.channel);
    if (test.datagramsOffered) {
        line.Number("offered", static_cast<int64_t>(figures.offeredPerSecond.value_or(0)))
            .Number("offered_total", static_cast<int64_t>(*test.datagramsOffered))
            .Number("send_errors_total", static_cast<int64_t>(test.sendErrors.value_or(0)));
    }
    if (figures.air) {
        line.Number("on_air", static_cast<int64_t>(figures.air->onAir))
            .Raw("duty_cycle", Decimals(figures.air->dutyCycle, 4));
    }
    journal_.Append(line.str());
}

void TestMonitor::StartEverySecond() {
    // A second call while the thread runs does nothing.
    if (thread_.joinable()) return;
    stopping_ = false;
    thread_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        // The wait returns true only once the stop flag is set; otherwise it times out after a
        // second and a tick runs, while a notify wakes it early.
        while (!wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; })) {
            // Unlocked during the tick so Stop can set the flag without waiting for the tick to
            // finish.
            lock.unlock();
            Tick();
            lock.lock();
        }
    });
}

void TestMonitor::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined so no tick runs after Stop returns; once joined, a second Stop (the destructor's)
    // only sets the flag again.
    if (thread_.joinable()) thread_.join();
}

}  // namespace ktp
