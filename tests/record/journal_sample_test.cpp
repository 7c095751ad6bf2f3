// The test journal's samples: each second's line as the monitor files it, and the figures the
// report plots read back from it.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "record/journal.h"
#include "record/journal_reader.h"
#include "support/temp_dir.h"

namespace ktp {
namespace {

using namespace std::chrono;

// The commit stamp that every sample of the test under inspection carries; the reader picks
// samples by this exact string.
constexpr char kCommitted[] = "2024-06-01T10:00:00.000Z";

// Only the time, commit stamp, mode and channel are set; every other figure stays unset, so
// SampleLine leaves it out. The time is 10:00 plus after on kCommitted's day, so 5s gives
// 10:00:05.000Z.
JournalSample Second(std::string mode, int32_t channel, seconds after) {
    JournalSample sample;
    sample.at = sys_days{2024y / 6 / 1} + 10h + after;
    sample.committed = kCommitted;
    sample.mode = std::move(mode);
    sample.channel = channel;
    return sample;
}

struct LineCase {
    const char* name;
    JournalSample sample;
    const char* line;
};

TEST(JournalSampleTest, EachKindOfSecondIsOneLineWithOnlyWhatIsKnown) {
    JournalSample tx = Second("Tx", 36, 5s);
    tx.offered = 1200;
    tx.offeredTotal = 6000;
    tx.sendErrorsTotal = 1;
    tx.sent = 1190;
    tx.drops = 3;
    tx.dutyCycle = 0.953301;
    JournalSample beforeFirstFrame = Second("Tx", 36, 1s);
    beforeFirstFrame.offered = 0;
    beforeFirstFrame.offeredTotal = 0;
    beforeFirstFrame.sendErrorsTotal = 0;
    beforeFirstFrame.sent = 0;
    beforeFirstFrame.drops = 0;
    JournalSample rx = Second("Rx", 6, 2s);
    rx.received = 250;
    JournalSample carrier = Second("Freq", 1, 3s);
    carrier.carrier = true;
    carrier.dutyCycle = 1.0;
    // Each line is compared exactly, including field order and spacing.
    const LineCase cases[] = {
        {"Tx with the generator and the card's air", tx,
         R"({"event": "sample", "at": "2024-06-01T10:00:05.000Z", )"
         R"("committed": "2024-06-01T10:00:00.000Z", "mode": "Tx", "channel": 36, )"
         R"("in_test": true, "offered": 1200, "offered_total": 6000, "send_errors_total": 1, )"
         R"("sent": 1190, "drops": 3, "duty_cycle": 0.9533})"},
        {"Tx before its first frame: no duty cycle yet", beforeFirstFrame,
         R"({"event": "sample", "at": "2024-06-01T10:00:01.000Z", )"
         R"("committed": "2024-06-01T10:00:00.000Z", "mode": "Tx", "channel": 36, )"
         R"("in_test": true, "offered": 0, "offered_total": 0, "send_errors_total": 0, )"
         R"("sent": 0, "drops": 0})"},
        {"Rx", rx,
         R"({"event": "sample", "at": "2024-06-01T10:00:02.000Z", )"
         R"("committed": "2024-06-01T10:00:00.000Z", "mode": "Rx", "channel": 6, )"
         R"("in_test": true, "received": 250})"},
        {"Freq's carrier", carrier,
         R"({"event": "sample", "at": "2024-06-01T10:00:03.000Z", )"
         R"("committed": "2024-06-01T10:00:00.000Z", "mode": "Freq", "channel": 1, )"
         R"("in_test": true, "carrier": true, "duty_cycle": 1.0000})"},
        {"a card that tells nothing", Second("Tx", 11, 4s),
         R"({"event": "sample", "at": "2024-06-01T10:00:04.000Z", )"
         R"("committed": "2024-06-01T10:00:00.000Z", "mode": "Tx", "channel": 11, )"
         R"("in_test": true})"},
    };
    for (const LineCase& c : cases) {
        EXPECT_EQ(SampleLine(c.sample), c.line) << c.name;
    }
}

// A sample from another commit is written before and between this test's two, and the reader must
// skip both copies.
TEST(JournalSampleTest, TheReaderFindsATestsSecondsAmongAnothersAndReadsTheirFigures) {
    test::TempDir dir;
    TestJournal journal(TestJournalPath(dir.path()));
    JournalSample other = Second("Rx", 6, 0s);
    other.committed = "2024-06-01T09:00:00.000Z";
    other.received = 10;
    JournalSample first = Second("Tx", 36, 1s);
    first.offered = 1000;
    first.offeredTotal = 1000;
    first.sendErrorsTotal = 0;
    first.sent = 990;
    first.drops = 0;
    first.dutyCycle = 0.95;
    // A copy one second later with only offered, sent and the duty cycle changed, so each second
    // is read on its own figures.
    JournalSample second = first;
    second.at += 1s;
    second.offered = 1100;
    second.sent = 1080;
    second.dutyCycle = 0.9612;
    for (const JournalSample& sample : {other, first, other, second}) {
        ASSERT_TRUE(journal.Append(SampleLine(sample)));
    }

    std::ostringstream warnings;
    SampleSpans spans;
    std::string error;
    // Only kCommitted is asked for; spans come back keyed by commit stamp, and well-formed lines
    // leave warnings empty.
    ASSERT_TRUE(FindTestSamples(journal.path(), {kCommitted}, "test", warnings, &spans, &error))
        << error;
    EXPECT_EQ(warnings.str(), "");
    ASSERT_EQ(spans.count(kCommitted), 1u);
    const SampleSpan& span = spans.at(kCommitted);
    // Compared at millisecond resolution, the precision of the journal's timestamps.
    EXPECT_EQ(span.first, floor<milliseconds>(first.at));
    EXPECT_EQ(span.last, floor<milliseconds>(second.at));
    // Every sample is in the test, so the in-test bounds equal the outer ones.
    EXPECT_EQ(span.firstInTest, span.first);
    EXPECT_EQ(span.lastInTest, span.last);

    std::vector<SecondSample> read;
    // The callback runs once for each matching second in file order; the other commit's lines are
    // excluded, leaving two.
    ASSERT_TRUE(ReadTestSamples(
        journal.path(), span, kCommitted, [&](const SecondSample& s) { read.push_back(s); },
        &error))
        << error;
    ASSERT_EQ(read.size(), 2u);
    for (size_t k = 0; k < read.size(); ++k) {
        const JournalSample& written = k == 0 ? first : second;
        SCOPED_TRACE(k);
        EXPECT_EQ(read[k].at, floor<milliseconds>(written.at));
        EXPECT_EQ(read[k].offered, written.offered);
        EXPECT_EQ(read[k].sent, written.sent);
        ASSERT_TRUE(read[k].dutyCycle.has_value());
        // Read back from four-decimal text, so compared within 1e-4: 0.9612 survives exactly and
        // 0.95 comes back as 0.9500.
        EXPECT_NEAR(*read[k].dutyCycle, *written.dutyCycle, 1e-4);
        EXPECT_EQ(read[k].inTest, true);
    }
}

}  // namespace
}  // namespace ktp
