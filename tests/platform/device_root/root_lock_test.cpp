// One handheld, one utility: while a front-end runs on a device root, a second front-end or
// a tool that stages, commands or changes the registry is turned away with one line that
// names the holder; tools that only read go on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "root_tools.h"
#include "support/child_process.h"
#include "support/hive_values.h"
#include "support/registry_keys.h"
#include "support/simulated_card.h"
#include "support/test_platform.h"
#include "support/wait_until.h"

namespace ktp::test {
namespace {

TEST(RootLock, SecondProgramThatWouldStageIsRefusedWhileReadersGoOn) {
    TestPlatform device{{.seeded = true}};
    SimulatedCard card(device.root());
    const std::filesystem::path script = device.root() / "hold.kts";
    std::ofstream(script) << "pause 4\nexit\n";

    ChildProcess first;
    ASSERT_TRUE(
        first.Start({"/usr/bin/env", "-u", "DISPLAY", kKtpTerm, "--script", script.string()},
                    {{"KTP_ROOT", device.root().string()}}, device.root() / "first.out"));
    // The first one's dialog is up once its start-up has asked the driver for the status.
    ASSERT_TRUE(WaitUntil([&] { return !card.journal().Events("status").empty(); },
                          std::chrono::seconds(10)))
        << FileText(device.root() / "first.out");

    for (const auto& args :
         std::vector<std::vector<std::string>>{{kKtpTerm, "--script", script.string()},
                                               {kKtpDiag, "stage", "3", "2", "1", "0", "60"},
                                               {kKtpDiag, "command", "0", "2", "1", "0", "60"},
                                               {kKtpReg, "add", kConfigsKey, "/v", "ActiveConfig",
                                                "/t", "REG_DWORD", "/d", "7", "/f"}}) {
        const ProgramResult run = RunOn(device.root(), args);
        EXPECT_EQ(run.exitCode, 1) << args[0] << " " << args[1] << "\n" << run.Both();
        EXPECT_TRUE(Contains(run.err, "is in use by ktp-term (pid ")) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    // Nothing of theirs reached the handheld.
    EXPECT_EQ(Dword(device.registry(), kGlobalConfigKey, u"FCCtest"), 0u);
    EXPECT_EQ(Dword(device.registry(), u"Comm\\NRXQB7TX1\\Parms\\Configs", u"ActiveConfig"), 1u);
    EXPECT_TRUE(card.journal().Events("test-command").empty());

    for (const auto& args : std::vector<std::vector<std::string>>{
             {kKtpDiag, "status"}, {kKtpDiag, "load-config"}, {kKtpReg, "query", kConfigsKey}}) {
        const ProgramResult run = RunOn(device.root(), args);
        EXPECT_EQ(run.exitCode, 0) << args[0] << " " << args[1] << "\n" << run.Both();
    }

    EXPECT_EQ(first.WaitExit(std::chrono::seconds(20)), 0) << FileText(device.root() / "first.out");
    // Once the front-end has ended, the root is free again.
    const ProgramResult staged =
        RunOn(device.root(), {kKtpDiag, "stage", "3", "2", "1", "0", "60"});
    EXPECT_EQ(staged.exitCode, 0) << staged.Both();
    EXPECT_TRUE(Contains(staged.out, "\"result\": 5")) << staged.out;
}

}  // namespace
}  // namespace ktp::test
