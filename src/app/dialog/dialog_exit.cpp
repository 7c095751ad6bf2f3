// "Exit": the dialog goes away at once; then the radio leaves test mode and the adapter
// goes back to DHCP. No cursor changes here.
#include "app/app.h"
#include "app/dialog/dialog.h"
#include "app/messages.h"
#include "driver/test_selection_rules.h"

namespace ktp {

void TestDialog::OnOK() {
    Dialog::OnOK();

    if (Field(GlobalConfigRecord::Offset::FCCtest) == kTestModeTx) {
        if (StopTxGenerator() != 0) EndTestWithError(test_end::kFailed, kStopTxFailedMessage);
        // 1.1 s, stopped or not, as on the handheld: the frames still queued in the radio go
        // out before the off command takes it out of the transmit test.
        SleepTimes(11, 100);
    }
    // The test, if one runs, ends here: with the generator stopped its count is final.
    app_.Recorder().Ended(test_end::kExit);
    // Also when no test ran in this run: the radio may be in a test from before.
    SendTestCommandWithMode(kTestModeOff);
    if (RestoreNetworkSettings()) InfoBox(kLeaveTestModeMessage);
}

}  // namespace ktp
