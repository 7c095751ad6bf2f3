// "Commit Changes": the selection goes into the in-memory record, is checked against the
// card, and the radio enters the test either live or through staging and a power cycle.
#include <array>
#include <chrono>
#include <string>

#include "app/app.h"
#include "app/channel_frequency.h"
#include "app/dialog/dialog.h"
#include "app/dialog/option_lists.h"
#include "app/dialog/reg_domain_label.h"
#include "app/messages.h"
#include "base/ktp_version.h"
#include "base/program_version.h"
#include "base/text.h"
#include "card/card_layout.h"
#include "config/config_work.h"
#include "config/network_settings.h"
#include "driver/adapter_address.h"
#include "driver/adapter_status_query.h"
#include "driver/test_commands.h"
#include "driver/test_selection_rules.h"
#include "platform/clock/clock.h"
#include "platform/platform.h"

namespace ktp {
namespace {

using Offset = GlobalConfigRecord::Offset;

constexpr int32_t kHighestBgChannel = 14;  // above: 5 GHz ("A") channels

bool IsBOnlyRate(int32_t rate) {
    return rate == 2 || rate == 4 || rate == 11 || rate == 22;
}

// The position ReadSelection gave each list, in kOptionLists order.
using SelectedPositions = std::array<int, kOptionLists.size()>;

int PositionIn(const SelectedPositions& positions, const OptionList& list) {
    for (size_t k = 0; k < kOptionLists.size(); ++k) {
        if (kOptionLists[k] == &list) return positions[k];
    }
    return CB_ERR;
}

// The entry the user chose, as the list shows it; a list left without a selection kept
// the field's value, shown by the first entry that has it.
std::string EntryText(const OptionList& list, const SelectedPositions& positions, int32_t value) {
    const int position = PositionIn(positions, list);
    if (position >= 0 && position < list.count) return ToUtf8(list.Text(position));
    for (int k = 0; k < list.count; ++k) {
        if (list.values[k] == value) return ToUtf8(list.Text(k));
    }
    return std::to_string(value);
}

// The committed selection on this card, for the test record.
TestRecord CommittedTest(Platform& platform, const GlobalConfigRecord& config,
                         const AdapterStatus& status, const SelectedPositions& positions,
                         WallTime committed, const std::filesystem::path& deviceRoot) {
    const auto field = [&](uint32_t offset) { return static_cast<int32_t>(config.Word(offset)); };
    TestRecord record;
    record.committed = committed;
    record.cardType = status.CardType();
    record.driverVersion = status.DriverVersion();
    if (const auto adapter = FindCardAdapter(platform)) record.adapter = adapter->adapterName;
    // The label's own words for the domain: "Reg Domain FCC" files as "FCC".
    constexpr std::u16string_view kLabelPrefix = u"Reg Domain ";
    std::u16string_view domain = RegDomainLabel(config.RegDomain());
    if (domain.starts_with(kLabelPrefix)) domain.remove_prefix(kLabelPrefix.size());
    record.regDomain = ToUtf8(domain);
    record.mode = EntryText(kTestList, positions, field(Offset::FCCtest));
    record.channel = field(Offset::TestChan);
    record.rate = EntryText(kRateList, positions, field(Offset::TestRate));
    record.rateCode = field(Offset::TestRate);
    record.power = field(Offset::TestPwr);
    record.timeout = EntryText(kTxTimeoutList, positions, field(Offset::txTestTime));
    record.time = field(Offset::txTestTime);
    record.frequencyMhz = ChannelFrequencyMhz(record.channel);
    record.ktpVersion = KTP_VERSION;
    record.ktpBuild = std::string(BuildId());
    record.deviceRoot = deviceRoot.string();
    return record;
}

}  // namespace

void TestDialog::OnCommitChanges() {
    Platform& platform = app_.platform();
    TestRecorder& recorder = app_.Recorder();
    const WallTime committed = std::chrono::system_clock::now();
    app_.Panel().ClearNotice();

    WaitCursor();
    AdapterStatus status;
    QueryAdapterStatus(platform, &status);
    // A card that does not answer reports no type; keep the one last seen for the restore.
    if (status.CardState() != AdapterStatus::kNoCard) app_.SetCurrentCardType(status.CardType());
    const AdapterStatus card = status;  // the card the test is committed on

    if (Field(Offset::FCCtest) == kTestModeTx && StopTxGenerator() != 0) {
        ArrowCursor();
        EndTestWithError(test_end::kFailed, kStopTxFailedMessage);
    }

    // One second on every commit, whether a generator was stopped or not, as on the handheld:
    // what the generator left in the radio's transmit queue goes out before the driver is
    // asked anything else.
    WaitCursor();
    PanelWait(PanelWait::kCommit, 1000);
    SleepTimes(10, 100);
    app_.Panel().DoneWaiting();
    ArrowCursor();

    SelectedPositions positions{};
    for (size_t k = 0; k < kOptionLists.size(); ++k) positions[k] = ReadSelection(*kOptionLists[k]);
    const int ratePosition = PositionIn(positions, kRateList);
    const int32_t mode = Field(Offset::FCCtest);
    const TestRecord test =
        CommittedTest(platform, app_.GlobalConfig(), card, positions, committed, app_.DeviceRoot());

    // A refusal leaves the radio in the test it runs, and so its record stays open; the
    // refused selection is filed on its own (Off is no test of its own).
    const auto refuse = [&](std::u16string_view message) {
        if (mode != kTestModeOff) recorder.Refused(test, message);
        ErrorBox(message);
    };
    QueryAdapterStatus(platform, &status);
    if (status.CardState() == AdapterStatus::kNoCard) {
        ArrowCursor();
        refuse(kNoCardMessage);
        return;
    }
    if (ratePosition >= kFirstMcsRatePosition) {
        refuse(kMcsRateMessage);
        return;
    }
    const int32_t channel = Field(Offset::TestChan);
    if (channel > kHighestBgChannel && IsBOnlyRate(Field(Offset::TestRate))) {
        ArrowCursor();
        refuse(kARateMessage);
        return;
    }
    if (!UsesFiveGhzChannels(status.CardType()) && channel > kHighestBgChannel) {
        ArrowCursor();
        refuse(kAChannelMessage);
        return;
    }
    if (app_.FreqTestRan() && (mode == kTestModeTx || mode == kTestModeRx)) {
        // The lock lasts for the run: the box says what, the panel what to do about it.
        app_.Panel().SetNotice(
            "After a Freq test, Tx and Rx stay locked: start KTP again to run "
            "Tx or Rx");
        refuse(kAfterFreqMessage);
        return;
    }
    if (mode == kTestModeFreq) app_.SetFreqTestRan();

    // The radio leaves the test it ran (if the record has one) for what is committed now.
    if (mode == kTestModeOff) {
        recorder.Ended(test_end::kOff);
    } else {
        recorder.Committed(test, test_end::kNextCommit);
        app_.Panel().SetCommitted(test.mode, test.time);
    }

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
        if (RestoreNetworkSettings()) InfoBox(kLeaveTestModeMessage);
        ArrowCursor();
        return;
    }
    SendTestCommandWithMode(mode);
    // The driver runs in test mode already: the new test runs from its command.
    app_.Recorder().Started();
    if (mode == kTestModeTx) StartTxGenerator();
    ArrowCursor();
}

