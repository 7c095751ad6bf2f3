// "Exit" and cancel: what leaving the dialog does, with and without a commit before.
#include <gtest/gtest.h>

#include "workflow_fixture.h"

namespace ktp::test {
namespace {

const UiEvent kLeave = InfoBox(u"Power cycle then reset unit to fully get out of test mode");

class ExitTest : public WorkflowFixture, public ::testing::WithParamInterface<bool> {};

// Without a commit: the values loaded as the dialog opened, the restore for the card that
// answered at start-up, and the same steps whether or not a card answers now.
TEST_P(ExitTest, WithoutCommitSendsTheLoadedSelectionOffAndRestoresTheStartUpCard) {
    const bool ejected = GetParam();
    StageTest(registry(), 0, 11, 22, 10, 120);
    SetDword(registry(), kTcpIpKey, u"EnableDHCP", 0);
    SetDword(registry(), kOtherTcpIpKey, u"EnableDHCP", 0);
    InsertCard(2);
    std::vector<UserAction> script;
    if (ejected) script.push_back(UserAction::Call([this](Dialog&) { EjectCard(); }));
    script.push_back(UserAction::Click(IDOK));

    RunDialog({script});

    EXPECT_EQ(steps_.back().events, std::vector<UiEvent>{kLeave});
    EXPECT_TRUE(steps_.back().sleeps.empty());
    if (ejected) {
        EXPECT_EQ(LastTestCommand(), "(none)");
    } else {
        EXPECT_CONTAINS(LastTestCommand(), Selection(0, 11, 22, 10, 120));
    }
    EXPECT_EQ(Dword(registry(), kOtherTcpIpKey, u"EnableDHCP"), 1u);
    EXPECT_EQ(Dword(registry(), kTcpIpKey, u"EnableDHCP"), 0u);
    EXPECT_EQ(Dword(registry(), kGlobalConfigKey, u"FCCtest"), 0u);
}

INSTANTIATE_TEST_SUITE_P(, ExitTest, ::testing::Values(false, true),
                         [](const auto& row) { return row.param ? "NoCard" : "Card"; });

// A refused Tx selection stays in memory: Exit waits out the flood it believes in and
// sends the refused channel and rate off, for the card type of that commit.
TEST_F(ExitTest, AfterARefusedTxCommitUsesTheRefusedSelection) {
    SetDword(registry(), kTcpIpKey, u"EnableDHCP", 0);
    SetDword(registry(), kOtherTcpIpKey, u"EnableDHCP", 0);
    InsertCard(2);

    RunDialog({Commit(u"Tx", u"36", u"11 Mbps", u"None"), {UserAction::Click(IDOK)}});

    EXPECT_EQ(steps_[0].events.back(), ErrorBox(u"Cannot use rates 1,2,5.5 or 11 in A mode"));
    EXPECT_EQ(steps_[1].events, std::vector<UiEvent>{kLeave});
    EXPECT_EQ(steps_[1].sleeps, Sleeps({{100, 11}}));
    EXPECT_CONTAINS(LastTestCommand(), Selection(0, 36, 22, 0, 60000));
    EXPECT_EQ(Dword(registry(), kOtherTcpIpKey, u"EnableDHCP"), 1u);
    EXPECT_EQ(Dword(registry(), kTcpIpKey, u"EnableDHCP"), 0u);
}

// A commit that finds no card learns no card type: Exit still restores the adapter that
// the staging before it moved to the test address.
TEST_F(ExitTest, AfterACommitWithoutACardRestoresTheCardLastSeen) {
    SetDword(registry(), kTcpIpKey, u"EnableDHCP", 0);
    InsertCard(2);
    PowerCycleWhenAsked();

    RunDialog({Commit(u"Rx", u"6", u"6 Mbps", u"None"),
               {UserAction::Call([this](Dialog&) { EjectCard(); })},
               Commit(u"Rx", u"6", u"6 Mbps", u"None"),
               {UserAction::Click(IDOK)}});

    EXPECT_EQ(steps_[1].events.back(),
              ErrorBox(u"You must have the card inserted and an NRX driver loaded!"));
    EXPECT_EQ(Dword(registry(), kOtherTcpIpKey, u"EnableDHCP"), 1u);
    EXPECT_EQ(Dword(registry(), kTcpIpKey, u"EnableDHCP"), 0u);
}

TEST_F(ExitTest, CancelSkipsEveryExitStep) {
    InsertCard(1);
    PowerCycleWhenAsked();

    RunDialog({Commit(u"Tx", u"36", u"6 Mbps", u"None"), {UserAction::Cancel()}});

    EXPECT_TRUE(steps_[1].events.empty());
    EXPECT_TRUE(steps_[1].sleeps.empty());
    EXPECT_TRUE(app().Generator().active()) << "the flood was stopped";
    EXPECT_EQ(LastTestCommand(), "(none)");
    EXPECT_CONTAINS(CardStatus(), "\"card_state\": 4");
    EXPECT_EQ(Dword(registry(), kTcpIpKey, u"EnableDHCP"), 0u);
    EXPECT_EQ(Dword(registry(), kGlobalConfigKey, u"FCCtest"), 1u);
}

TEST_F(ExitTest, MissedStopIsReportedAndExitGoesOn) {
    InsertCardInTestMode(1, 3);

    RunDialog({Commit(u"Tx", u"6", u"6 Mbps", u"None"),
               {UserAction::Call([this](Dialog&) {
                    sockets_.HoldSends();
                    clock_.SettleOn(nullptr);
                }),
                UserAction::Click(IDOK)}});

    EXPECT_EQ(steps_[1].events, (std::vector<UiEvent>{ErrorBox(u"Failed to stop Tx!!!!"), kLeave}));
    EXPECT_EQ(steps_[1].sleeps, Sleeps({{100, 50}, {100, 11}}));
    EXPECT_CONTAINS(LastTestCommand(), Selection(0, 6, 12, 0, 60000));
    EXPECT_EQ(Dword(registry(), kTcpIpKey, u"EnableDHCP"), 1u);
}

}  // namespace
}  // namespace ktp::test
