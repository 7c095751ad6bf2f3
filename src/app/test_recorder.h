#pragma once
// Follows each test of the run for the test record: opened when a test is committed,
// started when the radio runs it, ended however it ends; and tells a front-end what runs
// now (mode, channel, rate, time, datagrams sent).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/test_record.h"

namespace ktp {

class Clock;
class CountingSocketFactory;
class TestRecordFile;

// The ends a test can have, as the record names them.
namespace test_end {
inline constexpr std::string_view kExit = "exit";               // "Exit" took the radio out
inline constexpr std::string_view kCancel = "cancel";           // the dialog was cancelled
inline constexpr std::string_view kOff = "off";                 // a commit of Test "Off"
inline constexpr std::string_view kNextCommit = "next-commit";  // another test was committed
inline constexpr std::string_view kRefused = "refused";         // the commit's checks said no
inline constexpr std::string_view kFailed = "failed";           // the radio or the flood failed
inline constexpr std::string_view kKilled = "killed";           // the run died during the test
}  // namespace test_end

class TestRecorder {
  public:
    // `clock` times the running test; `sockets` counts the generator's datagrams.
    TestRecorder(TestRecordFile& file, Clock& clock, const CountingSocketFactory& sockets);

    // Files a test that an earlier run left open as killed.
    void FileLeftOpen();
    // A test was committed: it is open from now until Ended.
    void Committed(const TestRecord& record);
    // The radio runs the committed test from now.
    void Started();
    // The open test ended so; nothing happens when none is open.
    void Ended(std::string_view end, std::u16string_view message = {});
    bool open() const { return current_.has_value(); }

    struct Progress {
        std::string mode;
        int32_t channel = 0;
        std::string rate;
        uint64_t elapsedMs = 0;
        std::optional<uint64_t> datagramsSent;  // Tx only
    };
    // The test the radio runs now; nothing before it started or once it ended.
    std::optional<Progress> Running() const;

  private:
    struct Current {
        TestRecord record;
        uint64_t offeredBefore = 0;
        uint64_t sentBefore = 0;
        uint64_t failedBefore = 0;
        std::optional<uint64_t> startedMs;
    };
    bool IsTx() const;

    TestRecordFile& file_;
    Clock& clock_;
    const CountingSocketFactory& sockets_;
    std::optional<Current> current_;
};

}  // namespace ktp
