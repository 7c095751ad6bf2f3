#pragma once
// Follows each test of the run for the test record: opened when a commit of it passes its
// checks, started when the driver first reports test mode, ended however it ends; tells a
// front-end what runs now; and keeps a summary of every test of the run. The dialog's
// thread and the monitor's share it, so every member takes its lock.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/test_record.h"

namespace ktp {

class Clock;
class CountingSocketFactory;
class TestRecordFile;

// The ends a test can have, as the record names them.
namespace test_end {
inline constexpr std::string_view kExit = "exit";                 // "Exit" took the radio out
inline constexpr std::string_view kCancel = "cancel";             // cancelled before it ran
inline constexpr std::string_view kLeftRunning = "left-running";  // cancelled while it ran
inline constexpr std::string_view kOff = "off";                   // a commit of Test "Off"
inline constexpr std::string_view kNextCommit = "next-commit";    // another test was committed
inline constexpr std::string_view kRefused = "refused";           // the commit's checks said no
inline constexpr std::string_view kFailed = "failed";             // the radio or the flood failed
inline constexpr std::string_view kKilled = "killed";             // the run died during the test
inline constexpr std::string_view kTimeout = "timeout";           // the card's Tx time-out
inline constexpr std::string_view kCardEnded = "card-ended";      // the card left test mode
}  // namespace test_end

// One second of the air as the simulator's monitor saw it.
struct AirSecond {
    std::string at;           // when the second ended, as the simulator wrote it
    uint64_t frames = 0;      // arrived on the air end that second
    uint64_t onAir = 0;       // of them, what the channel could carry at the test's rate
    uint64_t onAirTotal = 0;  // since the test began
    double dutyCycle = 0;     // 0 to 1
};

// A finished test, for the run's summary.
struct TestSummary {
    std::string mode;
    int32_t channel = 0;
    std::string rate;
    uint64_t inTestModeMs = 0;
    std::optional<uint64_t> datagrams;
    std::optional<uint64_t> airFrames;
    std::optional<double> dutyCycle;
    std::string end;
};

class TestRecorder {
  public:
    // `clock` times the running test; `sockets` counts the generator's datagrams.
    TestRecorder(TestRecordFile& file, Clock& clock, const CountingSocketFactory& sockets);

    // Files a test that an earlier run left open as killed.
    void FileLeftOpen();
    // A commit passed its checks: the open test (if any) ends so, and this one opens.
    void Committed(const TestRecord& record, std::string_view endOfPrevious);
    // A commit its checks refused: filed at once with the box's text; the test open
    // before it goes on, as the radio does.
    void Refused(const TestRecord& record, std::u16string_view message);
    // The driver reported the open test's mode: it runs from now.
    void Started();
    // The open test ended so; nothing happens when none is open.
    void Ended(std::string_view end, std::u16string_view message = {});
    // The end of the open test as a cancel finds it: left running when the radio runs
    // it, else cancelled.
    void Cancelled();
    bool open() const;

    struct Progress {
        uint64_t id = 0;        // tells one test of the run from the next
        std::string committed;  // the record's committed time, as filed
        std::string mode;
        int32_t channel = 0;
        std::string rate;
        int32_t time = 0;  // the time-out in seconds (60000, 0 or less: none)
        uint64_t inTestModeMs = 0;
        std::optional<uint64_t> datagramsOffered;  // Tx only
        std::optional<uint64_t> sendErrors;        // Tx only
        std::optional<AirSecond> air;              // the last second of air seen
    };
    // The test the radio runs now; nothing before it started or once it ended.
    std::optional<Progress> Running() const;
    // A second of air during test `id` (ignored once another test runs).
    void AirSeen(uint64_t id, const AirSecond& air);
    // The card left test `id` by itself: ended as its time-out or as the card's doing.
    // False when that test is no longer open (the dialog ended it meanwhile).
    bool CardEnded(uint64_t id, bool timeoutFired);

    // Every test the run filed, in order.
    std::vector<TestSummary> Summaries() const;

  private:
    struct Current {
        uint64_t id = 0;
        TestRecord record;
        uint64_t offeredBefore = 0;
        uint64_t failedBefore = 0;
        std::optional<uint64_t> startedMs;
        std::optional<WallTime> entered;
        std::optional<AirSecond> air;
        std::string lastAirAt;
        double dutySum = 0;
        uint64_t airSeconds = 0;
    };
    bool IsTx() const;
    uint64_t OfferedLocked() const;
    void EndLocked(std::string_view end, std::u16string_view message, bool left, bool timeout);
    void File(const TestRecord& record, const TestEnding& ending);

    TestRecordFile& file_;
    Clock& clock_;
    const CountingSocketFactory& sockets_;
    mutable std::mutex mutex_;
    std::optional<Current> current_;
    uint64_t nextId_ = 1;
    std::vector<TestSummary> summaries_;
};

}  // namespace ktp