void TestDialog::RunStaging() {
    Platform& platform = app_.platform();
    // The test and the static address it runs on are stored together or not at all: a
    // power cycle on half of them would bring the driver up in no test or the wrong one.
    const LONG stored = RunConfigWork(platform, [this](Platform& staging) {
        StageTestSettings(staging, Field(Offset::FCCtest), Field(Offset::TestRate),
                          Field(Offset::TestChan), Field(Offset::TestPwr),
                          Field(Offset::txTestTime));
        SetTestNetworkSettings(staging.registry, true, app_.CurrentCardType());
    });
    if (stored != ERROR_SUCCESS) {
        ArrowCursor();
        // Nothing reached the driver: the test failed, and the box says why.
        EndTestWithError(test_end::kFailed,
                         RegistryWriteFailedMessage(stored, kTestNotStoredAdvice));
        return;
    }

    WaitCursor();
    SetWifiDisabled(platform.registry, 1);
    PanelWait(PanelWait::kWifiToggle, 4000);
    SleepTimes(4, 1000);
    app_.Panel().DoneWaiting();
    SetWifiDisabled(platform.registry, 0);
    ArrowCursor();

    InfoBox(kPowerCycleMessage);
    InfoBox(kPowerCycleDoneMessage);

    WaitCursor();
    if (!WaitForTestMode()) {
        // The staged settings stay, so "Exit" still takes them back.
        ArrowCursor();
        EndTestWithError(test_end::kFailed, kNoTestModeMessage);
        return;
    }
    app_.Recorder().Started();
    PanelWait(PanelWait::kSettle, 4000);
    SleepTimes(4, 1000);
    app_.Panel().DoneWaiting();
    ArrowCursor();

    if (Field(Offset::FCCtest) == kTestModeTx) StartTxGenerator();
}

bool TestDialog::WaitForTestMode() {
    // Bounded by time, not by polls: a driver that keeps a poll waiting for its reply's
    // whole time-out must not stretch the wait.
    Clock& clock = app_.platform().clock;
    const uint64_t deadline = clock.NowMs() + kTestModeWaitMs;
    PanelWait(PanelWait::kTestMode, kTestModeWaitMs);
    AdapterStatus status;
    bool entered = false;
    while (!entered && clock.NowMs() < deadline) {
        clock.Sleep(kTestModePollMs);
        QueryAdapterStatus(app_.platform(), &status);
        entered = status.CardState() == AdapterStatus::kTestMode;
    }
    app_.Panel().DoneWaiting();
    return entered;
}

}  // namespace ktp
