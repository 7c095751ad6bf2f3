// "Commit Changes": the selection goes into the in-memory record, is checked against the
// card, and the radio enters the test either live or through staging and a power cycle.
#include "app/messages.h"
#include "app/option_lists.h"
#include "app/test_app.h"
#include "app/test_dialog.h"
#include "config/network_settings.h"
#include "driver/adapter_status_query.h"
#include "driver/test_commands.h"
#include "driver/test_selection_rules.h"
#include "platform/clock.h"
#include "platform/platform.h"

namespace ktp {
namespace {

using Offset = GlobalConfigRecord::Offset;

constexpr int32_t kHighestBgChannel = 14;  // above: 5 GHz ("A") channels

bool IsBOnlyRate(int32_t rate) {
    return rate == 2 || rate == 4 || rate == 11 || rate == 22;
}

bool IsAbgCard(int32_t cardType) {
    return cardType == 1 || cardType == 3;
}

}  // namespace

void TestDialog::OnCommitChanges() {
    Platform& platform = app_.platform();

    WaitCursor();
    AdapterStatus status;
    QueryAdapterStatus(platform, &status);
    // A card that does not answer reports no type; keep the one last seen for the restore.
    if (status.CardState() != AdapterStatus::kNoCard) app_.SetCurrentCardType(status.CardType());

    if (Field(Offset::FCCtest) == kTestModeTx && app_.Generator().Stop() != 0) {
        ArrowCursor();
        ErrorBox(kStopTxFailedMessage);
    }

    WaitCursor();
    SleepTimes(10, 100);
    ArrowCursor();

    int ratePosition = CB_ERR;
    for (const OptionList* list : kOptionLists) {
        const int position = ReadSelection(*list);
        if (list == &kRateList) ratePosition = position;
    }

    QueryAdapterStatus(platform, &status);
    if (status.CardState() == AdapterStatus::kNoCard) {
        ArrowCursor();
        ErrorBox(kNoCardMessage);
        return;
    }
    if (ratePosition >= kFirstMcsRatePosition) {
        ErrorBox(kMcsRateMessage);
        return;
    }
    const int32_t mode = Field(Offset::FCCtest);
    const int32_t channel = Field(Offset::TestChan);
    if (channel > kHighestBgChannel && IsBOnlyRate(Field(Offset::TestRate))) {
        ArrowCursor();
        ErrorBox(kARateMessage);
        return;
    }
    if (!IsAbgCard(status.CardType()) && channel > kHighestBgChannel) {
        ArrowCursor();
        ErrorBox(kAChannelMessage);
        return;
    }
    if (app_.FreqTestRan() && (mode == kTestModeTx || mode == kTestModeRx)) {
        ErrorBox(kAfterFreqMessage);
        return;
    }
    if (mode == kTestModeFreq) app_.SetFreqTestRan();

    if (status.CardState() == AdapterStatus::kTestMode || mode == kTestModeOff) {
        RunLiveCommand(status.CardState());
    } else {
        RunStaging();
    }
}

int TestDialog::ReadSelection(const OptionList& list) {
    const LRESULT position = GetDlgItem(list.controlId)->SendMessageW(CB_GETCURSEL);
    // A list left without a selection (its stored value matched no entry) keeps the
    // field's value rather than reading outside the table.
    if (position < 0 || position >= list.count) return CB_ERR;
    app_.GlobalConfig().SetWord(list.fieldOffset, static_cast<uint32_t>(list.values[position]));
    return static_cast<int>(position);
}

void TestDialog::RunLiveCommand(uint32_t cardState) {
    if (cardState != AdapterStatus::kTestMode) {
        // Off selected while the driver runs normally: nothing to leave.
        ArrowCursor();
        return;
    }
    const int32_t mode = Field(Offset::FCCtest);
    if (mode == kTestModeOff) {
        SendTestCommandWithMode(kTestModeOff);
        RestoreNetworkSettings();
        InfoBox(kLeaveTestModeMessage);
        ArrowCursor();
        return;
    }
    SendTestCommandWithMode(mode);
    if (mode == kTestModeTx) StartTxGenerator();
    ArrowCursor();
}

void TestDialog::RunStaging() {
    Platform& platform = app_.platform();
    StageTestSettings(platform, Field(Offset::FCCtest), Field(Offset::TestRate),
                      Field(Offset::TestChan), Field(Offset::TestPwr), Field(Offset::txTestTime));
    SetTestNetworkSettings(platform.registry, true, app_.CurrentCardType());

    WaitCursor();
    SetWifiDisabled(platform.registry, 1);
    SleepTimes(4, 1000);
    SetWifiDisabled(platform.registry, 0);
    ArrowCursor();

    InfoBox(kPowerCycleMessage);
    InfoBox(kPowerCycleDoneMessage);

    WaitCursor();
    if (!WaitForTestMode()) {
        // The staged settings stay, so "Exit" still takes them back.
        ArrowCursor();
        ErrorBox(kNoTestModeMessage);
        return;
    }
    SleepTimes(4, 1000);
    ArrowCursor();

    if (Field(Offset::FCCtest) == kTestModeTx) StartTxGenerator();
}

bool TestDialog::WaitForTestMode() {
    AdapterStatus status;
    for (int polls = 0; polls < kMaxTestModePolls; ++polls) {
        app_.platform().clock.Sleep(500);
        QueryAdapterStatus(app_.platform(), &status);
        if (status.CardState() == AdapterStatus::kTestMode) return true;
    }
    return false;
}

}  // namespace ktp
