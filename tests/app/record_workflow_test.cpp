// The test record the utility keeps on the handheld: one line per test, however it ended,
// with the card it ran on and, for Tx, the datagrams the generator offered; and the test a
// killed run left open, filed at the next start.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "front_end/card_link.h"
#include "record/record.h"
#include "workflow_fixture.h"

namespace ktp::test {
namespace {

// The value of a top-level text or number field, as written ("" when absent).
std::string Field(const std::string& line, const std::string& name) {
    std::smatch match;
    const std::regex field("\"" + name + "\": (\"[^\"]*\"|-?[0-9]+(?:\\.[0-9]+)?|null|true|false)");
    return std::regex_search(line, match, field) ? match[1].str() : "";
}

class TestRecordTest : public WorkflowFixture {};

TEST_F(TestRecordTest, StagedTxIsFiledAtExitWithTheCardAndTheDatagramsOffered) {
    InsertCard(1);
    PowerCycleWhenAsked();
    std::optional<TestRecorder::Progress> running;
    bool openDuringTest = false;

    RunDialog({Commit(u"Tx", u"36", u"6 Mbps", u"None"),
               {UserAction::Call([&](Dialog&) {
                    EXPECT_TRUE(WaitUntil([&] { return sockets_.sends > 10; }, kAppWait));
                    openDuringTest = std::filesystem::exists(root() / "test-record.jsonl.open");
                    clock_.Sleep(1500);
                    running = app().Recorder().Running();
                }),
                UserAction::Click(IDOK)}});

    // While it ran: what a status line shows.
    ASSERT_TRUE(running);
    EXPECT_EQ(running->mode, "Tx");
    EXPECT_EQ(running->channel, 36);
    EXPECT_EQ(running->rate, "6 Mbps");
    // Timed from test mode: the commit's sleeps after its last poll for it (the 4 s that
    // follow it, then the generator's start), and the wait above.
    ASSERT_FALSE(steps_.empty());
    const std::vector<uint32_t>& sleeps = steps_[0].sleeps;
    size_t lastPoll = 0;
    for (size_t k = 0; k + 1 < sleeps.size(); ++k) {
        if (sleeps[k] == 500 && sleeps[k + 1] == 1000) lastPoll = k;
    }
    uint64_t sinceTestMode = 1500;
    for (size_t k = lastPoll + 1; k < sleeps.size(); ++k) sinceTestMode += sleeps[k];
    EXPECT_EQ(running->inTestModeMs, sinceTestMode);
    EXPECT_GE(sinceTestMode, 4000u + 2500u + 1500u);
    ASSERT_TRUE(running->datagramsOffered);
    EXPECT_GE(*running->datagramsOffered, 10u);
    EXPECT_TRUE(openDuringTest) << "a kill during the test would leave nothing";

    const std::vector<std::string> lines = RecordLines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string& line = lines[0];
    EXPECT_CONTAINS(line,
                    "\"card\": {\"type\": 1, \"driver_version\": \"0x02010400\", "
                    "\"adapter\": null, \"reg_domain\": \"FCC\", \"kind\": \"unknown\"}");
    EXPECT_CONTAINS(line,
                    "\"mode\": \"Tx\", \"channel\": 36, \"rate\": \"6 Mbps\", "
                    "\"rate_code\": 12, \"power\": 0, \"timeout\": \"None\", "
                    "\"time\": 60000, \"frequency_mhz\": 5180, \"ktp_version\": \"3.02.09\", "
                    "\"ktp_build\": \"");
    // As JSON text: a Windows path's separators come escaped.
    std::string rootText;
    for (const char c : root().string()) {
        if (c == '\\' || c == '"') rootText += '\\';
        rootText += c;
    }
    EXPECT_EQ(Field(line, "device_root"), "\"" + rootText + "\"");
    EXPECT_EQ(Field(line, "end"), "\"exit\"");
    EXPECT_EQ(Field(line, "message"), "");
    EXPECT_EQ(Field(line, "datagrams"), std::to_string(sockets_.sends.load()));
    EXPECT_EQ(Field(line, "send_errors"), "0");
    const auto committed = ParseUtc(Field(line, "committed").substr(1, 24));
    const auto entered = ParseUtc(Field(line, "test_mode_entered").substr(1, 24));
    const auto left = ParseUtc(Field(line, "test_mode_left").substr(1, 24));
    const auto ended = ParseUtc(Field(line, "ended").substr(1, 24));
    ASSERT_TRUE(committed && entered && left && ended) << line;
    EXPECT_LE(*committed, *entered);
    EXPECT_LE(*entered, *left);
    EXPECT_LE(*left, *ended);
    EXPECT_EQ(Field(line, "timeout_fired"), "false");
    // Time in test mode on the workflow's clock: from the poll's first sight of it to Exit,
    // not from the commit (which holds the human's power cycle).
    const std::string inTestMode = Field(line, "in_test_mode_s");
    ASSERT_NE(inTestMode, "") << line;
    EXPECT_GE(std::stod(inTestMode), static_cast<double>(sinceTestMode) / 1000.0 - 0.05);
    EXPECT_FALSE(std::filesystem::exists(root() / "test-record.jsonl.open"));
}

// One dialog, every way a test can end but Exit and the next commit: refused with its
// message, left by "Off", failed with its message, and the cancel.
TEST_F(TestRecordTest, EachCommittedTestIsFiledWithHowItEnded) {
    InsertCardInTestMode(1, 3);

    RunDialog({Commit(u"Rx", u"36", u"11 Mbps", u"None"),   // refused: B rate in A mode
               Commit(u"Rx", u"6", u"11 Mbps", u"10 sec"),  // live: the card is in test mode
               Commit(u"Off", u"6", u"11 Mbps", u"None"),
               // The card left test mode: staged, and no one power-cycles.
               Commit(u"Tx", u"6", u"6 Mbps", u"None"),
               {UserAction::Call([this](Dialog&) { PowerCycleWhenAsked(); })},
               Commit(u"Tx", u"6", u"6 Mbps", u"None"),
               {UserAction::Call([this](Dialog&) {
                    EXPECT_TRUE(WaitUntil([&] { return sockets_.sends > 10; }, kAppWait));
                }),
                UserAction::Cancel()}});

    const std::vector<std::string> lines = RecordLines();
    ASSERT_EQ(lines.size(), 4u) << "the Off commit is no test of its own";
    const struct {
        const char* mode;
        const char* end;
        const char* message;
    } expected[] = {
        {"Rx", "refused", "Cannot use rates 1,2,5.5 or 11 in A mode"},
        {"Rx", "off", ""},
        {"Tx", "failed", "Device did not enter test mode!!!!"},
        {"Tx", "left-running", ""},
    };
    for (size_t k = 0; k < lines.size(); ++k) {
        SCOPED_TRACE(lines[k]);
        EXPECT_EQ(Field(lines[k], "mode"), "\"" + std::string(expected[k].mode) + "\"");
        EXPECT_EQ(Field(lines[k], "end"), "\"" + std::string(expected[k].end) + "\"");
        EXPECT_EQ(Field(lines[k], "message"),
                  *expected[k].message ? "\"" + std::string(expected[k].message) + "\"" : "");
    }
    EXPECT_EQ(Field(lines[1], "timeout"), "\"10 sec\"");
    EXPECT_EQ(Field(lines[1], "time"), "10");
    EXPECT_EQ(Field(lines[1], "datagrams"), "") << "only a Tx test counts datagrams";
    EXPECT_EQ(Field(lines[2], "datagrams"), "0") << "the staged Tx never reached test mode";
    // Cancelled with the flood still going: the count when the dialog closed; the radio
    // never left its test.
    EXPECT_GE(std::stol(Field(lines[3], "datagrams")), 10);
    EXPECT_EQ(Field(lines[3], "test_mode_left"), "null");
    EXPECT_NE(Field(lines[3], "test_mode_entered"), "null");
    EXPECT_EQ(Field(lines[2], "test_mode_entered"), "null") << "it never got there";
}

// Freq runs; a commit of Tx is refused. The radio stays in Freq, so its record stays open
// and the panel keeps showing it; Exit files it with its whole time in test mode.
TEST_F(TestRecordTest, RefusedCommitLeavesTheRunningTestOpenAndExitFilesItWhole) {
    InsertCardInTestMode(1, 3);
    std::optional<TestRecorder::Progress> afterRefusal;
    std::vector<std::string> panel;

    RunDialog({Commit(u"Freq", u"6", u"11 Mbps", u"None"),
               {UserAction::Call([this](Dialog&) { clock_.Sleep(30000); })},
               Commit(u"Tx", u"6", u"6 Mbps", u"None"),
               {UserAction::Call([&](Dialog&) {
                    afterRefusal = app().Recorder().Running();
                    panel = app().PanelLines();
                    clock_.Sleep(15000);
                }),
                UserAction::Click(IDOK)}});

    ASSERT_TRUE(afterRefusal) << "the refusal ended the running test's record";
    EXPECT_EQ(afterRefusal->mode, "Freq");
    EXPECT_EQ(panel[0], "CARRIER 2437 MHz");
    ASSERT_GE(panel.size(), 3u);
    EXPECT_EQ(panel[1], "After a Freq test, Tx and Rx stay locked: start KTP again to run Tx or Rx")
        << "the box says what; the panel says what to do";
    EXPECT_EQ(panel[2], "Freq  6 (2437 MHz)  11 Mbps  in test mode 0:00:31 (seen by KTP)");
    const std::vector<std::string> lines = RecordLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Field(lines[0], "mode"), "\"Tx\"");
    EXPECT_EQ(Field(lines[0], "end"), "\"refused\"");
    EXPECT_EQ(Field(lines[0], "message"), "\"Cannot run this test after running FREQ tests!\"");
    EXPECT_EQ(Field(lines[1], "mode"), "\"Freq\"");
    EXPECT_EQ(Field(lines[1], "end"), "\"exit\"");
    // 30 s, the refused commit's 1 s, 15 s, and Exit's 1.1 s (the refused Tx is in memory).
    EXPECT_EQ(Field(lines[1], "in_test_mode_s"), "47.100");
    EXPECT_NE(Field(lines[1], "test_mode_left"), "null");
}

// Without a card service's word, the monitor's status query is all KTP has: a card that
// answers it out of test mode (here it was power-cycled with nothing staged) ends the test
// there, stops the flood, says so on the panel and files the end, timed by KTP's sightings;
// a card that does not answer (ejected, stalled, busy) ends nothing at once. Meanwhile each
// round wrote a second of the test to the journal.
TEST_F(TestRecordTest, WithoutTheCardsWordOnlyAStatusOutOfTestModeEndsTheTest) {
    InsertCardInTestMode(1, 3);
    std::vector<std::string> whileRunning, afterEnd;
    bool generatorActive = true;
    long sendsAtEnd = 0;

    RunDialog({Commit(u"Tx", u"6", u"6 Mbps", u"None"),
               {UserAction::Call([&](Dialog&) {
                    EXPECT_TRUE(WaitUntil([&] { return sockets_.sends > 10; }, kAppWait));
                    for (int second = 0; second < 2; ++second) {
                        clock_.Sleep(1000);
                        app().Monitor().Tick();
                    }
                    whileRunning = app().PanelLines();
                    PowerCycle();
                    app().Monitor().Tick();
                    generatorActive = app().Generator().active();
                    sendsAtEnd = sockets_.sends;
                    afterEnd = app().PanelLines();
                    app().Monitor().Tick();  // nothing runs: nothing more happens
                }),
                UserAction::Click(IDOK)}});

    EXPECT_FALSE(generatorActive) << "the flood went on after the radio left its test";
    EXPECT_EQ(sockets_.sends, sendsAtEnd);
    ASSERT_EQ(whileRunning.size(), 3u);
    EXPECT_EQ(whileRunning[0], "TRANSMITTING 2437 MHz 6 Mbps");
    EXPECT_EQ(whileRunning[1].rfind("Tx  6 (2437 MHz)  6 Mbps  in test mode 0:00:0", 0), 0u)
        << whileRunning[1];
    EXPECT_CONTAINS(whileRunning[1], "(seen by KTP)");
    EXPECT_CONTAINS(whileRunning[2], "/s, ");
    ASSERT_EQ(afterEnd.size(), 2u);
    EXPECT_EQ(afterEnd[1].rfind("Tx ended by the card (it left test mode) at ", 0), 0u)
        << afterEnd[1];

    const std::vector<std::string> lines = RecordLines();
    ASSERT_EQ(lines.size(), 1u) << "Exit filed the ended test again";
    EXPECT_EQ(Field(lines[0], "end"), "\"card-ended\"");
    EXPECT_EQ(Field(lines[0], "timing"), "\"seen\"");
    EXPECT_EQ(Field(lines[0], "timeout_fired"), "false");
    EXPECT_NE(Field(lines[0], "test_mode_left"), "null");
    EXPECT_EQ(Field(lines[0], "datagrams"), std::to_string(sendsAtEnd));

    const std::vector<std::string> samples = FileLines(TestJournalPath(root()));
    ASSERT_EQ(samples.size(), 2u);
    for (const std::string& sample : samples) {
        SCOPED_TRACE(sample);
        EXPECT_EQ(sample.rfind("{\"event\": \"sample\", \"at\": \"", 0), 0u);
        EXPECT_EQ(Field(sample, "committed"), Field(lines[0], "committed"));
        EXPECT_CONTAINS(sample,
                        "\"mode\": \"Tx\", \"channel\": 6, \"in_test\": true, "
                        "\"offered\": ");
    }
    EXPECT_LE(std::stol(Field(samples[0], "offered_total")),
              std::stol(Field(samples[1], "offered_total")));
}

// A card that does not answer at all (ejected here; stalled or busy with other programs
// alike) is not taken to have left its test: the panel says it is silent.
TEST_F(TestRecordTest, ACardThatDoesNotAnswerEndsNothingAtOnce) {
    InsertCardInTestMode(1, 3);
    bool openAfterSilence = false;
    std::vector<std::string> afterEnd;
    RunDialog({Commit(u"Rx", u"6", u"6 Mbps", u"None"),
               {UserAction::Call([&](Dialog&) {
                    EjectCard();
                    for (int second = 0; second < 3; ++second) app().Monitor().Tick();
                    openAfterSilence = app().Recorder().open();
                    afterEnd = app().PanelLines();
                }),
                UserAction::Click(IDOK)}});
    EXPECT_TRUE(openAfterSilence) << "an unanswered status ended the test";
    ASSERT_GE(afterEnd.size(), 2u);
    EXPECT_EQ(afterEnd[1].rfind("The card does not answer (since ", 0), 0u) << afterEnd[1];
}

// With the card service's word (the link, as the front-ends make it): the test's times are
// the card's own instants, the card's end stops the flood at once and files the end with its
// cause, and the datagrams offered after the card's end are kept apart.
TEST_F(TestRecordTest, TheCardsOwnEndIsFiledAtItsInstantWithItsCause) {
    InsertCardInTestMode(1, 3);
    CardLink link(root(), app().CardNews());
    ASSERT_TRUE(link.Start());
    app().CardServiceLinked("ktp-card power-cycle");
    long sendsAtEnd = -1;
    long sendsLater = -2;
    std::optional<TestRecorder::Progress> running;

    RunDialog({Commit(u"Tx", u"6", u"6 Mbps", u"None"),
               {UserAction::Call([&](Dialog&) {
                    EXPECT_TRUE(WaitUntil([&] { return sockets_.sends > 10; }, kAppWait));
                    EXPECT_TRUE(WaitUntil(
                        [&] {
                            running = app().Recorder().Running();
                            return running && running->cardTiming;
                        },
                        kAppWait));
                    PowerCycle();  // nothing is staged: the card comes back out of test mode
                    EXPECT_TRUE(WaitUntil([&] { return !app().Recorder().open(); }, kAppWait));
                    sendsAtEnd = sockets_.sends;
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    sendsLater = sockets_.sends;
                }),
                UserAction::Click(IDOK)}});
    link.Stop();

    ASSERT_TRUE(running);
    EXPECT_TRUE(running->cardTiming);
    EXPECT_EQ(sendsLater, sendsAtEnd) << "the flood went on after the card's end";
    const std::vector<std::string> lines = RecordLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Field(lines[0], "end"), "\"card-ended\"");
    EXPECT_EQ(Field(lines[0], "end_cause"), "\"a power cycle of the handheld\"");
    EXPECT_EQ(Field(lines[0], "timing"), "\"card\"");
    // The instants are the card journal's: the test command that began this test, and the
    // power cycle's end of it.
    std::string began, ended;
    for (const std::string& entry : journal_.Lines()) {
        if (entry.find("\"event\": \"test-command\"") != std::string::npos &&
            entry.find("\"mode\": 1,") != std::string::npos) {
            began = Field(entry, "at");
        }
        if (entry.find("\"event\": \"test-end\"") != std::string::npos &&
            entry.find("\"cause\": \"power-cycle\"") != std::string::npos) {
            ended = Field(entry, "at");
        }
    }
    EXPECT_EQ(Field(lines[0], "test_mode_entered"), began);
    EXPECT_EQ(Field(lines[0], "test_mode_left"), ended);
    const long inTest = std::stol(Field(lines[0], "datagrams"));
    const long after = std::stol(Field(lines[0], "datagrams_after_test"));
    EXPECT_GT(inTest, 10);
    // A send already under way as the flood was silenced may land after the filing.
    EXPECT_LE(sockets_.sends - (inTest + after), 1);
    EXPECT_GE(sockets_.sends, inTest + after);
}

