/*
 * Shared helpers of the test dialog: the message map that routes Commit Changes, signed reads of
 * the configuration record's test fields, the test command, the network restore, generator start
 * and stop, and cursor and message-box wrappers. Every helper reaches state through app_, the
 * dialog's only field. Each blocking step is bracketed by PanelWait before it and DoneWaiting
 * after it, so the panel shows the wait only while it lasts.
 */
#include "app/dialog/dialog.h"

#include "app/app.h"
#include "app/dialog/dialog_template.h"
#include "app/messages.h"
#include "config/config_work.h"
#include "config/network_settings.h"
#include "driver/test_commands.h"
#include "platform/clock/clock.h"
#include "platform/platform.h"
#include "ui/window_system.h"

namespace ktp {

using Offset = GlobalConfigRecord::Offset;

TestDialog::TestDialog(TestApp& app) : Dialog(TestDialogTemplate(), app.windows()), app_(app) {}

const MessageMap* TestDialog::GetMessageMap() const {
    static const MessageMapEntry entries[] = {
        OnBnClicked(IDC_COMMIT, &TestDialog::OnCommitChanges),
    };
    // Chaining to Dialog's map lets messages not listed here fall through to the base handlers;
    // the statics are built once, on the first call.
    static const MessageMap map{Dialog::GetMessageMap(), entries};
    return &map;
}

int32_t TestDialog::Field(uint32_t offset) const {
    return static_cast<int32_t>(app_.GlobalConfig().Word(offset));
}

void TestDialog::SendTestCommandWithMode(int32_t mode) {
    SendTestCommand(app_.platform(), mode, Field(Offset::TestRate), Field(Offset::TestChan),
                    Field(Offset::TestPwr), Field(Offset::txTestTime));
}

bool TestDialog::RestoreNetworkSettings() {
    const LONG stored = RunConfigWork(app_.platform(), [this](Platform& platform) {
        SetTestNetworkSettings(platform.registry, false, app_.CurrentCardType());
    });
    // Only ERROR_SUCCESS counts as restored; any other code becomes an error box with the system's
    // text for it and the advice.
    if (stored == ERROR_SUCCESS) return true;
    ErrorBox(RegistryWriteFailedMessage(stored, kTestModeNotClearedAdvice));
    return false;
}

void TestDialog::StartTxGenerator() {
    PanelWait(PanelWait::kGeneratorStart, kGeneratorStartMs);
    const int started = app_.StartGenerator();
    // DoneWaiting runs whatever the generator returned, so a failed start never leaves the panel
    // waiting.
    app_.Panel().DoneWaiting();
    // A nonzero result is a failure: the test record ends as failed before the box appears.
    if (started != 0) EndTestWithError(test_end::kFailed, kStartTxFailedMessage);
}

int TestDialog::StopTxGenerator() {
    PanelWait(PanelWait::kGeneratorStop, kGeneratorStopMs);
    const int stopped = app_.StopGenerator();
    app_.Panel().DoneWaiting();
    return stopped;
}

void TestDialog::PanelWait(ktp::PanelWait wait, uint64_t ms) {
    const uint64_t now = app_.platform().clock.NowMs();
    // The panel gets the deadline and the start time: a start at 10000 ms with kGeneratorStartMs
    // of 4500 gives a deadline of 14500.
    app_.Panel().Waiting(wait, now + ms, now);
}

void TestDialog::EndTestWithError(std::string_view end, std::u16string_view message) {
    // The record takes the reason before the modal box blocks.
    app_.Recorder().Ended(end, message);
    ErrorBox(message);
}

void TestDialog::SleepTimes(int times, uint32_t milliseconds) {
    // The wait lasts times × milliseconds: 10 × 100 gives 1000 ms; times of zero or less sleeps
    // not at all.
    for (int i = 0; i < times; ++i) app_.platform().clock.Sleep(milliseconds);
}

void TestDialog::WaitCursor() {
    windows().SetCursor(windows().LoadCursorW(IDC_WAIT));
}

void TestDialog::ArrowCursor() {
    windows().SetCursor(windows().LoadCursorW(IDC_ARROW));
}

void TestDialog::ErrorBox(std::u16string_view text) {
    windows().AfxMessageBox(text, MB_OK | MB_ICONHAND);
}

void TestDialog::InfoBox(std::u16string_view text) {
    windows().AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
}

}  // namespace ktp
