// The two ways into a test, against the card simulator: staging, then the power cycle
// that brings the driver up in test mode; and live commands to a driver in test mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/adapter_status_query.h"
#include "driver/test_commands.h"
#include "support/hive_values.h"
#include "support/registry_keys.h"
#include "support/simulated_card.h"
#include "support/test_platform.h"

namespace ktp {
namespace {

using test::Dword;
using test::SetDword;
using test::SetString;

uint32_t CardState(Platform& platform) {
    AdapterStatus status;
    QueryAdapterStatus(platform, &status);
    return status.CardState();
}

bool JournalHas(test::SimulatedCard& card, const std::string& text) {
    for (const std::string& line : card.journal().Lines()) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

TEST(TestMode, StagedTestRunsAfterThePowerCycleThenLiveCommandsSteerIt) {
    test::TestPlatform device;
    // The test address the workflow writes, and an adapter list that disagrees with it.
    SetDword(device.registry(), test::kTcpIpKey, u"EnableDHCP", 0);
    SetString(device.registry(), test::kTcpIpKey, u"IPAddress", "10.0.0.255");
    SetString(device.registry(), test::kTcpIpKey, u"Subnetmask", "255.255.0.0");
    SetString(device.registry(), test::kSupplicantKey, u"Driver", "NRXQB7TX");
    device.scriptedAdapters().entries = {{"NRXQB7TX1", "192.168.5.5"}};
    test::SimulatedCard card(device.root());
    ASSERT_NE(CardState(device.platform()), 0u);

    ASSERT_EQ(StageTestSettings(device.platform(), 1, 12, 36, 50, 60000), kStageStored);
    EXPECT_EQ(Dword(device.registry(), test::kGlobalConfigKey, u"FCCtest"), 1u);
    EXPECT_NE(CardState(device.platform()), AdapterStatus::kTestMode)
        << "the staged test waits for the next driver start";

    card.PowerCycle();
    AdapterStatus status;
    QueryAdapterStatus(device.platform(), &status);
    EXPECT_EQ(status.CardState(), AdapterStatus::kTestMode);
    // No association during a test (PeerMac all zero): the address is the driver's own.
    EXPECT_TRUE(std::all_of(status.PeerMac(), status.PeerMac() + 6, [](uint8_t b) { return !b; }));
    EXPECT_EQ(std::vector<uint8_t>(status.IpAddress(), status.IpAddress() + 4),
              (std::vector<uint8_t>{10, 0, 0, 255}));
    EXPECT_TRUE(JournalHas(card, "\"mode\": 1, \"channel\": 36, \"rate\": 12"));

    // Live: switch to Rx on channel 6; the staged mode is cleared from the registry.
    ASSERT_EQ(SendTestCommand(device.platform(), 3, 0, 6, 20, 60000), 0);
    EXPECT_EQ(Dword(device.registry(), test::kGlobalConfigKey, u"FCCtest"), 0u);
    EXPECT_TRUE(JournalHas(card, "\"event\": \"test-command\""));
    EXPECT_TRUE(JournalHas(card, "\"mode\": 3, \"channel\": 6, \"rate\": 2, \"power\": 20"));

    // Off, and the driver comes up normally at the next start.
    ASSERT_EQ(SendTestCommand(device.platform(), 0, 2, 1, 0, 0), 0);
    card.PowerCycle();
    const uint32_t state = CardState(device.platform());
    EXPECT_NE(state, 0u);
    EXPECT_NE(state, AdapterStatus::kTestMode);
}

TEST(TestMode, FailedLiveCommandLeavesTheRegistryUntouched) {
    test::TestPlatform device;
    SetDword(device.registry(), test::kGlobalConfigKey, u"FCCtest", 0);
    test::SimulatedCard card(device.root());
    SetDword(device.registry(), test::kGlobalConfigKey, u"FCCtest",
             2);  // staged after the driver start

    // A driver in normal operation refuses a test: only the power cycle starts one.
    EXPECT_EQ(SendTestCommand(device.platform(), 1, 12, 36, 50, 60000), 1);
    EXPECT_TRUE(JournalHas(card, "\"event\": \"refused\""));
    EXPECT_EQ(Dword(device.registry(), test::kGlobalConfigKey, u"FCCtest"), 2u);

    card.Eject();
    EXPECT_EQ(SendTestCommand(device.platform(), 0, 2, 1, 0, 0), 1);
    EXPECT_EQ(Dword(device.registry(), test::kGlobalConfigKey, u"FCCtest"), 2u);
    EXPECT_EQ(CardState(device.platform()), 0u);
}

}  // namespace
}  // namespace ktp