// A commit of another test while the card runs one: the card ends the old test and begins
// the new in one command. The old test's end is not the new one's: the new flood runs on.
TEST_F(TestRecordTest, TheCardsEndOfTheTestBeforeLeavesTheNextTestsFloodAlone) {
    InsertCardInTestMode(1, 3);
    CardLink link(root(), app().CardNews());
    ASSERT_TRUE(link.Start());
    app().CardServiceLinked("ktp-card power-cycle");
    long before = 0;
    long later = 0;

    RunDialog({Commit(u"Tx", u"6", u"6 Mbps", u"None"),
               {UserAction::Call([&](Dialog&) {
                   EXPECT_TRUE(WaitUntil([&] { return sockets_.sends > 10; }, kAppWait));
                   // As a person's next commit would, after the card told of this test.
                   EXPECT_TRUE(WaitUntil(
                       [&] {
                           const auto running = app().Recorder().Running();
                           return running && running->cardTiming;
                       },
                       kAppWait));
               })},
               Commit(u"Tx", u"36", u"54 Mbps", u"None"),
               {UserAction::Call([&](Dialog&) {
                    // Long enough for the card's events of the command to arrive.
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    before = sockets_.sends;
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    later = sockets_.sends;
                }),
                UserAction::Click(IDOK)}});
    link.Stop();

    EXPECT_GT(later, before) << "the old test's end silenced the new test's flood";
    for (const Step& step : steps_) {
        for (const UiEvent& event : step.events) {
            EXPECT_NE(event, ErrorBox(u"Failed to start Tx!!!!"));
        }
    }
    const std::vector<std::string> lines = RecordLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Field(lines[0], "end"), "\"next-commit\"");
    EXPECT_EQ(Field(lines[1], "end"), "\"exit\"");
    EXPECT_EQ(Field(lines[1], "timing"), "\"card\"");
}

