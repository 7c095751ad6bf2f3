// "Commit Changes" against a simulated card: the staging and live paths, every refusal and
// what survives it, the Freq lock, the generator's failures, the waits of each path.
#include <gtest/gtest.h>

#include "app/dialog/dialog.h"
#include "workflow_fixture.h"

namespace ktp::test {
namespace {

const std::u16string kNoCard = u"You must have the card inserted and an NRX driver loaded!";
const std::u16string kLeave = u"Power cycle then reset unit to fully get out of test mode";
const std::u16string kPowerCycle =
    u"Power Cycle Device to put into test mode and keep this program running";
const std::u16string kPowerCycleDone = u"Click Ok to continue once the power cycle is complete";

// What the user sees of a staging that reaches test mode.
const std::vector<UiEvent> kStagingEvents = {
    kWait, kWait, kArrow, kWait, kArrow, InfoBox(kPowerCycle), InfoBox(kPowerCycleDone),
    kWait, kArrow};

class CommitTest : public WorkflowFixture {};

// The typical transmit test: card type 1, "Tx", "36", "6 Mbps", "None", then "Exit".
TEST_F(CommitTest, TxIsStagedThenFloodsAfterThePowerCycleUntilExit) {
    InsertCard(1);
    struct AtPowerCycle {
        std::optional<uint32_t> mode, channel, rate, power, time, dhcp;
        std::optional<std::u16string> address, mask, gateway;
    } staged;
    windows_.OnMessageBox([&](const UiEvent& box) {
        if (box.text != kPowerCycleDone) return;
        staged = {Dword(registry(), kGlobalConfigKey, u"FCCtest"),
                  Dword(registry(), kGlobalConfigKey, u"TestChan"),
                  Dword(registry(), kGlobalConfigKey, u"TestRate"),
                  Dword(registry(), kGlobalConfigKey, u"TestPwr"),
                  Dword(registry(), kGlobalConfigKey, u"txTestTime"),
                  Dword(registry(), kTcpIpKey, u"EnableDHCP"),
                  Text(registry(), kTcpIpKey, u"IPAddress"),
                  Text(registry(), kTcpIpKey, u"Subnetmask"),
                  Text(registry(), kTcpIpKey, u"DefaultGateway")};
        PowerCycle();
    });
    std::vector<std::optional<uint32_t>> wifiDisabled;  // after each sleep of the commit
    clock_.AfterSleep(
        [&](uint32_t) { wifiDisabled.push_back(Dword(registry(), kWifiPolicyKey, u"Disabled")); });

    RunDialog({Commit(u"Tx", u"36", u"6 Mbps", u"None"),
               {UserAction::Call([&](Dialog&) {
                    clock_.AfterSleep(nullptr);
                    EXPECT_TRUE(app().Generator().active());
                    EXPECT_TRUE(WaitUntil([&] { return sockets_.sends > 10; }, kAppWait));
                }),
                UserAction::Click(IDOK)}});

    ASSERT_EQ(steps_.size(), 2u);
    EXPECT_EQ(steps_[0].events, kStagingEvents);
    EXPECT_TRUE(WaitsThenGeneratorStart(steps_[0].sleeps,
                                        Sleeps({{100, 10}, {1000, 4}, {500, 1}, {1000, 4}})));
    // Disabled while the static address settles, enabled again before the prompts.
    std::vector<std::optional<uint32_t>> duringSeconds;
    for (size_t i = 0; i < steps_[0].sleeps.size(); ++i) {
        if (steps_[0].sleeps[i] == 1000) duringSeconds.push_back(wifiDisabled[i]);
    }
    EXPECT_EQ(duringSeconds, (std::vector<std::optional<uint32_t>>{1, 1, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(staged.mode, 1u);
    EXPECT_EQ(staged.channel, 36u);
    EXPECT_EQ(staged.rate, 12u);
    EXPECT_EQ(staged.power, 0u);
    EXPECT_EQ(staged.time, 60000u);
    EXPECT_EQ(staged.dhcp, 0u);
    EXPECT_EQ(staged.address, u"10.0.0.255");
    EXPECT_EQ(staged.mask, u"255.255.0.0");
    EXPECT_EQ(staged.gateway, u"10.0.0.255");
    const auto starts = journal_.Events("driver-start");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_CONTAINS(starts[0], "\"card_state\": 4, " + Selection(1, 36, 12, 0, 60000));
    // The driver, told of the change, found the test stored.
    const auto changed = journal_.Events("config-changed");
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_CONTAINS(changed[0],
                    "\"stored_mode\": 1, \"stored_channel\": 36, \"stored_rate\": 12, ");

    // Exit: the flood stops (one poll to see it acknowledged), then 1.1 s, the off
    // command, DHCP back, the reminder.
    EXPECT_EQ(steps_[1].events, std::vector<UiEvent>{InfoBox(kLeave)});
    EXPECT_EQ(steps_[1].sleeps, Sleeps({{100, 12}}));
    EXPECT_FALSE(app().Generator().active());
    EXPECT_TRUE(WaitUntil([&] { return sockets_.open == 0; }, kAppWait));
    EXPECT_CONTAINS(LastTestCommand(), Selection(0, 36, 12, 0, 60000));
    EXPECT_EQ(Dword(registry(), kTcpIpKey, u"EnableDHCP"), 1u);
    EXPECT_EQ(Dword(registry(), kGlobalConfigKey, u"FCCtest"), 0u);
}

struct StagingCase {
    const char* name;
    int32_t cardType;
    std::u16string test, channel, rate;
    int mode, channelNumber, rateCode;
    std::u16string_view tcpIpKey;
    friend void PrintTo(const StagingCase& c, std::ostream* out) { *out << c.name; }
};

class StagingTest : public WorkflowFixture, public ::testing::WithParamInterface<StagingCase> {};

// Rx and Freq: staged, then polled for test mode until the third look finds it; no flood.
TEST_P(StagingTest, PollsEveryHalfSecondUntilTheDriverRunsTheTest) {
    const StagingCase& c = GetParam();
    InsertCard(c.cardType);
    int polls = 0;
    clock_.AfterSleep([&](uint32_t milliseconds) {
        if (milliseconds == 500 && ++polls == 3) PowerCycle();
    });

    RunDialog({Commit(c.test, c.channel, c.rate, u"None"), {UserAction::Cancel()}});

    EXPECT_EQ(steps_[0].events, kStagingEvents);
    EXPECT_EQ(steps_[0].sleeps, Sleeps({{100, 10}, {1000, 4}, {500, 3}, {1000, 4}}));
    EXPECT_EQ(Dword(registry(), c.tcpIpKey, u"EnableDHCP"), 0u);
    EXPECT_EQ(Text(registry(), c.tcpIpKey, u"IPAddress"), u"10.0.0.255");
    const auto starts = journal_.Events("driver-start");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_CONTAINS(starts[0], "\"card_state\": 4, " +
                                   Selection(c.mode, c.channelNumber, c.rateCode, 0, 60000));
    EXPECT_EQ(sockets_.open + sockets_.sends, 0) << "a flood for a test other than Tx";
    EXPECT_EQ(app().CurrentCardType(), c.cardType);
}

INSTANTIATE_TEST_SUITE_P(, StagingTest,
                         ::testing::Values(
                             // A channels are accepted on the a/b/g cards, types 1 and 3.
                             StagingCase{"RxOnAChannelOfTypeThree", 3, u"Rx", u"36", u"6 Mbps", 3,
                                         36, 12, kOtherTcpIpKey},
                             // Channel 14 is the last b/g channel: any rate, any card.
                             StagingCase{"FreqOnChannelFourteenOfTypeTwo", 2, u"Freq", u"14",
                                         u"11 Mbps", 2, 14, 22, kOtherTcpIpKey},
                             StagingCase{"RxOnTypeOne", 1, u"Rx", u"165", u"54 Mbps", 3, 165, 108,
                                         kTcpIpKey}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(CommitTest, StagingGivesUpAfterTwoMinutesWithoutTestModeAndExitUndoesIt) {
    InsertCard(1);  // nobody power-cycles it

    RunDialog({Commit(u"Tx", u"6", u"54 Mbps", u"None"), {UserAction::Click(IDOK)}});

    std::vector<UiEvent> expected(kStagingEvents.begin(), kStagingEvents.end() - 1);
    expected.insert(expected.end(), {kArrow, ErrorBox(u"Device did not enter test mode!!!!")});
    EXPECT_EQ(steps_[0].events, expected);
    EXPECT_EQ(steps_[0].sleeps,
              Sleeps({{100, 10}, {1000, 4}, {500, int(kTestModeWaitMs / kTestModePollMs)}}));
    EXPECT_EQ(sockets_.open + sockets_.sends, 0) << "the generator started without test mode";
    // Exit takes back what was staged; Tx was the selection, so first 1.1 s for the flood.
    EXPECT_EQ(steps_[1].sleeps, Sleeps({{100, 11}}));
    EXPECT_CONTAINS(LastTestCommand(), Selection(0, 6, 108, 0, 60000));
    EXPECT_EQ(Dword(registry(), kTcpIpKey, u"EnableDHCP"), 1u);
    EXPECT_EQ(Dword(registry(), kGlobalConfigKey, u"FCCtest"), 0u);
}

// A driver that keeps each status request waiting for the reply's whole time-out (3 s)
// must not stretch the two minutes: the wait is bounded by time, not by a count of polls
// (240 such polls would block the dialog for 14 minutes).
TEST_F(CommitTest, StagingGivesUpAfterTwoMinutesEvenWhenEveryPollTakesItsReplyTimeOut) {
    InsertCard(1);
    uint64_t pollsFrom = 0;
    uint64_t gaveUpAt = 0;
    windows_.OnMessageBox([&](const UiEvent& box) {
        if (box.text == u"Click Ok to continue once the power cycle is complete") {
            pollsFrom = clock_.NowMs();
            clock_.AfterSleep([this](uint32_t ms) {
                if (ms == kTestModePollMs) clock_.Sleep(3000);  // the poll's query
            });
        }
        if (box.text == u"Device did not enter test mode!!!!") {
            gaveUpAt = clock_.NowMs();
            clock_.AfterSleep(nullptr);
        }
    });

    RunDialog({Commit(u"Rx", u"6", u"54 Mbps", u"None"), {UserAction::Click(IDOK)}});

    ASSERT_GT(gaveUpAt, 0u) << "the wait never gave up";
    EXPECT_GE(gaveUpAt - pollsFrom, kTestModeWaitMs);
    EXPECT_LE(gaveUpAt - pollsFrom, kTestModeWaitMs + kTestModePollMs + 3000)
        << "at most one poll past the two minutes";
}

TEST_F(CommitTest, TxInTestModeGoesLiveAndTheNextCommitRestartsTheFlood) {
    InsertCardInTestMode(1, 3);

    RunDialog({Commit(u"Tx", u"6", u"54 Mbps", u"None"),
               {UserAction::Click(IDC_COMMIT), EndStep(), UserAction::Click(IDOK)}});

    ASSERT_EQ(steps_.size(), 3u);
    EXPECT_EQ(steps_[0].events, (std::vector<UiEvent>{kWait, kWait, kArrow, kArrow}));
    EXPECT_TRUE(WaitsThenGeneratorStart(steps_[0].sleeps, Sleeps({{100, 10}})));
    // Stop (one poll), 1 s, the live command again, a new worker.
    EXPECT_EQ(steps_[1].events, (std::vector<UiEvent>{kWait, kWait, kArrow, kArrow}));
    EXPECT_TRUE(WaitsThenGeneratorStart(steps_[1].sleeps, Sleeps({{100, 11}})));
    const auto commands = journal_.Events("test-command");
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_CONTAINS(commands[0], "\"card_state\": 4, " + Selection(1, 6, 108, 0, 60000));
    EXPECT_CONTAINS(commands[1], "\"card_state\": 4, " + Selection(1, 6, 108, 0, 60000));
    EXPECT_CONTAINS(commands[2], Selection(0, 6, 108, 0, 60000));
    EXPECT_TRUE(journal_.Events("config-changed").empty()) << "a live test was staged";
}

TEST_F(CommitTest, OffInTestModeLeavesTheTestAndRestoresDhcp) {
    InsertCardInTestMode(3, 1);
    SetDword(registry(), kOtherTcpIpKey, u"EnableDHCP", 0);

    RunDialog({Commit(u"Off", u"6", u"11 Mbps", u"None"), {UserAction::Cancel()}});

    EXPECT_EQ(steps_[0].events,
              (std::vector<UiEvent>{kWait, kWait, kArrow, InfoBox(kLeave), kArrow}));
    EXPECT_EQ(steps_[0].sleeps, Sleeps({{100, 10}}));
    EXPECT_CONTAINS(LastTestCommand(), Selection(0, 6, 22, 0, 60000));
    EXPECT_CONTAINS(CardStatus(), "\"card_state\": 1");
    EXPECT_EQ(Dword(registry(), kOtherTcpIpKey, u"EnableDHCP"), 1u);
    EXPECT_EQ(Dword(registry(), kGlobalConfigKey, u"FCCtest"), 0u);
}

TEST_F(CommitTest, OffInNormalOperationDoesNothingButTheChecks) {
    InsertCard(1);

    RunDialog({Commit(u"Off", u"36", u"6 Mbps", u"None"), {UserAction::Cancel()}});

    EXPECT_EQ(steps_[0].events, (std::vector<UiEvent>{kWait, kWait, kArrow, kArrow}));
    EXPECT_EQ(steps_[0].sleeps, Sleeps({{100, 10}}));
    EXPECT_EQ(LastTestCommand(), "(none)");
    EXPECT_TRUE(journal_.Events("config-changed").empty());
    EXPECT_EQ(Dword(registry(), kTcpIpKey, u"EnableDHCP"), 1u);
}

struct RefusalCase {
    const char* name;
    int32_t cardType;
    bool ejected;  // the card is taken out while the dialog is open
    std::u16string test, channel, rate, timeout;
    uint32_t mode, channelNumber, rateCode, time;  // what the record keeps
    std::vector<UiEvent> shown;                    // after the 1 s wait
    friend void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }
};

class RefusalTest : public WorkflowFixture, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, RefusesWithItsMessageAndKeepsTheSelectionInMemory) {
    const RefusalCase& c = GetParam();
    InsertCard(c.cardType);
    std::vector<UserAction> eject;
    if (c.ejected) eject.push_back(UserAction::Call([this](Dialog&) { EjectCard(); }));

    RunDialog({eject, Commit(c.test, c.channel, c.rate, c.timeout), {UserAction::Cancel()}});

    std::vector<UiEvent> expected = {kWait, kWait, kArrow};
    expected.insert(expected.end(), c.shown.begin(), c.shown.end());
    EXPECT_EQ(steps_[0].events, expected);
    EXPECT_EQ(steps_[0].sleeps, Sleeps({{100, 10}}));
    const GlobalConfigRecord& record = app().GlobalConfig();
    EXPECT_EQ(record.FCCtest(), c.mode);
    EXPECT_EQ(record.TestChan(), c.channelNumber);
    EXPECT_EQ(record.TestRate(), c.rateCode);
    EXPECT_EQ(record.txTestTime(), c.time);
    // A card that does not answer reports no type: the one seen at start-up stays.
    EXPECT_EQ(app().CurrentCardType(), c.cardType);
    EXPECT_EQ(LastTestCommand(), "(none)");
    EXPECT_TRUE(journal_.Events("config-changed").empty()) << "a refused test was staged";
    EXPECT_EQ(Dword(registry(), kGlobalConfigKey, u"FCCtest"), 0u);
    EXPECT_EQ(Dword(registry(), kTcpIpKey, u"EnableDHCP"), 1u);
}

const UiEvent kMcs = ErrorBox(u"Must use N to support MCS rates");
const UiEvent kARate = ErrorBox(u"Cannot use rates 1,2,5.5 or 11 in A mode");
const UiEvent kAChannel = ErrorBox(u"Cannot use A channels without an ABG card!");

INSTANTIATE_TEST_SUITE_P(
    , RefusalTest,
    ::testing::Values(
        RefusalCase{
            "McsOnAnAbgCard", 1, false, u"Tx", u"6", u"MCS 0(8)", u"None", 1, 6, 12, 60000, {kMcs}},
        RefusalCase{"McsWhateverTheTest",
                    3,
                    false,
                    u"Off",
                    u"1",
                    u"MCS 7(15)",
                    u"30 min",
                    0,
                    1,
                    108,
                    1800,
                    {kMcs}},
        RefusalCase{"NoCardBeforeMcs",
                    1,
                    true,
                    u"Tx",
                    u"6",
                    u"MCS 0(8)",
                    u"None",
                    1,
                    6,
                    12,
                    60000,
                    {kArrow, ErrorBox(kNoCard)}},
        RefusalCase{"NoCardEvenForOff",
                    1,
                    true,
                    u"Off",
                    u"1",
                    u"1 Mbps",
                    u"10 sec",
                    0,
                    1,
                    2,
                    10,
                    {kArrow, ErrorBox(kNoCard)}},
        RefusalCase{"BRateOnAChannel",
                    1,
                    false,
                    u"Tx",
                    u"36",
                    u"11 Mbps",
                    u"None",
                    1,
                    36,
                    22,
                    60000,
                    {kArrow, kARate}},
        RefusalCase{"BRateBeforeTheCardCheck",
                    2,
                    false,
                    u"Rx",
                    u"149",
                    u"1 Mbps",
                    u"2 min",
                    3,
                    149,
                    2,
                    120,
                    {kArrow, kARate}},
        RefusalCase{"AChannelOnABgCard",
                    2,
                    false,
                    u"Tx",
                    u"36",
                    u"6 Mbps",
                    u"None",
                    1,
                    36,
                    12,
                    60000,
                    {kArrow, kAChannel}},
        RefusalCase{"AChannelOnAnUnknownCard",
                    5,
                    false,
                    u"Freq",
                    u"165",
                    u"54 Mbps",
                    u"None",
                    2,
                    165,
                    108,
                    60000,
                    {kArrow, kAChannel}}),
    [](const auto& row) { return std::string(row.param.name); });

// The rate of an earlier 6 Mbps test shows as "6 Mbps", not as the MCS entry of the same
// value, so committing it again as it stands is not refused.
TEST_F(CommitTest, StoredOfdmRateIsCommittedUnchanged) {
    StageTest(registry(), 0, 1, 12, 0, 60000);
    InsertCard(1);

    RunDialog({{UserAction::Click(IDC_COMMIT), EndStep(), UserAction::Cancel()}});

    EXPECT_EQ(steps_[0].events, (std::vector<UiEvent>{kWait, kWait, kArrow, kArrow}));
    EXPECT_EQ(app().GlobalConfig().TestRate(), 12u);
}

// A stored time-out that no entry carries leaves the list without a selection; the commit
// then keeps the stored value instead of reading a table entry at position -1.
TEST_F(CommitTest, ListWithoutASelectionKeepsItsField) {
    InsertCardInTestMode(1, 3);  // channel 6 at 11 Mbps
    SetDword(registry(), kGlobalConfigKey, u"txTestTime", 45);

    RunDialog({{UserAction::Select(IDC_TEST, u"Off"), UserAction::Click(IDC_COMMIT), EndStep(),
                UserAction::Cancel()}});

    EXPECT_EQ(steps_[0].events,
              (std::vector<UiEvent>{kWait, kWait, kArrow, InfoBox(kLeave), kArrow}));
    EXPECT_EQ(app().GlobalConfig().txTestTime(), 45u);
    EXPECT_CONTAINS(LastTestCommand(), Selection(0, 6, 22, 0, 45));
}

TEST_F(CommitTest, FreqLocksOutTxAndRxForTheRestOfTheRun) {
    InsertCard(1);
    PowerCycleWhenAsked();
    const UiEvent afterFreq = ErrorBox(u"Cannot run this test after running FREQ tests!");

    RunDialog({Commit(u"Freq", u"1", u"1 Mbps", u"None"),  // staged, test mode
               Commit(u"Tx", u"1", u"1 Mbps", u"None"),    // refused
               Commit(u"Rx", u"1", u"1 Mbps", u"None"),    // refused
               Commit(u"Off", u"1", u"1 Mbps", u"None"),   // live: out of test mode
               Commit(u"Freq", u"1", u"1 Mbps", u"None"),  // staged again
               {UserAction::Cancel()}});

    ASSERT_EQ(steps_.size(), 6u);
    EXPECT_EQ(steps_[0].events, kStagingEvents);
    EXPECT_EQ(steps_[1].events, (std::vector<UiEvent>{kWait, kWait, kArrow, afterFreq}));
    EXPECT_EQ(steps_[2].events, (std::vector<UiEvent>{kWait, kWait, kArrow, afterFreq}));
    EXPECT_EQ(steps_[3].events,
              (std::vector<UiEvent>{kWait, kWait, kArrow, InfoBox(kLeave), kArrow}));
    EXPECT_EQ(steps_[4].events, kStagingEvents);
    EXPECT_TRUE(app().FreqTestRan());
    EXPECT_EQ(journal_.Events("driver-start").size(), 2u);
}

// At the first commit the generator is stopped when the FCCtest loaded as the dialog
// opened is Tx; the dialog is opened here without start-up, which would repair a stored
// test instead.
class FirstCommitTest : public WorkflowFixture, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(FirstCommitTest, StopsTheGeneratorOnlyForALoadedTx) {
    InsertCard(1);
    SetDword(registry(), kGlobalConfigKey, u"FCCtest", GetParam());
    ASSERT_EQ(app().Generator().Start(0xFF), 0);
    clock_.TakeSleeps();
    windows_.Play(Commit(u"Off", u"1", u"1 Mbps", u"None"));
    windows_.Play({UserAction::Cancel()});

    TestDialog dialog(app());
    EXPECT_EQ(dialog.DoModal(), IDCANCEL) << windows_.ScriptError();

    const bool stopped = GetParam() == 1;
    EXPECT_EQ(app().Generator().active(), !stopped);
    EXPECT_EQ(steps_[0].sleeps, Sleeps({{100, stopped ? 11 : 10}}));
}

INSTANTIATE_TEST_SUITE_P(, FirstCommitTest, ::testing::Values(0u, 1u, 3u));

// The generator's first answer decides: a worker that reported Running and then cannot
// start its sockets has started, as far as the commit knows. Its failure shows only in the
// state word; the next Stop finds nothing to stop.
TEST_F(CommitTest, GeneratorThatFailsAfterReportingRunningIsNotReported) {
    InsertCardInTestMode(1, 3);
    sockets_.startupResult = -1;
    sockets_.HoldStartup();

    RunDialog(
        {Commit(u"Tx", u"6", u"6 Mbps", u"None"),
         {UserAction::Call([this](Dialog&) {
              EXPECT_TRUE(app().Generator().active());
              sockets_.ReleaseStartup();
              EXPECT_TRUE(WaitUntil(
                  [this] { return app().Generator().state() == TxGenerator::Failed; }, kAppWait));
              sockets_.startupResult = 0;
          }),
          UserAction::Click(IDC_COMMIT), EndStep(), UserAction::Cancel()}});

    ASSERT_EQ(steps_.size(), 3u);
    EXPECT_EQ(steps_[0].events, (std::vector<UiEvent>{kWait, kWait, kArrow, kArrow}));
    EXPECT_CONTAINS(LastTestCommand(), Selection(1, 6, 12, 0, 60000));
    EXPECT_CONTAINS(CardStatus(), "\"card_state\": 4");
    // The next commit finds the failure and stops nothing: no poll for an acknowledgement
    // before its 1 s wait, then a new worker that runs.
    EXPECT_EQ(steps_[1].events, (std::vector<UiEvent>{kWait, kWait, kArrow, kArrow}));
    EXPECT_TRUE(WaitsThenGeneratorStart(steps_[1].sleeps, Sleeps({{100, 10}})));
    EXPECT_TRUE(WaitUntil([this] { return sockets_.sends > 0; }, kAppWait));
}

TEST_F(CommitTest, MissedStopIsReportedAndTheCommitGoesOn) {
    InsertCardInTestMode(1, 3);

    RunDialog({Commit(u"Tx", u"6", u"6 Mbps", u"None"),
               {UserAction::Call([this](Dialog&) {
                   // The worker hangs in a send and never sees the stop request.
                   sockets_.HoldSends();
                   clock_.SettleOn(nullptr);
               })},
               Commit(u"Off", u"6", u"6 Mbps", u"None"),
               {UserAction::Cancel()}});

    EXPECT_EQ(steps_[1].events,
              (std::vector<UiEvent>{kWait, kArrow, ErrorBox(u"Failed to stop Tx!!!!"), kWait,
                                    kArrow, InfoBox(kLeave), kArrow}));
    EXPECT_EQ(steps_[1].sleeps, Sleeps({{100, 50}, {100, 10}}));
    EXPECT_CONTAINS(LastTestCommand(), Selection(0, 6, 12, 0, 60000));
}

}  // namespace
}  // namespace ktp::test
