// Start-up: the four ways a run can go before (or instead of) the dialog.
#include <gtest/gtest.h>

#include <algorithm>

#include "app_fixture.h"
#include "cardsim/card_control.h"
#include "platform/device/channel_stream_devices.h"
#include "platform/device/device_connection.h"
#include "platform/registry/reg_file.h"

namespace ktp::test {
namespace {

class StartUpTest : public AppFixture {
  protected:
    std::string Hive() {
        std::string bytes;
        std::string error;
        EXPECT_TRUE(ExportRegFile(registry(), u"", &bytes, &error)) << error;
        return bytes;
    }
};

TEST_F(StartUpTest, SiblingToolWindowIsRaisedAndNothingElseHappens) {
    InsertCard(1);
    StageTest(registry(), 1, 36, 12, 0, 60000);  // a repair would show if start-up went on
    const HWND sibling = windows_.AddTopLevelWindow(u"Velmar MFG Util", u"AnyClass");
    const std::string before = Hive();
    journal_.Clear();

    EXPECT_EQ(RunApp({}), FALSE);

    EXPECT_EQ(windows_.ForegroundRequests(), std::vector<HWND>{sibling});
    EXPECT_TRUE(windows_.Events().empty());
    EXPECT_EQ(windows_.DialogsRun(), 0);
    EXPECT_EQ(Hive(), before);
    EXPECT_TRUE(journal_.Events("status").empty()) << "the driver was asked";
    EXPECT_TRUE(journal_.Events("config-changed").empty());
}

TEST_F(StartUpTest, NoCardComesBeforeTheRepairAndTouchesNothing) {
    StageTest(registry(), 1, 36, 12, 0, 60000);
    SetDword(registry(), kTcpIpKey, u"EnableDHCP", 0);

    EXPECT_EQ(RunApp({}), FALSE);

    EXPECT_EQ(windows_.Events(),
              std::vector<UiEvent>{
                  ErrorBox(u"You must have the card inserted and an NRX driver loaded!")});
    EXPECT_EQ(windows_.DialogsRun(), 0);
    EXPECT_EQ(Dword(registry(), kGlobalConfigKey, u"FCCtest"), 1u);
    EXPECT_EQ(Dword(registry(), kTcpIpKey, u"EnableDHCP"), 0u);
}

// Another process holds "SSI1:" (ktp-diag status beside the dialog, say) and lets go
// within the two seconds that the status query waits out a busy device: no "no card" box.
TEST_F(StartUpTest, CardHeldElsewhereForAMomentIsNotAMissingCard) {
    InsertCard(1);
    auto holder = DeviceConnection::Open(cardsim::DriverDevicePath(root()), kAppWait);
    ASSERT_NE(holder, nullptr);
    uint32_t waited = 0;
    clock_.AfterSleep([&](uint32_t milliseconds) {
        waited += milliseconds;
        if (waited >= 1000) holder.reset();
    });
    clock_.TakeSleeps();

    EXPECT_EQ(RunApp({UserAction::Cancel()}), FALSE);

    clock_.AfterSleep(nullptr);
    EXPECT_EQ(holder, nullptr);
    const std::vector<uint32_t> sleeps = clock_.TakeSleeps();
    EXPECT_GE(std::count(sleeps.begin(), sleeps.end(), ChannelStreamDevices::kBusyRetryMs), 10)
        << "the open was tried again while the device was held";
    EXPECT_EQ(windows_.DialogsRun(), 1);
    EXPECT_TRUE(windows_.MessageBoxes().empty());
}

// A run killed while staged (during the Wi-Fi toggle, even) leaves the card's adapter on the
// test address and Wi-Fi disabled: the repair puts back the adapter of the card that is in.
class LeftOverTestModeTest : public StartUpTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(LeftOverTestModeTest, IsRepairedWithoutTheDialog) {
    const int32_t cardType = GetParam();
    const bool otherAdapter = cardType == 2 || cardType == 3;
    StageTest(registry(), 3, 36, 12, 0, 60000);
    SetDword(registry(), kTcpIpKey, u"EnableDHCP", 0);
    SetDword(registry(), kOtherTcpIpKey, u"EnableDHCP", 0);
    SetDword(registry(), kWifiPolicyKey, u"Disabled", 1);
    InsertCard(cardType);
    journal_.Clear();

    EXPECT_EQ(RunApp({}), FALSE);

    EXPECT_EQ(windows_.Events(), std::vector<UiEvent>{ErrorBox(
                                     u"Found previous KTP running!  Please suspend/resume the "
                                     u"unit and rerun the KTP.")});
    EXPECT_EQ(windows_.DialogsRun(), 0);
    EXPECT_EQ(Dword(registry(), kGlobalConfigKey, u"FCCtest"), 0u);
    EXPECT_EQ(Dword(registry(), kTcpIpKey, u"EnableDHCP"), otherAdapter ? 0u : 1u);
    EXPECT_EQ(Dword(registry(), kOtherTcpIpKey, u"EnableDHCP"), otherAdapter ? 1u : 0u);
    EXPECT_EQ(Dword(registry(), kWifiPolicyKey, u"Disabled"), 0u);
    EXPECT_EQ(journal_.Events("config-changed").size(), 1u) << "the record was not applied";
    // The rest of the staged selection is the record's, applied as loaded.
    EXPECT_EQ(Dword(registry(), kGlobalConfigKey, u"TestChan"), 36u);
}

INSTANTIATE_TEST_SUITE_P(, LeftOverTestModeTest, ::testing::Values(1, 2, 3),
                         [](const auto& row) { return "CardType" + std::to_string(row.param); });

TEST_F(StartUpTest, NormalStartRunsTheDialogUntilItCloses) {
    InsertCard(1);
    for (const UserAction& close : {UserAction::Cancel(), UserAction::Click(IDOK)}) {
        windows_.Play({close});
        EXPECT_EQ(app().InitInstance(), FALSE);
        EXPECT_EQ(windows_.ScriptError(), "");
    }
    EXPECT_EQ(windows_.DialogsRun(), 2);
    // Only Exit speaks: the power-cycle reminder.
    EXPECT_EQ(windows_.MessageBoxes(),
              std::vector<UiEvent>{
                  InfoBox(u"Power cycle then reset unit to fully get out of test mode")});
}

}  // namespace
}  // namespace ktp::test
