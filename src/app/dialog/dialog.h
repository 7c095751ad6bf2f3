#pragma once
// The regulatory test dialog (template 146): four option lists, the regulatory domain
// label, "Commit Changes" and "Exit". Its state lives in the application object.
#include <cstdint>
#include <string_view>

#include "app/monitor/panel.h"
#include "ui/dialog.h"

namespace ktp {

class TestApp;
struct OptionList;

class TestDialog final : public Dialog {
  public:
    explicit TestDialog(TestApp& app);

  protected:
    // Loads the configuration, repairs channel and rate in memory, fills the lists and
    // selects the stored test settings, sets the regulatory domain label.
    BOOL OnInitDialog() override;
    // "Exit": ends the dialog, stops the transmit test, sends the off command, restores
    // DHCP and asks for a power cycle. Cancel keeps the framework's default: none of this.
    void OnOK() override;
    const MessageMap* GetMessageMap() const override;

  private:
    // "Commit Changes": checks the selection against the card and enters the test.
    void OnCommitChanges();
    // The two ways into a test, once the commit's checks have passed.
    void RunLiveCommand(uint32_t cardState);
    void RunStaging();
    // Polls the status every 500 ms until the restarted driver reports test mode; false
    // when it has not within kTestModeWaitMs.
    bool WaitForTestMode();

    void FillList(const OptionList& list);
    // Stores the value of the list's selected entry in its bound field and returns the
    // position; with no selection the field keeps its value.
    int ReadSelection(const OptionList& list);

    // SendTestCommand with the given mode (0: the off command) and the record's rate,
    // channel, power and time-out.
    void SendTestCommandWithMode(int32_t mode);
    // The network restore: SetTestNetworkSettings(false) with CurrentCardType. False, after
    // telling the user, when the handheld's registry could not be written.
    bool RestoreNetworkSettings();
    // TxGenerator::Start with all bits set; the failure message when it fails.
    void StartTxGenerator();
    // TxGenerator::Stop, with the wait on the panel.
    int StopTxGenerator();
    // The panel tells what the dialog waits for, until `ms` from now.
    void PanelWait(ktp::PanelWait wait, uint64_t ms);
    // The record's test fields, as the commands take them.
    int32_t Field(uint32_t offset) const;

    void SleepTimes(int times, uint32_t milliseconds);
    void WaitCursor();
    void ArrowCursor();
    void ErrorBox(std::u16string_view text);
    // The test in the record ends so, with the error box's text as the reason; then the box.
    void EndTestWithError(std::string_view end, std::u16string_view message);
    void InfoBox(std::u16string_view text);

    TestApp& app_;
};

// The poll for test mode after the power cycle: every half second, for two minutes.
constexpr uint32_t kTestModePollMs = 500;
constexpr uint64_t kTestModeWaitMs = 120000;
// What the generator's handshakes may take before they give up (its start's settling and
// polls, its stop's polls).
constexpr uint64_t kGeneratorStartMs = 4500;
constexpr uint64_t kGeneratorStopMs = 5000;

}  // namespace ktp