// The same on the monitor's own thread, as the front-ends run it: its rounds once a second
// beside the dialog's thread see the card leave, stop the flood and file the end.
TEST_F(TestRecordTest, MonitorOnItsOwnThreadEndsTheTestTheCardLeft) {
    InsertCardInTestMode(1, 3);
    bool ended = false;
    long sendsAtEnd = 0;

    RunDialog({Commit(u"Tx", u"6", u"6 Mbps", u"None"),
               {UserAction::Call([&](Dialog&) {
                    app().Monitor().StartEverySecond();
                    EXPECT_TRUE(WaitUntil([&] { return sockets_.sends > 10; }, kAppWait));
                    PowerCycle();
                    ended = WaitUntil([&] { return !app().Recorder().open(); }, kAppWait);
                    app().Monitor().Stop();
                    sendsAtEnd = sockets_.sends;
                }),
                UserAction::Click(IDOK)}});

    ASSERT_TRUE(ended) << "the monitor did not end the test the card left";
    EXPECT_EQ(sockets_.sends, sendsAtEnd) << "the flood went on";
    const std::vector<std::string> lines = RecordLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Field(lines[0], "end"), "\"card-ended\"");
    EXPECT_EQ(Field(lines[0], "datagrams"), std::to_string(sendsAtEnd));
}

