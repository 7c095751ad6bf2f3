#include "app/test_recorder.h"

#include <chrono>

#include "app/test_record_file.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "traffic/counting_sockets.h"

namespace ktp {

namespace {
constexpr std::string_view kTxMode = "Tx";
}  // namespace

TestRecorder::TestRecorder(TestRecordFile& file, Clock& clock, const CountingSocketFactory& sockets)
    : file_(file), clock_(clock), sockets_(sockets) {}

void TestRecorder::FileLeftOpen() {
    TestEnding ending;
    ending.end = test_end::kKilled;
    file_.CloseLeftOpen(EndFields(ending));
}

void TestRecorder::Committed(const TestRecord& record) {
    current_ = Current{record, sockets_.datagramsSent() + sockets_.sendFailures(),
                       sockets_.datagramsSent(), sockets_.sendFailures(), std::nullopt};
    file_.Open(CommitFields(record));
}

void TestRecorder::Started() {
    if (current_) current_->startedMs = clock_.NowMs();
}

bool TestRecorder::IsTx() const {
    return current_ && current_->record.mode == kTxMode;
}

void TestRecorder::Ended(std::string_view end, std::u16string_view message) {
    if (!current_) return;
    TestEnding ending;
    ending.ended = std::chrono::system_clock::now();
    ending.end = end;
    ending.message = ToUtf8(message);
    if (IsTx()) {
        const uint64_t failed = sockets_.sendFailures();
        ending.datagrams = sockets_.datagramsSent() + failed - current_->offeredBefore;
        ending.sendErrors = failed - current_->failedBefore;
    }
    file_.Close(EndFields(ending));
    current_.reset();
}

std::optional<TestRecorder::Progress> TestRecorder::Running() const {
    if (!current_ || !current_->startedMs) return std::nullopt;
    Progress progress;
    progress.mode = current_->record.mode;
    progress.channel = current_->record.channel;
    progress.rate = current_->record.rate;
    progress.elapsedMs = clock_.NowMs() - *current_->startedMs;
    if (IsTx()) progress.datagramsSent = sockets_.datagramsSent() - current_->sentBefore;
    return progress;
}

}  // namespace ktp
