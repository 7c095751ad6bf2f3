/*
 * Keeps the record of the committed test. Committed opens an entry in the record file and a
 * Current with a fresh id and socket-counter baselines. Started marks when test mode was seen, and
 * card, flood and generator events fill in the entry. Ended, Cancelled, CardEnded, CardLeft or the
 * next Committed then close it through EndLocked, which files the end fields and a summary and
 * clears the current test. Card events are matched to the open test by channel and rate or by the
 * card test's start and begin instants, so late news of an earlier test is dropped. Running gives
 * the monitor and panel a snapshot. File, AddAir, IsTx, OfferedLocked and EndLocked run under
 * mutex_ taken by their callers.
 */
#include "app/monitor/recorder.h"

#include <chrono>

#include "base/text.h"
#include "platform/clock/clock.h"
#include "record/record_file.h"
#include "traffic/counting_sockets.h"

namespace ktp {

namespace {
constexpr std::string_view kTxMode = "Tx";
constexpr std::string_view kRxMode = "Rx";
constexpr std::string_view kFreqMode = "Freq";

// Zero when `to` is not after `from`, so a wall clock stepped back never yields a wrapped huge
// duration.
uint64_t MsBetween(WallTime from, WallTime to) {
    if (to <= from) return 0;
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

// The same rule as the panel's: zero, negative or 60000 seconds name no time-out.
bool FiniteTimeout(int32_t seconds) {
    return seconds > 0 && seconds != 60000;
}

TestSummary SummaryOf(const TestRecord& record, const TestEnding& ending) {
    return {record.mode,      record.channel,   record.rate,      ending.inTestModeMs,
            ending.datagrams, ending.airFrames, ending.dutyCycle, ending.end};
}
}  // namespace

// The card's cause matters only for card-ended, time-out and before-seen ends; any unknown end is
// passed through as its own text. Example: a "timeout" cause with 10 s gives "the card's 10 s
// time-out"; with 60000 s, "the card's time-out".
std::string EndCauseWords(std::string_view end, std::string_view cardCause,
                          int32_t timeoutSeconds) {
    const auto byCard = [&]() -> std::string {
        if (cardCause == "timeout") {
            return "the card's " +
                   (FiniteTimeout(timeoutSeconds) ? std::to_string(timeoutSeconds) + " s " : "") +
                   "time-out";
        }
        if (cardCause == "off") return "the off command";
        if (cardCause == "command") return "another test command";
        if (cardCause == "power-cycle") return "a power cycle of the handheld";
        if (cardCause == "eject") return "the card was ejected";
        if (cardCause == "stop") return "the card service stopped";
        // Any other cause, including an empty one, gets the generic words.
        return "the card left test mode";
    };
    if (end == test_end::kTimeout || end == test_end::kCardEnded) return byCard();
    if (end == test_end::kBeforeSeen) return byCard() + ", before KTP saw test mode";
    if (end == test_end::kExit) return "Exit took the radio out of its test";
    if (end == test_end::kCancel) return "cancelled before the test ran";
    if (end == test_end::kLeftRunning) return "the dialog closed with the test running";
    if (end == test_end::kOff) return "a commit of Test Off";
    if (end == test_end::kNextCommit) return "another test was committed";
    if (end == test_end::kRefused) return "the commit was refused";
    if (end == test_end::kFailed) return "the radio or the flood failed";
    if (end == test_end::kKilled) return "the run died during the test";
    if (end == test_end::kNoAnswer) return "the card stopped answering";
    return std::string(end);
}

TestRecorder::TestRecorder(TestRecordFile& file, Clock& clock, const CountingSocketFactory& sockets)
    : file_(file), clock_(clock), sockets_(sockets) {}

// Files a kKilled end, with runKnown false, through CloseLeftOpen; the current test is not
// touched.
void TestRecorder::FileLeftOpen() {
    TestEnding ending;
    ending.end = test_end::kKilled;
    ending.runKnown = false;
    std::lock_guard lock(mutex_);
    file_.CloseLeftOpen(EndFields(ending));
}

void TestRecorder::Committed(const TestRecord& record, std::string_view endOfPrevious) {
    std::lock_guard lock(mutex_);
    // Closes the previous test first with endOfPrevious, and does nothing if none is open, so at
    // most one entry is open at a time.
    EndLocked(endOfPrevious, {}, true);
    Current current;
    current.id = nextId_++;
    current.record = record;
    current.record.cardKind = cardKind_;
    // A mac already in the record wins over the card's.
    if (current.record.mac.empty()) current.record.mac = cardMac_;
    // Baselines for this test: offered counts both sent and refused datagrams. With 500 sent and
    // 20 refused before, offeredBefore is 520, so totals of 1520 later mean 1000 offered by this
    // test.
    current.offeredBefore = sockets_.datagramsSent() + sockets_.sendFailures();
    current.failedBefore = sockets_.sendFailures();
    current_ = std::move(current);
    file_.Open(CommitFields(current_->record));
}

// A refused commit never becomes current: it is filed as a closed entry and any open test stays
// open.
void TestRecorder::Refused(const TestRecord& record, std::u16string_view message) {
    TestEnding ending;
    ending.ended = std::chrono::system_clock::now();
    ending.end = test_end::kRefused;
    ending.endCause = EndCauseWords(ending.end, {}, record.time);
    ending.message = ToUtf8(message);
    std::lock_guard lock(mutex_);
    TestRecord filed = record;
    filed.cardKind = cardKind_;
    if (filed.mac.empty()) filed.mac = cardMac_;
    File(filed, ending);
}

void TestRecorder::File(const TestRecord& record, const TestEnding& ending) {
    file_.AppendClosed(CommitFields(record), EndFields(ending));
    summaries_.push_back(SummaryOf(record, ending));
}

void TestRecorder::Started() {
    std::lock_guard lock(mutex_);
    // Only the first call counts, and only with a committed test.
    if (!current_ || current_->startedMs) return;
    current_->startedMs = clock_.NowMs();
    current_->entered = std::chrono::system_clock::now();
}

void TestRecorder::SetCard(std::string kind, std::string mac) {
    std::lock_guard lock(mutex_);
    cardKind_ = std::move(kind);
    cardMac_ = std::move(mac);
}

void TestRecorder::CardEntered(const CardTestBegin& begin) {
    std::lock_guard lock(mutex_);
    // Only the committed test's: news of the one before it, late, is not this test's.
    if (!current_ || begin.channel != current_->record.channel ||
        begin.rate != current_->record.rateCode) {
        return;
    }
    // A test the card began again (a power cycle) is the committed test anew; its time-out
    // runs from the new instant.
    current_->card = begin;
    // Air figures from the card's previous period do not belong to the new one.
    current_->air.reset();
}

bool TestRecorder::RunsCardTest(const CardTestEnd& end) const {
    std::lock_guard lock(mutex_);
    // The same matching as CardLeft, without ending anything.
    return current_ && current_->card && current_->card->start == end.start &&
           current_->card->at == end.began;
}

TestRecorder::CardEnd TestRecorder::CardLeft(const CardTestEnd& end,
                                             std::optional<uint64_t> offeredAtEnd) {
    std::lock_guard lock(mutex_);
    // Another test command ends the card's test and begins the next in one: the end of the
    // one before is not the open test's.
    if (!current_ || !current_->card || current_->card->start != end.start ||
        current_->card->at != end.began) {
        return CardEnd::kNotThisTest;
    }
    // Any cause other than "timeout" is filed as the card ending the test.
    const std::string_view how = end.cause == "timeout" ? test_end::kTimeout : test_end::kCardEnded;
    // Seen by Started: the test ends normally and current_ is cleared.
    if (current_->startedMs) {
        EndLocked(how, {}, true, end, offeredAtEnd);
        return CardEnd::kEnded;
    }
    // KTP had not yet seen this period of test mode (the boxes were still up): it is filed
    // as its own entry, and the commit waits on for test mode as the dialog does.
    TestEnding ending;
    ending.ended = end.at;
    ending.end = test_end::kBeforeSeen;
    ending.endCause = EndCauseWords(ending.end, end.cause, current_->record.time);
    ending.timing = test_timing::kCard;
    ending.testModeEntered = current_->card->at;
    ending.testModeLeft = end.at;
    ending.inTestModeMs = MsBetween(current_->card->at, end.at);
    ending.timeoutFired = end.cause == "timeout";
    AddAir(&ending);
    File(current_->record, ending);
    // The committed test stays open, with its card period and air cleared, so a later CardEntered
    // starts it anew.
    current_->card.reset();
    current_->air.reset();
    return CardEnd::kFiledApart;
}

void TestRecorder::CardAirSeen(const CardAir& air) {
    std::lock_guard lock(mutex_);
    // Air counts are kept only for the card period now open.
    if (!current_ || !current_->card || current_->card->start != air.start) return;
    current_->air = air;
}

void TestRecorder::FloodStarted(WallTime at) {
    std::lock_guard lock(mutex_);
    // The first start wins; repeats keep the earlier instant.
    if (current_ && !current_->floodStarted) current_->floodStarted = at;
}

void TestRecorder::FloodStopped(WallTime at) {
    std::lock_guard lock(mutex_);
    // A stop counts only after a start, and only the first.
    if (current_ && current_->floodStarted && !current_->floodStopped) {
        current_->floodStopped = at;
    }
}

void TestRecorder::GeneratorFailed(std::string reason) {
    std::lock_guard lock(mutex_);
    if (current_) current_->generatorFailure = std::move(reason);
}

uint64_t TestRecorder::Offered() const {
    std::lock_guard lock(mutex_);
    return current_ ? OfferedLocked() : 0;
}

bool TestRecorder::IsTx() const {
    return current_ && current_->record.mode == kTxMode;
}

uint64_t TestRecorder::OfferedLocked() const {
    // Assumes the socket counters never fall below the baseline taken at Committed.
    return sockets_.datagramsSent() + sockets_.sendFailures() - current_->offeredBefore;
}

void TestRecorder::Ended(std::string_view end, std::u16string_view message) {
    std::lock_guard lock(mutex_);
    EndLocked(end, message, true);
}

void TestRecorder::Cancelled() {
    std::lock_guard lock(mutex_);
    if (!current_) return;
    const bool running = current_->startedMs.has_value();
    // left is false: the record gets no instant of leaving test mode unless the card gave one.
    EndLocked(running ? test_end::kLeftRunning : test_end::kCancel, {}, false);
}

bool TestRecorder::CardEnded(uint64_t id, std::string_view end) {
    std::lock_guard lock(mutex_);
    // False for another test's id or one not yet started, e.g. when the monitor's snapshot test
    // has already been closed and another committed.
    if (!current_ || current_->id != id || !current_->startedMs) return false;
    EndLocked(end, {}, true);
    return true;
}

void TestRecorder::AddAir(TestEnding* ending) const {
    const std::string& mode = current_->record.mode;
    // A Freq test counts as a carrier once the card reported its begin or any air.
    ending->carrier = mode == kFreqMode && (current_->air.has_value() || current_->card);
    if (!current_->air) return;
    const CardAir& air = *current_->air;
    if (mode == kRxMode) {
        ending->rxFrames = air.arrivedTotal;
        return;
    }
    if (mode == kFreqMode) {
        ending->dutyCycle = 1.0;
        return;
    }
    ending->airFrames = air.sentTotal;
    ending->airDrops = air.droppedTotal;
    ending->dutyCycle = air.dutyCycleTotal;
    ending->startupS = air.startupS;
    // Transmitting time spans the first to the last frame, only when both are known.
    if (air.firstFrame && air.lastFrame) {
        ending->transmittingS =
            std::chrono::duration<double>(*air.lastFrame - *air.firstFrame).count();
    }
    ending->noFramesInTest = air.sentTotal == 0;
}

void TestRecorder::EndLocked(std::string_view end, std::u16string_view message, bool left,
                             const std::optional<CardTestEnd>& cardEnd,
                             std::optional<uint64_t> offeredAtEnd) {
    if (!current_) return;
    const WallTime now = std::chrono::system_clock::now();
    TestEnding ending;
    // A card's end instant is its own, not the moment this runs.
    ending.ended = cardEnd ? cardEnd->at : now;
    ending.end = end;
    ending.endCause = EndCauseWords(end, cardEnd ? cardEnd->cause : "", current_->record.time);
    ending.message = ToUtf8(message);
    if (current_->card) {
        // The card's own instants: its test began when it says, and ended when it says or,
        // while it still runs it, now.
        ending.timing = test_timing::kCard;
        ending.testModeEntered = current_->card->at;
        const WallTime leftAt = cardEnd ? cardEnd->at : now;
        ending.inTestModeMs = MsBetween(current_->card->at, leftAt);
        // The leaving instant is recorded only when the test is known to have left test mode or
        // the card said it ended.
        if (left || cardEnd) ending.testModeLeft = leftAt;
    } else if (current_->startedMs) {
        ending.testModeEntered = current_->entered;
        // Without the card's word, time in test mode is measured on the workflow clock from
        // Started.
        ending.inTestModeMs = clock_.NowMs() - *current_->startedMs;
        if (left) ending.testModeLeft = now;
    }
    ending.timeoutFired = cardEnd && cardEnd->cause == "timeout";
    if (IsTx()) {
        const uint64_t offered = OfferedLocked();
        // Counts past the card's end belong after the test. Example: 1200 offered now and 1000 at
        // the card's end files 1000, with 200 afterwards; the min keeps a larger end count from
        // exceeding the total.
        ending.datagrams = offeredAtEnd ? std::min(*offeredAtEnd, offered) : offered;
        if (offeredAtEnd) ending.datagramsAfterTest = offered - *ending.datagrams;
        ending.sendErrors = sockets_.sendFailures() - current_->failedBefore;
        ending.floodStarted = current_->floodStarted;
        ending.floodStopped = current_->floodStopped;
        ending.generatorFailure = current_->generatorFailure;
    }
    // Air is added only for a test that was seen or that the card began; a cancel before either
    // files none.
    if (current_->startedMs || current_->card) AddAir(&ending);
    file_.Close(EndFields(ending));
    summaries_.push_back(SummaryOf(current_->record, ending));
    // Clearing here makes later Running calls return nothing and CardEnded for this id return
    // false.
    current_.reset();
}

bool TestRecorder::open() const {
    std::lock_guard lock(mutex_);
    return current_.has_value();
}

std::optional<TestRecorder::Progress> TestRecorder::Running() const {
    std::lock_guard lock(mutex_);
    // Nothing until Started, so the monitor's rounds stay idle during the commit's waits.
    if (!current_ || !current_->startedMs) return std::nullopt;
    Progress progress;
    progress.id = current_->id;
    progress.committed = FormatUtc(current_->record.committed);
    progress.mode = current_->record.mode;
    progress.channel = current_->record.channel;
    progress.rate = current_->record.rate;
    progress.time = current_->record.time;
    if (current_->card) {
        progress.cardTiming = true;
        // Card timing counts on the wall clock from the card's begin, so a power cycle that
        // restarts the test restarts the count.
        progress.inTestModeMs = MsBetween(current_->card->at, std::chrono::system_clock::now());
        progress.deadline = current_->card->deadline;
    } else {
        progress.inTestModeMs = clock_.NowMs() - *current_->startedMs;
    }
    if (IsTx()) {
        progress.datagramsOffered = OfferedLocked();
        progress.sendErrors = sockets_.sendFailures() - current_->failedBefore;
        // Flooding only between the first start and the first stop.
        progress.flooding = current_->floodStarted && !current_->floodStopped;
    }
    progress.air = current_->air;
    return progress;
}

std::vector<TestSummary> TestRecorder::Summaries() const {
    std::lock_guard lock(mutex_);
    return summaries_;
}

}  // namespace ktp
