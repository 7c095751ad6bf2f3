#include "app/test_app.h"

#include <cstring>
#include <memory>
#include <new>

#include "app/messages.h"
#include "app/registry_writes.h"
#include "app/test_dialog.h"
#include "app/test_record_file.h"
#include "card/card_layout.h"
#include "config/config_work.h"
#include "config/global_config.h"
#include "config/network_settings.h"
#include "driver/adapter_status_query.h"
#include "platform/clock/clock.h"
#include "platform/platform.h"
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
               [this](uint64_t id, bool timeoutFired) { return EndTestByCard(id, timeoutFired); }) {
}

int TestApp::StartGenerator() {
    std::lock_guard lock(generatorMutex_);
    return txGenerator_.Start(0xFF);
}

int TestApp::StopGenerator() {
    std::lock_guard lock(generatorMutex_);
    return txGenerator_.Stop();
}

bool TestApp::EndTestByCard(uint64_t id, bool timeoutFired) {
    // The flood first: after the radio left its test it is ordinary traffic on a live
    // network. Under the generator's lock, so that no commit starts another meanwhile.
    std::lock_guard lock(generatorMutex_);
    const std::optional<TestRecorder::Progress> test = recorder_.Running();
    if (!test || test->id != id) return false;
    if (test->datagramsOffered) txGenerator_.Stop();
    return recorder_.CardEnded(id, timeoutFired);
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
