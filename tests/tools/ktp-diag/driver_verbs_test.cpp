// ktp-diag status, stage and command as a technician runs them on a device root.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "card/control_codes.h"
#include "support/hive_values.h"
#include "support/recording_driver.h"
#include "support/registry_keys.h"
#include "support/run_program.h"
#include "support/simulated_card.h"
#include "support/test_platform.h"

namespace ktp {
namespace {

using test::Dword;
using test::SetDword;
using test::SetString;

test::ProgramResult Diag(const test::TestPlatform& device, std::vector<std::string> args) {
    args.insert(args.begin(), {KTP_DIAG_BINARY, "--root", device.root().string()});
    return test::RunProgram(args);
}

TEST(DiagDriverVerbs, BadInputIsOneLineAndExitOne) {
    const std::vector<std::vector<std::string>> cases = {
        {"status", "now"},
        {"stage", "1", "2", "3", "4"},
        {"command", "1", "2", "3", "4", "5", "6"},
        {"command", "1", "fast", "36", "0", "0"},
        {"stage", "1", "2", "36", "0", "99999999999"},  // beyond 32 bits
        {"stage", "1", "2", "0x", "0", "0"},
        {"stage", "1", "2", "36", "--", "0"},
        {"command", "1", "2", "3.5", "0", "0"},
    };
    test::TestPlatform device;
    for (const auto& args : cases) {
        const test::ProgramResult run = Diag(device, args);
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        EXPECT_EQ(run.exitCode, 1) << shown;
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_EQ(run.err.rfind("ktp-diag: ", 0), 0u) << shown << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << shown << run.err;
    }
    const test::ProgramResult help = Diag(device, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Exit status: 0 when the operation ran"), std::string::npos);
}

// The driver is told of a change once it is stored: reading the configuration as the
// notification arrives, it finds the new values there.
TEST(DiagDriverVerbs, TheDriverToldOfAChangeFindsItStored) {
    test::TestPlatform device;
    test::JournalLog journal;
    test::SimulatedCard card(device.root(), {}, &journal);

    test::ProgramResult run = Diag(device, {"stage", "1", "12", "36", "0", "60"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = Diag(device, {"apply-config", "TxMax=80"});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const std::vector<std::string> changed = journal.Events("config-changed");
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_NE(changed[0].find("\"stored_mode\": 1, \"stored_channel\": 36, \"stored_rate\": 12, "
                              "\"stored_power\": 0, \"stored_time\": 60, \"stored_tx_max\": 100"),
              std::string::npos)
        << changed[0];
    EXPECT_NE(changed[1].find("\"stored_mode\": 1, \"stored_channel\": 36, "), std::string::npos)
        << changed[1];
    EXPECT_NE(changed[1].find("\"stored_tx_max\": 80"), std::string::npos) << changed[1];
}

// The verbs that store tell the driver with one request, on one open of "SSI1:": the
// registry write before it opens nothing.
TEST(DiagDriverVerbs, AStoringVerbOpensTheDeviceOncePerRequest) {
    const std::vector<std::vector<std::string>> cases = {
        {"stage", "1", "12", "36", "0", "60"},
        {"apply-config", "TxMax=80"},
        {"apply-config", "certPath=\\c.cer"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        test::TestPlatform device;
        test::RecordingDriver driver(device.root());
        const test::ProgramResult run = Diag(device, args);
        ASSERT_EQ(run.exitCode, 0) << run.Both();
        const auto requests = driver.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].code, CTL_CONFIG_CHANGED);
        EXPECT_EQ(driver.Opens(), 1u);
    }
}

TEST(DiagDriverVerbs, StatusStageAndCommandPrintTheirResults) {
    test::TestPlatform device;
    SetDword(device.registry(), test::kParmsKey, u"DriverVersion", 0x02010400u);
    SetString(device.registry(), test::kThirdPartyKey, u"ClientName", "HANDHELD01");

    test::ProgramResult run = Diag(device, {"status"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("\"CardState\": 0,"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"ActiveConfigName\": \"ThirdPartyConfig\""), std::string::npos);
    EXPECT_NE(run.out.find("\"ClientName\": \"HANDHELD01\""), std::string::npos);
    EXPECT_NE(run.out.find("\"IpAddress\": \"0.0.0.0\""), std::string::npos);
    EXPECT_NE(run.out.find("\"DriverVersion\": \"0x02010400\""), std::string::npos);
    EXPECT_NE(run.out.find("\"PeerMac\": \"00:00:00:00:00:00\""), std::string::npos);
    EXPECT_NE(run.out.find("\"119\": \"000000000000000000000000\""), std::string::npos);

    // A failed operation still prints its result, and exits 2.
    run = Diag(device, {"command", "0", "0", "1", "0", "0"});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.out.find("\"result\": 1"), std::string::npos) << "no card: " << run.out;
    run = Diag(device, {"stage", "0", "12", "36", "0", "60000"});  // Off cannot be staged
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.out.find("\"result\": 1"), std::string::npos) << run.out;

    run = Diag(device, {"stage", "1", "12", "0x1024", "20", "60000"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("\"channel\": 4132"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"result\": 5"), std::string::npos) << run.out;
    EXPECT_EQ(Dword(device.registry(), test::kGlobalConfigKey, u"TestChan"), 0x1024u);
    EXPECT_EQ(Dword(device.registry(), test::kGlobalConfigKey, u"TestPwr"), 50u);

    test::SimulatedCard card(device.root());  // starts in the staged test
    run = Diag(device, {"status"});
    EXPECT_NE(run.out.find("\"CardState\": 4,"), std::string::npos) << run.out;
    run = Diag(device, {"command", "-0", "2", "1", "0", "-1"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("\"time\": -1, \"result\": 0"), std::string::npos) << run.out;
    EXPECT_EQ(Dword(device.registry(), test::kGlobalConfigKey, u"FCCtest"), 0u);
}

}  // namespace
}  // namespace ktp
