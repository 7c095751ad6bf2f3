// The simulator on its threads, reached the way the utility and a technician reach it:
// DriverChannel over "SSI1:" and commands over card.ctl.
#include "cardsim/card_simulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <thread>

#include "card/adapter_status.h"
#include "card/control_codes.h"
#include "card/driver_channel.h"
#include "cardsim/card_control.h"
#include "platform/device/channel_stream_devices.h"
#include "support/journal_log.h"
#include "support/run_program.h"
#include "support/staged_test.h"
#include "support/test_platform.h"

namespace ktp::cardsim {
namespace {

using test::StageTest;
using namespace std::chrono_literals;

class CardSimulatorTest : public ::testing::Test {
  protected:
    std::unique_ptr<CardSimulator> Launch(CardOptions options = {}) {
        options.root = root_.root();
        auto simulator = std::make_unique<CardSimulator>(options, root_.registry(), log_.journal);
        std::string error;
        EXPECT_TRUE(simulator->Start(&error)) << error;
        return simulator;
    }
    // CardState as the utility reads it, 0 when the request fails.
    uint32_t CardState() {
        uint8_t buffer[kGetStatusRequestSize] = {};
        if (channel_.SendRequest(false, CTL_GET_STATUS, buffer, sizeof(buffer)) == 0) return 0;
        AdapterStatus status;
        std::memcpy(status.data(), buffer + 8, AdapterStatus::kSize);
        return status.CardState();
    }
    bool Command(CardCommand command, std::string* answer) {
        std::string error;
        if (SendCardCommand(root_.root(), command, answer, &error)) return true;
        *answer = error;
        return false;
    }

