#pragma once
// Watches the running test once a second, off the dialog's thread: asks the driver for its
// status (the same query the dialog makes), writes the second into the test journal and the
// figures into the panel. Where a card service tells the card's ends, they come from it;
// else a status that answers "not in test mode" ends the test. A card that does not answer
// (stalled, or busy with other programs) ends nothing until it has been silent for
// kSilenceLimitMs; meanwhile the panel says so.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "app/monitor/recorder.h"

namespace ktp {

struct Platform;
class TestJournal;
class TestPanel;

// Ends test `id`, which the card left without telling it (`end`: "card-ended", "no-answer"):
// stops the generator and files the end. False when the test had ended meanwhile.
using CardEndedTest = std::function<bool(uint64_t id, std::string_view end)>;

class TestMonitor {
  public:
    TestMonitor(Platform& platform, TestRecorder& recorder, TestPanel& panel, TestJournal& journal,
                CardEndedTest endTest);
    ~TestMonitor();
    TestMonitor(const TestMonitor&) = delete;
    TestMonitor& operator=(const TestMonitor&) = delete;

    // A card service tells the card's ends: the status no longer ends a test.
    void SetCardLinked(bool linked) { linked_ = linked; }
    // The card service stopped answering (since), or answers again (nothing).
    void CardSilence(std::optional<WallTime> since);

    // One round: nothing unless a test runs.
    void Tick();
    // Rounds once a second (real time) on a thread of the monitor's, until Stop.
    void StartEverySecond();
    void Stop();

  private:
    void Sample(const TestRecorder::Progress& test);
    // The card has not answered since `since`: past the limit, the test ends.
    void Silent(const TestRecorder::Progress& test, WallTime since);

    Platform& platform_;
    TestRecorder& recorder_;
    TestPanel& panel_;
    TestJournal& journal_;
    CardEndedTest endTest_;
    bool linked_ = false;
    std::mutex silenceMutex_;
    std::optional<WallTime> statusSilentSince_;
    std::optional<WallTime> linkSilentSince_;
    // The previous round, for the figures per second.
    uint64_t lastId_ = 0;
    uint64_t lastMs_ = 0;
    uint64_t lastOffered_ = 0;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

// How long a card may stay silent before its test is taken to have ended: well past a
// stalled driver's few seconds, or the turns of other programs on "SSI1:".
inline constexpr uint64_t kSilenceLimitMs = 15000;

}  // namespace ktp