TEST_F(TestRecordTest, LiveTxReplacedByTheNextCommitCountsOnlyItsOwnDatagrams) {
    InsertCardInTestMode(1, 3);
    const auto floods = [this](long more) {
        return UserAction::Call([this, more](Dialog&) {
            const long before = sockets_.sends.load();
            EXPECT_TRUE(WaitUntil([&] { return sockets_.sends > before + more; }, kAppWait));
        });
    };

    RunDialog({Commit(u"Tx", u"6", u"6 Mbps", u"None"),
               {floods(10)},
               Commit(u"Tx", u"11", u"6 Mbps", u"None"),
               {floods(10), UserAction::Click(IDOK)}});

    const std::vector<std::string> lines = RecordLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Field(lines[0], "end"), "\"next-commit\"");
    EXPECT_EQ(Field(lines[1], "end"), "\"exit\"");
    EXPECT_EQ(Field(lines[1], "channel"), "11");
    // The next commit stopped the first flood before it began its own: every datagram
    // belongs to exactly one of them.
    const long first = std::stol(Field(lines[0], "datagrams"));
    const long second = std::stol(Field(lines[1], "datagrams"));
    EXPECT_GT(first, 10);
    EXPECT_GT(second, 10);
    EXPECT_EQ(first + second, sockets_.sends.load());
}

