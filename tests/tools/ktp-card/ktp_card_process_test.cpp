// ktp-card as a real process: run, control verbs, SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/card_process.h"
#include "support/child_process.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

// Runs ktp-card to completion and collects its output.
ktp::test::ProgramResult RunCard(std::vector<std::string> args) {
    args.insert(args.begin(), KTP_CARD_BINARY);
    return ktp::test::RunProgram(args);
}

TEST(KtpCardProcessTest, RunServesUntilSigtermThenRemovesItsSockets) {
    ktp::test::TempDir root;
    const std::string rootArg = root.path().string();
    ktp::test::CardProcess card(KTP_CARD_BINARY, root.path(), {"--card-type", "3"});
    ASSERT_TRUE(card.started());

    const auto ssi1 = root.path() / "dev" / "SSI1";
    const auto ctl = root.path() / "dev" / "card.ctl";
    ASSERT_TRUE(card.WaitServing()) << "ktp-card did not come up";
    EXPECT_TRUE(std::filesystem::exists(root.path() / "registry.db")) << "root seeded";

    const ktp::test::ProgramResult status = RunCard({"status", "--root", rootArg});
    EXPECT_EQ(status.exitCode, 0) << status.err;
    EXPECT_NE(status.out.find("\"card_state\": 1"), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("\"card_type\": 3"), std::string::npos) << status.out;

    const std::vector<std::string> journal = card.Journal();
    const std::string firstLine = journal.empty() ? "" : journal[0];
    // Each line is flushed as it is written, so a reader sees it while the simulator runs.
    EXPECT_EQ(firstLine.rfind("{\"event\": \"driver-start\", \"at\": \"", 0), 0u) << firstLine;
    EXPECT_NE(firstLine.find("Z\", \"card_state\": 1"), std::string::npos) << firstLine;

    const std::optional<int> stopped = card.Stop();
    ASSERT_TRUE(stopped.has_value()) << "ktp-card did not stop";
    EXPECT_EQ(*stopped, 0);
    EXPECT_FALSE(std::filesystem::exists(ssi1));
    EXPECT_FALSE(std::filesystem::exists(ctl));

    const ktp::test::ProgramResult gone = RunCard({"power-cycle", "--root", rootArg});
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_EQ(gone.err.rfind("ktp-card: no card simulator answers", 0), 0u) << gone.err;
    EXPECT_EQ(std::count(gone.err.begin(), gone.err.end(), '\n'), 1) << "one line";
}

std::string Text(const std::filesystem::path& file) {
    std::string text;
    for (const std::string& line : ktp::test::FileLines(file)) text += line + "\n";
    return text;
}

// A journal that cannot be written (standard output on a full disk) does not stop the
// card, but the loss is told at once on standard error and again in the exit status.
TEST(KtpCardProcessTest, LostJournalIsToldAndEndsInAFailure) {
    ktp::test::TempDir root;
    const std::string rootArg = root.path().string();
    const std::filesystem::path messages = root.path() / "ktp-card.log";
    ktp::test::ChildProcess card;
    ASSERT_TRUE(card.Start({KTP_CARD_BINARY, "run", "--root", rootArg}, {}, "/dev/full", messages));
    const auto lostTold = [&] {
        return Text(messages).find(
                   "ktp-card: cannot write the journal to standard output (No space left on "
                   "device); its lines are lost until it can be written again\n") !=
               std::string::npos;
    };
    EXPECT_TRUE(ktp::test::WaitUntil(lostTold, std::chrono::seconds(10))) << Text(messages);
    // The card goes on.
    const ktp::test::ProgramResult cycled = RunCard({"power-cycle", "--root", rootArg});
    EXPECT_EQ(cycled.exitCode, 0) << cycled.err;

    card.Signal(SIGTERM);
    EXPECT_EQ(card.WaitExit(std::chrono::seconds(10)), 1);
    const std::string told = Text(messages);
    EXPECT_NE(told.find("ktp-card: stopped; lines lost from the journal: 3\n"), std::string::npos)
        << told;  // the driver's start, the power cycle and the driver's start again
}

// card.ctl serves one command at a time, and a second one waits its turn: two technicians'
// commands at once (a status loop beside a script that power-cycles) both go through.
TEST(KtpCardProcessTest, CommandsAtOnceWaitTheirTurn) {
    ktp::test::TempDir root;
    const std::string rootArg = root.path().string();
    ktp::test::CardProcess card(KTP_CARD_BINARY, root.path());
    ASSERT_TRUE(card.started());
    ASSERT_TRUE(card.WaitServing()) << card.Output();
    int failed = 0;
    std::string failures;
    for (int pair = 0; pair < 40; ++pair) {
        ktp::test::ProgramResult first;
        std::thread other([&] { first = RunCard({"status", "--root", rootArg}); });
        const ktp::test::ProgramResult second = RunCard({"status", "--root", rootArg});
        other.join();
        for (const ktp::test::ProgramResult* r : {&std::as_const(first), &second}) {
            if (r->exitCode != 0) {
                ++failed;
                failures += r->err;
            }
        }
    }
    EXPECT_EQ(failed, 0) << failures;
}

TEST(KtpCardProcessTest, BadCommandLinesFailWithOneLine) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"explode"},
        {"run", "--card-type", "three"},
        {"run", "--driver-version"},
        {"status", "--card-type", "1"},
        {"eject", "--ejected"},
        {"air", "--air", "lo"},
    };
    for (const auto& args : cases) {
        const ktp::test::ProgramResult result = RunCard(args);
        EXPECT_EQ(result.exitCode, 1) << (args.empty() ? "" : args[0]);
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    const ktp::test::ProgramResult help = RunCard({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("power-cycle"), std::string::npos);
}

}  // namespace