    test::TestPlatform root_;
    test::JournalLog log_;
    ChannelStreamDevices devices_{root_.root() / "dev", root_.platform().clock, 1s};
    DriverChannel channel_{devices_};
};

TEST_F(CardSimulatorTest, StagedTestStartsAtPowerCycleThroughTheControlSocket) {
    auto simulator = Launch();
    EXPECT_EQ(CardState(), 1u);

    StageTest(root_.registry(), 1, 36, 12, 50, 60000);
    EXPECT_EQ(CardState(), 1u) << "staged values wait for the next driver start";
    std::string answer;
    ASSERT_TRUE(Command(CardCommand::kPowerCycle, &answer)) << answer;
    EXPECT_NE(answer.find("\"card_state\": 4"), std::string::npos) << answer;
    EXPECT_EQ(CardState(), 4u);
    EXPECT_FALSE(log_.WaitFor("\"event\": \"power-cycle\"", 0ms).empty());

    uint8_t command[kTestCommandRequestSize] = {};
    StoreLe32(command + 8, 0);  // off
    EXPECT_NE(channel_.SendRequest(true, CTL_TEST_COMMAND, command, sizeof(command)), 0);
    EXPECT_EQ(CardState(), 1u);
}

TEST_F(CardSimulatorTest, EjectedCardDoesNotOpenUntilInserted) {
    auto simulator = Launch();
    std::string answer;
    ASSERT_TRUE(Command(CardCommand::kEject, &answer)) << answer;
    EXPECT_NE(answer.find("\"inserted\": false"), std::string::npos) << answer;
    EXPECT_EQ(devices_.CreateFileW(kDriverDeviceName), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(std::filesystem::exists(DriverDevicePath(root_.root())));
    EXPECT_FALSE(Command(CardCommand::kEject, &answer));
    EXPECT_EQ(answer, "no card is inserted");

    ASSERT_TRUE(Command(CardCommand::kPowerCycle, &answer)) << "power-cycle without a card";
    EXPECT_EQ(CardState(), 0u);

    ASSERT_TRUE(Command(CardCommand::kInsert, &answer)) << answer;
    EXPECT_EQ(CardState(), 1u);
    EXPECT_FALSE(Command(CardCommand::kInsert, &answer));
    EXPECT_EQ(answer, "a card is already inserted");

    const std::vector<std::string> expected = {"driver-start", "eject",        "power-cycle",
                                               "insert",       "driver-start", "status"};
    EXPECT_EQ(log_.EventNames(), expected);
}

// A hostile or stuck client that opens "SSI1:" and never sends is dropped after the idle
// time-out (a second), within the two seconds the utility's open waits out a busy device.
TEST_F(CardSimulatorTest, ClientHoldingTheDeviceWithoutSendingIsDroppedForTheNextOpen) {
    auto simulator = Launch();
    auto holder = DeviceConnection::Open(DriverDevicePath(root_.root()), 1s);
    ASSERT_NE(holder, nullptr);
    bool busy = false;
    EXPECT_EQ(DeviceConnection::Open(DriverDevicePath(root_.root()), 1s, nullptr, &busy), nullptr);
    EXPECT_TRUE(busy);

    EXPECT_EQ(CardState(), 1u) << "the status query waited for the holder to be dropped";
    DeviceReply reply;
    EXPECT_FALSE(holder->Request(CTL_GET_STATUS, std::vector<uint8_t>(8), 8, &reply))
        << "the holder was dropped";
}

// card.ctl's air, as `ktp-card air` prints it: unknown without an air interface or a test;
// while a test runs, its latest second. The loopback plays the air here: what it carries does
// not matter, only that a reading of the test is taken and kept to the test.
TEST_F(CardSimulatorTest, AirAnswersWithTheRunningTestsLatestSecondOnly) {
    std::string answer;
    {
        auto withoutAir = Launch();
        EXPECT_FALSE(Command(CardCommand::kAir, &answer));
        EXPECT_EQ(answer, "no air interface");
    }
    CardOptions options;
    options.air = "lo";
    auto simulator = Launch(options);
    EXPECT_FALSE(Command(CardCommand::kAir, &answer));
    EXPECT_EQ(answer, "no test runs");

    StageTest(root_.registry(), 1, 36, 12, 0, 60000);
    ASSERT_TRUE(Command(CardCommand::kPowerCycle, &answer)) << answer;
    bool known = false;
    for (int k = 0; k < 30 && !(known = Command(CardCommand::kAir, &answer)); ++k) {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(known) << "no reading within 3 s: " << answer;
    // Loopback carries nothing of a flood: the transmitter has sent nothing yet, so there is
    // no duty cycle, and all of the test so far is start-up.
    const std::regex shape(
        R"(\{"at": "[0-9T:.-]{23}Z", "mode": 1, "channel": 36, "rate": 12, "start": 2, )"
        R"("arrived": [0-9]+, "sent": 0, "dropped": 0, "on_ms": 0\.000, "duty_cycle": null, )"
        R"("arrived_total": [0-9]+, "sent_total": 0, "dropped_total": 0, "on_ms_total": 0\.000, )"
        R"("duty_cycle_total": null, "first_frame": null, "last_frame": null, )"
        R"("startup_s": [0-9]+\.[0-9]{3}\})");
    EXPECT_TRUE(std::regex_match(answer, shape)) << answer;
    // The same second the journal has.
    const std::string at = answer.substr(answer.find("\"at\""), 32);
    const auto air = log_.Events("air");
    EXPECT_TRUE(std::any_of(air.begin(), air.end(), [&](const std::string& line) {
        return line.find(at) != std::string::npos;
    })) << at;

    const test::ProgramResult printed =
        test::RunProgram({KTP_CARD_BINARY, "air", "--root", root_.root().string()});
    EXPECT_EQ(printed.exitCode, 0) << printed.Both();
    EXPECT_NE(printed.out.find("\"mode\": 1, \"channel\": 36, \"rate\": 12, "), std::string::npos)
        << printed.out;

    // Out of test mode the last reading is the past test's, not an answer.
    StageTest(root_.registry(), 0, 36, 12, 0, 60000);
    ASSERT_TRUE(Command(CardCommand::kPowerCycle, &answer)) << answer;
    EXPECT_FALSE(Command(CardCommand::kAir, &answer));
    EXPECT_EQ(answer, "no test runs");
    const test::ProgramResult refused =
        test::RunProgram({KTP_CARD_BINARY, "air", "--root", root_.root().string()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "ktp-card: no test runs\n");
}

TEST_F(CardSimulatorTest, StartedEjectedServesOnlyTheControlSocket) {
    CardOptions ejected;
    ejected.ejected = true;
    auto simulator = Launch(ejected);
    EXPECT_FALSE(std::filesystem::exists(DriverDevicePath(root_.root())));
    EXPECT_TRUE(std::filesystem::exists(CardControlPath(root_.root())));
    std::string answer;
    ASSERT_TRUE(Command(CardCommand::kStatus, &answer));
    EXPECT_NE(answer.find("\"inserted\": false, \"card_state\": 0"), std::string::npos) << answer;
}

TEST_F(CardSimulatorTest, TimedTestEndsByItself) {
    StageTest(root_.registry(), 1, 6, 2, 0, 1);  // one second
    auto simulator = Launch();
    EXPECT_EQ(CardState(), 4u);
    const std::string ended = log_.WaitFor("\"event\": \"test-end\"", 5s);
    ASSERT_FALSE(ended.empty()) << "the test did not end by itself";
    EXPECT_NE(ended.find("\"card_state\": 1"), std::string::npos) << ended;
    EXPECT_EQ(CardState(), 1u);
}

TEST_F(CardSimulatorTest, OneSimulatorPerRootAndStopRemovesItsSockets) {
    auto simulator = Launch();
    test::JournalLog otherLog;
    CardOptions sameRoot;
    sameRoot.root = root_.root();
    CardSimulator second(sameRoot, root_.registry(), otherLog.journal);
    std::string error;
    EXPECT_FALSE(second.Start(&error));
    EXPECT_NE(error.find("already runs"), std::string::npos) << error;
    EXPECT_EQ(CardState(), 1u) << "the first simulator is undisturbed";

    simulator->Stop();
    EXPECT_FALSE(std::filesystem::exists(DriverDevicePath(root_.root())));
    EXPECT_FALSE(std::filesystem::exists(CardControlPath(root_.root())));
    std::string answer;
    EXPECT_FALSE(Command(CardCommand::kStatus, &answer));
    EXPECT_NE(answer.find("no card simulator"), std::string::npos) << answer;
}

TEST_F(CardSimulatorTest, WrongMarkerOverTheSocketIsRefused) {
    auto simulator = Launch();
    // DriverChannel writes the right marker itself; go one level down to send a wrong one.
    const HANDLE device = devices_.CreateFileW(kDriverDeviceName);
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    uint8_t buffer[kGetStatusRequestSize - 4] = {};
    StoreLe32(buffer, CTL_SET_MARKER);
    DWORD returned = 0;
    EXPECT_EQ(devices_.DeviceIoControl(device, CTL_GET_STATUS, nullptr, 0, buffer, sizeof(buffer),
                                       &returned),
              FALSE);
    devices_.CloseHandle(device);
    EXPECT_FALSE(log_.WaitFor("\"event\": \"refused\"", 0ms).empty());
}

}  // namespace
}  // namespace ktp::cardsim
