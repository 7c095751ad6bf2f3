// ktp-card.exe, ktp-diag.exe and ktp-term.exe on one device root, run as a technician runs
// them on Windows (under Wine here): the card serves "SSI1:" on the root's named pipe,
// ktp-diag reads the card through it and stages a test in the root's registry, a power cycle
// starts the staged test, and a lab script plays the dialog through ktp-term.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "platform/device_root/device_root.h"
#include "platform/registry/registry.h"
#include "support/hive_values.h"
#include "support/registry_keys.h"
#include "support/temp_dir.h"
#include "windows_program.h"

namespace ktp {
namespace {

using namespace std::chrono_literals;
using test::Program;
using test::ReadFile;

struct Result {
    long status;
    std::string output;
};

class CardAndDiagTest : public ::testing::Test {
  protected:
    Result Run(const char* program, std::vector<std::string> args) {
        args.insert(args.begin() + (program == std::string(KTP_DIAG_BINARY) ? 0 : 1),
                    {"--root", root_.string()});
        const auto output = dir_.path() / ("out" + std::to_string(++runs_) + ".txt");
        long status = -1;
        {
            Program run(program, args, output);
            status = run.Wait(60s);
        }
        return {status, ReadFile(output)};
    }
    // ktp-diag status, once the card answers it (until then it reads no card: state 0).
    Result StatusOnceServed() {
        // Generous: a first start under Wine can take seconds.
        const auto giveUp = std::chrono::steady_clock::now() + 30s;
        Result status = Run(KTP_DIAG_BINARY, {"status"});
        while (status.output.find("\"CardState\": 1") == std::string::npos &&
               std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(250ms);
            status = Run(KTP_DIAG_BINARY, {"status"});
        }
        return status;
    }

    // ktp-term.exe --script on the root (it takes the root from KTP_ROOT only).
    Result RunScript(const std::string& script) {
        const auto file = dir_.path() / ("script" + std::to_string(++runs_) + ".ktp");
        std::ofstream(file) << script;
        EXPECT_TRUE(::SetEnvironmentVariableW(L"KTP_ROOT", root_.wstring().c_str()));
        const auto output = dir_.path() / ("out" + std::to_string(++runs_) + ".txt");
        long status = -1;
        {
            Program run(KTP_TERM_BINARY, {"--script", file.string()}, output);
            status = run.Wait(120s);
        }
        return {status, ReadFile(output)};
    }

