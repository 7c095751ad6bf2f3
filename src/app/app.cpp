#include "app/app.h"

#include <cstring>
#include <memory>
#include <new>

#include "app/dialog/dialog.h"
#include "app/messages.h"
#include "card/card_layout.h"
#include "config/config_work.h"
#include "config/global_config.h"
#include "config/network_settings.h"
#include "driver/adapter_status_query.h"
#include "platform/clock/clock.h"
#include "platform/platform.h"
#include "record/record_file.h"
#include "record/schema.h"
#include "ui/window_system.h"

namespace ktp {

namespace {
constexpr char16_t kSiblingToolTitle[] = u"Velmar MFG Util";
}  // namespace

TestApp::TestApp(Platform& platform, WindowSystem& windows, TestRecordFile& records)
    : Application(windows),
      platform_(platform),
      deviceRoot_(records.path().parent_path()),
      sockets_(platform.sockets),
      txGenerator_(sockets_, platform.clock, kTestAddress),
      recorder_(records, platform.clock, sockets_),
      journal_(TestJournalPath(deviceRoot_)),
      monitor_(platform, recorder_, panel_, journal_,
               [this](uint64_t id, std::string_view end) { return EndTestByCard(id, end); }) {}

TestApp::~TestApp() = default;

void TestApp::CardServiceLinked(std::string powerCycleCommand) {
    cardLinked_ = true;
    panel_.SetPowerCycleCommand(std::move(powerCycleCommand));
    monitor_.SetCardLinked(true);
}

int TestApp::StartGenerator() {
    std::lock_guard lock(generatorMutex_);
    // A card that already ended the test (its time-out ran out during the boxes and the
    // settle) is out of test mode: a flood now would be ordinary traffic, not the test.
    if (cardLinked_ && !recorder_.Running()) return 0;
    const int started = txGenerator_.Start(0xFF);
    if (cardLinked_ && !recorder_.Running()) {
        // The card ended the test during the start's handshake and its end silenced the
        // worker: no failure of the generator's, and what the worker may have begun is
        // stopped (and counted after the test).
        if (started == 0) txGenerator_.Stop();
        return 0;
    }
    if (started == 0) {
        recorder_.FloodStarted(std::chrono::system_clock::now());
    } else {
        recorder_.GeneratorFailed(
            "the generator did not start (its socket could not be made "
            "or bound to the test address)");
    }
    return started;
}

int TestApp::StopGenerator() {
    std::lock_guard lock(generatorMutex_);
    const int stopped = txGenerator_.Stop();
    recorder_.FloodStopped(std::chrono::system_clock::now());
    return stopped;
}

bool TestApp::EndTestByCard(uint64_t id, std::string_view end) {
    // The flood first: after the radio left its test it is ordinary traffic on a live
    // network. Under the generator's lock, so that no commit starts another meanwhile.
    std::lock_guard lock(generatorMutex_);
    const std::optional<TestRecorder::Progress> test = recorder_.Running();
    if (!test || test->id != id) return false;
    if (test->datagramsOffered) {
        txGenerator_.Stop();
        recorder_.FloodStopped(std::chrono::system_clock::now());
    }
    return recorder_.CardEnded(id, end);
}

void TestApp::CardTestBegan(const CardTestBegin& begin) {
    recorder_.CardEntered(begin);
}

void TestApp::CardTestEnded(const CardTestEnd& end) {
    const std::optional<TestRecorder::Progress> test = recorder_.Running();
    if (test && test->datagramsOffered && recorder_.RunsCardTest(end)) {
        // Silenced at once, without waiting for the dialog thread (which may be in the
        // generator's start): every frame after the card's end would be outside the test.
        txGenerator_.Silence();
        if (test->flooding) recorder_.FloodStopped(std::chrono::system_clock::now());
    }
    const uint64_t offeredAtEnd = OfferedAt(end.at);
    const std::string mode = test ? test->mode : std::string();
    const int32_t timeout = test ? test->time : 0;
    switch (recorder_.CardLeft(end, test && test->datagramsOffered
                                        ? std::optional<uint64_t>(offeredAtEnd)
                                        : std::nullopt)) {
        case TestRecorder::CardEnd::kEnded:
            panel_.SetNotice(CardEndNotice(mode,
                                           EndCauseWords(test_end::kCardEnded, end.cause, timeout),
                                           LocalTimeOfDay(end.at)));
            break;
        case TestRecorder::CardEnd::kFiledApart:
            panel_.SetNotice("The card's test mode ended (" +
                             EndCauseWords(test_end::kCardEnded, end.cause, 0) + ") at " +
                             LocalTimeOfDay(end.at) +
                             " before KTP saw it: filed on its own; power-cycle again to run it");
            break;
        case TestRecorder::CardEnd::kNotThisTest:
            break;
    }
}

void TestApp::CardService(const std::string& kind, const std::string& mac) {
    recorder_.SetCard(kind.empty() ? std::string(card_kind::kSimulated) : kind, mac);
}

void TestApp::CardAirSecond(const CardAir& air) {
    recorder_.CardAirSeen(air);
}

void TestApp::CardSilence(std::optional<WallTime> since) {
    panel_.SetSilence(since);
    monitor_.CardSilence(since);
}

void TestApp::CardRound(WallTime now) {
    std::lock_guard lock(offeredMutex_);
    offeredRounds_.emplace_back(now, recorder_.Offered());
    // Two seconds of rounds are more than any event is late.
    while (offeredRounds_.size() > 100) offeredRounds_.pop_front();
}

uint64_t TestApp::OfferedAt(WallTime at) {
    const WallTime now = std::chrono::system_clock::now();
    const uint64_t offeredNow = recorder_.Offered();
    std::lock_guard lock(offeredMutex_);
    // The rounds just before and after the instant (now, when none came after it yet).
    std::pair<WallTime, uint64_t> before{at, offeredNow};
    std::pair<WallTime, uint64_t> after{now, offeredNow};
    bool haveBefore = false;
    for (const auto& round : offeredRounds_) {
        if (round.first <= at) {
            before = round;
            haveBefore = true;
        } else {
            after = round;
            break;
        }
    }
    if (!haveBefore || after.first <= before.first || after.second < before.second) {
        return haveBefore ? before.second : offeredNow;
    }
    // The flood is steady between two rounds 20 ms apart: the count at the instant lies on
    // the line between them.
    const double share = std::chrono::duration<double>(at - before.first).count() /
                         std::chrono::duration<double>(after.first - before.first).count();
    return before.second +
           static_cast<uint64_t>(share * static_cast<double>(after.second - before.second));
}

std::vector<std::string> TestApp::PanelLines() const {
    return panel_.Lines(recorder_.Running(), platform_.clock.NowMs());
}

BOOL TestApp::InitInstance() {
    // Whatever happens next, a test the last run did not live to end is filed first.
    recorder_.FileLeftOpen();

    WindowSystem& ui = windows();
    const HWND sibling = ui.FindWindowW(nullptr, kSiblingToolTitle);
    if (sibling) {
        ui.SetForegroundWindow(sibling);
        return FALSE;
    }

    std::memset(globalConfig_.data(), 0, GlobalConfigRecord::kSize);
    LoadGlobalConfig(platform_, &globalConfig_);

    AdapterStatus status;
    QueryAdapterStatus(platform_, &status);
    if (status.CardState() == AdapterStatus::kNoCard) {
        ui.AfxMessageBox(kNoCardMessage, MB_OK | MB_ICONHAND);
        return FALSE;
    }

    currentCardType_ = status.CardType();

    if (globalConfig_.FCCtest() != 0) {
        const LONG repaired = RunConfigWork(platform_, [this](Platform& platform) {
            // The staged run may have been killed anywhere: put back the adapter of the
            // card that is in, and the Wi-Fi policy that the staging toggles.
            SetTestNetworkSettings(platform.registry, false, currentCardType_);
            SetWifiDisabled(platform.registry, 0);
            globalConfig_.SetFCCtest(0);
            ApplyGlobalConfig(platform, &globalConfig_);
        });
        ui.AfxMessageBox(repaired == ERROR_SUCCESS
                             ? std::u16string(kPreviousRunMessage)
                             : RegistryWriteFailedMessage(repaired, kTestModeNotClearedAdvice),
                         MB_OK | MB_ICONHAND);
        return FALSE;
    }

    // Without memory for the dialog there is nothing to show; the configuration is
    // untouched at this point, so the program just ends.
    const std::unique_ptr<TestDialog> dialog(new (std::nothrow) TestDialog(*this));
    if (!dialog) return FALSE;
    if (monitorEverySecond_) monitor_.StartEverySecond();
    dialog->DoModal();
    monitor_.Stop();
    // Exit files its test itself; a test still open ended with the dialog's cancel, which
    // leaves the radio in it.
    recorder_.Cancelled();
    return FALSE;
}

}  // namespace ktp
