#pragma once
// Watches the running test once a second, off the dialog's thread: asks the driver for its
// status (the same query the dialog makes), reads the air where the card reports it,
// writes the second into the test journal and the figures into the panel. When the card
// has left test mode by itself (its Tx time-out, an eject, a power cycle) the test ends
// there: the panel says so and the end goes to the record.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "app/test_recorder.h"

namespace ktp {

struct Platform;
class TestJournal;
class TestPanel;

// The last completed second of the air, where a monitor of the air reports it; nothing
// when the air is unknown.
using AirSource = std::function<std::optional<AirSecond>()>;
// Ends test `id`, which the card left by itself (its time-out fired, or it did otherwise):
// stops the generator and files the end. False when the test had ended meanwhile.
using CardEndedTest = std::function<bool(uint64_t id, bool timeoutFired)>;

class TestMonitor {
  public:
    TestMonitor(Platform& platform, TestRecorder& recorder, TestPanel& panel, TestJournal& journal,
                CardEndedTest endTest);
    ~TestMonitor();
    TestMonitor(const TestMonitor&) = delete;
    TestMonitor& operator=(const TestMonitor&) = delete;

    void SetAirSource(AirSource air) { air_ = std::move(air); }

    // One round: nothing unless a test runs.
    void Tick();
    // Rounds once a second (real time) on a thread of the monitor's, until Stop.
    void StartEverySecond();
    void Stop();

  private:
    void Sample(const TestRecorder::Progress& test);

    Platform& platform_;
    TestRecorder& recorder_;
    TestPanel& panel_;
    TestJournal& journal_;
    CardEndedTest endTest_;
    AirSource air_;
    // The previous round, for the figures per second.
    uint64_t lastId_ = 0;
    uint64_t lastMs_ = 0;
    uint64_t lastOffered_ = 0;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

// How long past its time-out a test may be seen still running and its end still be its
// time-out: test mode is seen up to half a second late, its end up to a second late.
inline constexpr uint64_t kTimeoutSlackMs = 2000;

}  // namespace ktp
