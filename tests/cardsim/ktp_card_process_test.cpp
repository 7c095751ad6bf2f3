// ktp-card as a real process: run, control verbs, SIGTERM.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/card_process.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

// Runs ktp-card to completion and collects its output.
ktp::test::ProgramResult RunCard(std::vector<std::string> args) {
    // The binary's path goes first, so callers pass only the verb and its options; RunProgram
    // waits for the process to finish.
    args.insert(args.begin(), KTP_CARD_BINARY);
    return ktp::test::RunProgram(args);
}

// One process lives through the whole test: it starts under an empty temporary root, serves, is
// queried by a second ktp-card process, and is then stopped; after that both sockets must be gone
// and a control verb must fail.
TEST(KtpCardProcessTest, RunServesUntilSigtermThenRemovesItsSockets) {
    ktp::test::TempDir root;
    const std::string rootArg = root.path().string();
    ktp::test::CardProcess card(KTP_CARD_BINARY, root.path(), {"--card-type", "3"});
    ASSERT_TRUE(card.started());

    const auto ssi1 = root.path() / "dev" / "SSI1";
    const auto ctl = root.path() / "dev" / "card.ctl";
    // The socket paths are kept only to check, after Stop, that the process removed them.
    ASSERT_TRUE(card.WaitServing()) << "ktp-card did not come up";
    // The temporary root starts empty, so the registry file can only come from the running
    // process.
    EXPECT_TRUE(std::filesystem::exists(root.path() / "registry.db")) << "root seeded";

    const ktp::test::ProgramResult status = RunCard({"status", "--root", rootArg});
    EXPECT_EQ(status.exitCode, 0) << status.err;
    EXPECT_NE(status.out.find("\"card_state\": 1"), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("\"card_type\": 3"), std::string::npos) << status.out;

    const std::vector<std::string> journal = card.Journal();
    // An empty journal gives "", so the checks below fail with a message instead of indexing past
    // the end.
    const std::string firstLine = journal.empty() ? "" : journal[0];
    // Each line is flushed as it is written, so a reader sees it while the simulator runs.
    EXPECT_EQ(firstLine.rfind("{\"event\": \"driver-start\", \"at\": \"", 0), 0u) << firstLine;
    EXPECT_NE(firstLine.find("Z\", \"card_state\": 1"), std::string::npos) << firstLine;

    // Stop gives no value when the process did not end; otherwise its exit status, which must be
    // 0.
    const std::optional<int> stopped = card.Stop();
    ASSERT_TRUE(stopped.has_value()) << "ktp-card did not stop";
    EXPECT_EQ(*stopped, 0);
    EXPECT_FALSE(std::filesystem::exists(ssi1));
    EXPECT_FALSE(std::filesystem::exists(ctl));

    // With no simulator left, a control verb must fail with status 1 and a single error line.
    const ktp::test::ProgramResult gone = RunCard({"power-cycle", "--root", rootArg});
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_EQ(gone.err.rfind("ktp-card: no card simulator answers", 0), 0u) << gone.err;
    EXPECT_EQ(std::count(gone.err.begin(), gone.err.end(), '\n'), 1) << "one line";
}

TEST(KtpCardProcessTest, BadCommandLinesFailWithOneLine) {
    // Each command line is wrong in one way: no verb, an unknown verb, a non-numeric card type, an
    // option with no value, or an option given to a verb that does not take it.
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
        // Naming the verb in the failure message tells the cases apart; the empty command line
        // names nothing.
        EXPECT_EQ(result.exitCode, 1) << (args.empty() ? "" : args[0]);
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    // --help is the only case here that succeeds, and its text must list the power-cycle verb.
    const ktp::test::ProgramResult help = RunCard({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("power-cycle"), std::string::npos);
}

}  // namespace