TEST_F(TestRecordTest, ExitWhoseStopIsMissedFilesTheTestAsFailed) {
    InsertCardInTestMode(1, 3);

    RunDialog({Commit(u"Tx", u"6", u"6 Mbps", u"None"),
               {UserAction::Call([this](Dialog&) {
                    // The worker hangs in a send and never sees the stop request.
                    sockets_.HoldSends();
                    clock_.SettleOn(nullptr);
                }),
                UserAction::Click(IDOK)}});

    const std::vector<std::string> lines = RecordLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_CONTAINS(lines[0],
                    "\"end\": \"failed\", \"message\": \"Failed to stop Tx!!!!\", "
                    "\"end_cause\": \"the radio or the flood failed\", \"test_mode_entered\": \"");
    EXPECT_NE(Field(lines[0], "datagrams"), "");
}

// A flood that never began (its address never came) when the card ends the test: the
// card's end cannot stop the worker, and Exit's stop still reports it, while the record
// keeps the card's end.
TEST_F(TestRecordTest, CardEndOfAFloodThatNeverBeganLeavesExitItsFailedStop) {
    InsertCardInTestMode(1, 3);
    sockets_.bindsFail = true;
    bool generatorActive = true;

    RunDialog({Commit(u"Tx", u"6", u"6 Mbps", u"None"),
               {UserAction::Call([&](Dialog&) {
                    clock_.SettleOn(nullptr);  // the worker retries its bind throughout
                    PowerCycle();              // nothing staged: the card answers out of test mode
                    app().Monitor().Tick();
                    generatorActive = app().Generator().active();
                    TakeStep();
                }),
                UserAction::Click(IDOK)}});

    EXPECT_FALSE(generatorActive);
    EXPECT_EQ(sockets_.sends, 0);
    EXPECT_EQ(steps_.back().events,
              (std::vector<UiEvent>{ErrorBox(u"Failed to stop Tx!!!!"),
                                    InfoBox(u"Power cycle then reset unit to fully get out of "
                                            u"test mode")}));
    const std::vector<std::string> lines = RecordLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Field(lines[0], "end"), "\"card-ended\"");
    EXPECT_EQ(Field(lines[0], "datagrams"), "0");
}

TEST_F(TestRecordTest, TestLeftOpenByAKilledRunIsFiledAtTheNextStart) {
    TestRecordFile killed(TestRecordPath(root()));
    TestRecord record;
    record.mode = "Tx";
    record.channel = 36;
    ASSERT_TRUE(killed.Open(CommitFields(record)));
    // Start-up files it even when it goes no further than the missing card.
    RunApp({});

    const std::vector<std::string> lines = RecordLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_CONTAINS(lines[0], "\"channel\": 36");
    EXPECT_CONTAINS(lines[0], "\"ended\": null, \"end\": \"killed\"}");
    EXPECT_FALSE(std::filesystem::exists(killed.openPath()));
}

}  // namespace
}  // namespace ktp::test