    test::TempDir dir_;
    const std::filesystem::path root_ = dir_.path() / "root";
    int runs_ = 0;
};

TEST_F(CardAndDiagTest, DiagReadsTheCardOverItsPipeAndStagesInTheRootsRegistry) {
    const auto journal = dir_.path() / "journal.txt";
    Program card(KTP_CARD_BINARY, {"run", "--root", root_.string()}, journal);

    const Result status = StatusOnceServed();
    ASSERT_EQ(status.status, 0) << status.output;
    EXPECT_NE(status.output.find("\"result\": 0"), std::string::npos) << status.output;
    EXPECT_NE(status.output.find("\"CardState\": 1"), std::string::npos) << status.output;

    const Result staged = Run(KTP_DIAG_BINARY, {"stage", "1", "2", "36", "3", "60"});
    ASSERT_EQ(staged.status, 0) << staged.output;
    EXPECT_NE(staged.output.find("\"result\": 5"), std::string::npos) << staged.output;
    {
        std::string error;
        const auto registry = OpenDeviceRegistry(root_, RootUse::kRead, &error);
        ASSERT_NE(registry, nullptr) << error;
        EXPECT_EQ(test::Dword(*registry, test::kGlobalConfigKey, u"FCCtest"), 1u);
        EXPECT_EQ(test::Dword(*registry, test::kGlobalConfigKey, u"TestChan"), 36u);
    }

    // The power cycle restarts the driver, which takes the staged test.
    const Result cycled = Run(KTP_CARD_BINARY, {"power-cycle"});
    ASSERT_EQ(cycled.status, 0) << cycled.output;
    EXPECT_NE(cycled.output.find("\"channel\": 36"), std::string::npos) << cycled.output;
    const Result after = Run(KTP_DIAG_BINARY, {"status"});
    EXPECT_NE(after.output.find("\"CardState\": 4"), std::string::npos) << after.output;
    EXPECT_NE(ReadFile(journal).find("\"event\": \"power-cycle\""), std::string::npos);
}

// The card is told of a change once it is stored: reading the configuration as the
// notification arrives, it finds the new values there.
TEST_F(CardAndDiagTest, TheCardToldOfAChangeFindsItStored) {
    const auto journal = dir_.path() / "journal.txt";
    Program card(KTP_CARD_BINARY, {"run", "--root", root_.string()}, journal);
    ASSERT_NE(StatusOnceServed().output.find("\"CardState\": 1"), std::string::npos);

    const Result staged = Run(KTP_DIAG_BINARY, {"stage", "1", "12", "36", "0", "60"});
    ASSERT_EQ(staged.status, 0) << staged.output;
    const Result applied = Run(KTP_DIAG_BINARY, {"apply-config", "TxMax=80"});
    ASSERT_EQ(applied.status, 0) << applied.output;

    std::vector<std::string> changed;
    std::istringstream lines(ReadFile(journal));
    for (std::string line; std::getline(lines, line);) {
        if (line.find("\"event\": \"config-changed\"") != std::string::npos)
            changed.push_back(line);
    }
    ASSERT_EQ(changed.size(), 2u) << ReadFile(journal);
    EXPECT_NE(changed[0].find("\"stored_mode\": 1, \"stored_channel\": 36, \"stored_rate\": 12, "),
              std::string::npos)
        << changed[0];
    EXPECT_NE(changed[0].find("\"stored_tx_max\": 100"), std::string::npos) << changed[0];
    EXPECT_NE(changed[1].find("\"stored_mode\": 1, "), std::string::npos) << changed[1];
    EXPECT_NE(changed[1].find("\"stored_tx_max\": 80"), std::string::npos) << changed[1];
}

// The device is unshared on Windows as well: a second simulator on the root is refused.
TEST_F(CardAndDiagTest, ASecondCardOnTheRootIsRefused) {
    Program card(KTP_CARD_BINARY, {"run", "--root", root_.string()}, dir_.path() / "first.txt");
    const Result status = StatusOnceServed();
    ASSERT_NE(status.output.find("\"CardState\": 1"), std::string::npos) << status.output;
    const Result second = Run(KTP_CARD_BINARY, {"run"});
    EXPECT_NE(second.status, 0);
    EXPECT_NE(second.output.find("already runs"), std::string::npos) << second.output;
}

// Windows compares names without case, accented letters too: C:\...\Café and C:\...\CAFÉ are
// one folder and share the root's registry key, so they reach the same card as well.
TEST_F(CardAndDiagTest, SpellingsOfTheRootThatDifferInCaseReachTheSameCard) {
    const auto spelled = [&](std::u16string_view name) {
        return ToUtf8((dir_.path() / name).u16string());
    };
    Program card(KTP_CARD_BINARY, {"run", "--root", spelled(u"Caf\u00e9")},
                 dir_.path() / "card.txt");
    const auto status = [&](std::u16string_view name) {
        const auto output = dir_.path() / ("status" + std::to_string(++runs_) + ".txt");
        Program run(KTP_CARD_BINARY, {"status", "--root", spelled(name)}, output);
        return Result{run.Wait(60s), ReadFile(output)};
    };
    // Generous: a first start under Wine can take seconds.
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    Result upper = status(u"CAF\u00c9");
    while (upper.status != 0 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(250ms);
        upper = status(u"CAF\u00c9");
    }
    EXPECT_EQ(upper.status, 0) << upper.output << ReadFile(dir_.path() / "card.txt");
    EXPECT_NE(upper.output.find("\"inserted\": true"), std::string::npos) << upper.output;
    const Result other = status(u"Cafe");
    EXPECT_EQ(other.status, 1) << "another root: " << other.output;
}

// A lab script runs on Windows as on Linux, with the same exit statuses: without a card the
// dialog never opens (2, its error box printed); with the simulator, Rx on channel 36 is
// staged, the power cycle it asks for is done, test mode is reached and Exit takes it out (0).
TEST_F(CardAndDiagTest, TermPlaysALabScriptWithItsExitStatuses) {
    const std::string script =
        "# Rx on channel 36, then out again\n"
        "select Test Rx\n"
        "select Channel 36\n"
        "select \"Connection Rate\" \"6 Mbps\"\n"
        "auto-power-cycle\n"
        "commit\n"
        "exit\n";
    const Result noCard = RunScript(script);
    EXPECT_EQ(noCard.status, 2) << noCard.output;
    EXPECT_NE(noCard.output.find("[error] You must have the card inserted"), std::string::npos)
        << noCard.output;

    Program card(KTP_CARD_BINARY, {"run", "--root", root_.string()}, dir_.path() / "card.txt");
    ASSERT_NE(StatusOnceServed().output.find("\"CardState\": 1"), std::string::npos);
    const Result played = RunScript(script);
    EXPECT_EQ(played.status, 0) << played.output;
    EXPECT_NE(played.output.find("[info] Power Cycle Device to put into test mode"),
              std::string::npos)
        << played.output;
    EXPECT_NE(
        played.output.find("[info] Power cycle then reset unit to fully get out of test mode"),
        std::string::npos)
        << played.output;
    EXPECT_NE(ReadFile(dir_.path() / "card.txt").find("\"event\": \"power-cycle\""),
              std::string::npos);
}

}  // namespace
}  // namespace ktp
