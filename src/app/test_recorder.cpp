/*
 * Tracks at most one open test under a mutex and files each test through TestRecordFile. Committed
 * ends any open test, then opens a new one with a fresh id and baselines of the cumulative socket
 * counters. Started stamps when test mode began, and AirSeen adds up the duty cycle of each
 * distinct second of air. EndLocked turns that state into a TestEnding, closes the record, adds a
 * summary and forgets the test. Refused files its test whole, leaving the open one alone. The
 * monitor thread's calls carry the test id, so a call about a test that has already ended is
 * ignored.
 */
#include "app/test_recorder.h"

#include <chrono>

#include "app/test_record_file.h"
#include "base/text.h"
#include "platform/clock/clock.h"
#include "traffic/counting_sockets.h"

namespace ktp {

namespace {
constexpr std::string_view kTxMode = "Tx";

// Positional initialisation: the order must match TestSummary's fields.
TestSummary SummaryOf(const TestRecord& record, const TestEnding& ending) {
    return {record.mode,      record.channel,   record.rate,      ending.inTestModeMs,
            ending.datagrams, ending.airFrames, ending.dutyCycle, ending.end};
}
}  // namespace

TestRecorder::TestRecorder(TestRecordFile& file, Clock& clock, const CountingSocketFactory& sockets)
    : file_(file), clock_(clock), sockets_(sockets) {}

// Leaves `ended` unset, so it is filed as null. runKnown false keeps EndFields to the end kind
// alone.
void TestRecorder::FileLeftOpen() {
    TestEnding ending;
    ending.end = test_end::kKilled;
    ending.runKnown = false;
    std::lock_guard lock(mutex_);
    file_.CloseLeftOpen(EndFields(ending));
}

void TestRecorder::Committed(const TestRecord& record, std::string_view endOfPrevious) {
    std::lock_guard lock(mutex_);
    // Passes left as true, so the previous test gets a left time; nothing happens when no test is
    // open.
    EndLocked(endOfPrevious, {}, true, false);
    Current current;
    // nextId_ starts at 1, so the first test of a run is id 1.
    current.id = nextId_++;
    current.record = record;
    // The socket counters run for the whole process, so each test keeps where they stood. Example:
    // 100 sent and 4 failed give offeredBefore 104; at the end, 150 and 6 give 52 datagrams and 2
    // send errors.
    current.offeredBefore = sockets_.datagramsSent() + sockets_.sendFailures();
    current.failedBefore = sockets_.sendFailures();
    current_ = std::move(current);
    file_.Open(CommitFields(record));
}

// current_ is not touched: the test open before the refusal stays open.
void TestRecorder::Refused(const TestRecord& record, std::u16string_view message) {
    TestEnding ending;
    ending.ended = std::chrono::system_clock::now();
    ending.end = test_end::kRefused;
    ending.message = ToUtf8(message);
    std::lock_guard lock(mutex_);
    File(record, ending);
}

// Caller holds mutex_.
void TestRecorder::File(const TestRecord& record, const TestEnding& ending) {
    file_.AppendClosed(CommitFields(record), EndFields(ending));
    summaries_.push_back(SummaryOf(record, ending));
}

void TestRecorder::Started() {
    std::lock_guard lock(mutex_);
    // Only the first report counts, so repeated test-mode reports do not restart the timer; with
    // no open test it does nothing.
    if (!current_ || current_->startedMs) return;
    // clock_ times the duration, while the system clock gives the wall time that is filed.
    current_->startedMs = clock_.NowMs();
    current_->entered = std::chrono::system_clock::now();
}

bool TestRecorder::IsTx() const {
    return current_ && current_->record.mode == kTxMode;
}

// Requires current_ and the lock.
uint64_t TestRecorder::OfferedLocked() const {
    return sockets_.datagramsSent() + sockets_.sendFailures() - current_->offeredBefore;
}

void TestRecorder::Ended(std::string_view end, std::u16string_view message) {
    std::lock_guard lock(mutex_);
    EndLocked(end, message, true, false);
}

void TestRecorder::Cancelled() {
    std::lock_guard lock(mutex_);
    if (!current_) return;
    const bool running = current_->startedMs.has_value();
    // Passes left as false, so test_mode_left is filed as null.
    EndLocked(running ? test_end::kLeftRunning : test_end::kCancel, {}, false, false);
}

bool TestRecorder::CardEnded(uint64_t id, bool timeoutFired) {
    std::lock_guard lock(mutex_);
    // A stale id, or a test that never started, leaves the record alone.
    if (!current_ || current_->id != id || !current_->startedMs) return false;
    EndLocked(timeoutFired ? test_end::kTimeout : test_end::kCardEnded, {}, true, timeoutFired);
    return true;
}

void TestRecorder::EndLocked(std::string_view end, std::u16string_view message, bool left,
                             bool timeout) {
    if (!current_) return;
    const WallTime now = std::chrono::system_clock::now();
    TestEnding ending;
    ending.ended = now;
    ending.end = end;
    ending.message = ToUtf8(message);
    ending.testModeEntered = current_->entered;
    // Only a started test gets a duration, and a left time when it was seen leaving.
    if (current_->startedMs) {
        ending.inTestModeMs = clock_.NowMs() - *current_->startedMs;
        if (left) ending.testModeLeft = now;
    }
    ending.timeoutFired = timeout;
    if (IsTx()) {
        ending.datagrams = OfferedLocked();
        ending.sendErrors = sockets_.sendFailures() - current_->failedBefore;
    }
    if (current_->air) {
        ending.airFrames = current_->air->onAirTotal;
        // The mean over distinct seconds, e.g. a dutySum of 1.5 over 3 seconds gives 0.5.
        ending.dutyCycle = current_->dutySum / static_cast<double>(current_->airSeconds);
    }
    file_.Close(EndFields(ending));
    summaries_.push_back(SummaryOf(current_->record, ending));
    // Reset last, after current_ has fed both the record and the summary.
    current_.reset();
}

bool TestRecorder::open() const {
    std::lock_guard lock(mutex_);
    return current_.has_value();
}

std::optional<TestRecorder::Progress> TestRecorder::Running() const {
    std::lock_guard lock(mutex_);
    if (!current_ || !current_->startedMs) return std::nullopt;
    Progress progress;
    progress.id = current_->id;
    // Formatted the same way as the filed record's time.
    progress.committed = FormatUtc(current_->record.committed);
    progress.mode = current_->record.mode;
    progress.channel = current_->record.channel;
    progress.rate = current_->record.rate;
    progress.time = current_->record.time;
    progress.inTestModeMs = clock_.NowMs() - *current_->startedMs;
    if (IsTx()) {
        progress.datagramsOffered = OfferedLocked();
        progress.sendErrors = sockets_.sendFailures() - current_->failedBefore;
    }
    progress.air = current_->air;
    return progress;
}

void TestRecorder::AirSeen(uint64_t id, const AirSecond& air) {
    std::lock_guard lock(mutex_);
    // An id that is not the open test's is dropped, so late seconds from an ended test never mix
    // into the next one.
    if (!current_ || current_->id != id) return;
    current_->air = air;
    // The monitor may read one second twice: each counts once towards the mean.
    if (air.at == current_->lastAirAt) return;
    // The latest second still replaces `air` above, even when it is a repeat.
    current_->lastAirAt = air.at;
    current_->dutySum += air.dutyCycle;
    ++current_->airSeconds;
}

// Returns a copy taken under the lock, so the caller can read it while the monitor thread goes on.
std::vector<TestSummary> TestRecorder::Summaries() const {
    std::lock_guard lock(mutex_);
    return summaries_;
}

}  // namespace ktp
