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

#include "app/card_news.h"
#include "record/record.h"
#include "record/schema.h"  // test_end

namespace ktp {

class Clock;
class CountingSocketFactory;
class TestRecordFile;

// The end's cause in a technician's words: "the card's 10 s time-out".
std::string EndCauseWords(std::string_view end, std::string_view cardCause, int32_t timeoutSeconds);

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
    // The driver reported the open test's mode: it runs from now (or from the card's own
    // instant, where the card told it).
    void Started();
    // What plays the card, for the records of the tests committed from now on.
    void SetCard(std::string kind, std::string mac);
    // The card's own word: a test began; a test ended (with what the generator had offered
    // at that instant, for a Tx test); a second of its air.
    void CardEntered(const CardTestBegin& begin);
    enum class CardEnd { kNotThisTest, kEnded, kFiledApart };
    CardEnd CardLeft(const CardTestEnd& end, std::optional<uint64_t> offeredAtEnd);
    void CardAirSeen(const CardAir& air);
    // Whether the card's test that `end` ended is the one the open test runs as.
    bool RunsCardTest(const CardTestEnd& end) const;
    // The flood of the open test started, stopped, or could not start (why).
    void FloodStarted(WallTime at);
    void FloodStopped(WallTime at);
    void GeneratorFailed(std::string reason);
    // Datagrams offered since the open test was committed (0 when none is open).
    uint64_t Offered() const;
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
        // The card's own instants (timing from the card); else KTP's sighting ("seen since").
        bool cardTiming = false;
        std::optional<WallTime> deadline;          // the card's time-out, where it told it
        std::optional<uint64_t> datagramsOffered;  // Tx only
        std::optional<uint64_t> sendErrors;        // Tx only
        std::optional<CardAir> air;                // the last second of air the card told
        bool flooding = false;
    };
    // The test the radio runs now; nothing before it started or once it ended.
    std::optional<Progress> Running() const;
    // The card left test `id` without a word (the status says so, or it stayed silent):
    // ended so. False when that test is no longer open (the dialog ended it meanwhile).
    bool CardEnded(uint64_t id, std::string_view end);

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
        std::optional<CardTestBegin> card;  // the card's test, as it told it
        std::optional<CardAir> air;
        std::optional<WallTime> floodStarted;
        std::optional<WallTime> floodStopped;
        std::string generatorFailure;
    };
    bool IsTx() const;
    uint64_t OfferedLocked() const;
    // How the open test ended; `cardEnd` where the card told its end.
    void EndLocked(std::string_view end, std::u16string_view message, bool left,
                   const std::optional<CardTestEnd>& cardEnd = std::nullopt,
                   std::optional<uint64_t> offeredAtEnd = std::nullopt);
    // What the card's air says of the open test, into its ending.
    void AddAir(TestEnding* ending) const;
    void File(const TestRecord& record, const TestEnding& ending);

    TestRecordFile& file_;
    Clock& clock_;
    const CountingSocketFactory& sockets_;
    mutable std::mutex mutex_;
    std::optional<Current> current_;
    uint64_t nextId_ = 1;
    std::string cardKind_ = std::string(card_kind::kUnknown);
    std::string cardMac_;
    std::vector<TestSummary> summaries_;
};

}  // namespace ktp
