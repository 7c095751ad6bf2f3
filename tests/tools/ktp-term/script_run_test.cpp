// ktp-term --script as a lab runs it, against the card simulator: a bad line stops the
// run before anything reaches the driver; message boxes are answered and printed; a
// run that cannot reach the dialog says so in its exit status.
#include <gtest/gtest.h>

#include "term_rig.h"

namespace ktp {
namespace {

using test::Contains;
using test::Lines;
using test::TermRig;

TEST(ScriptRunTest, BadLineStopsTheRunBeforeAnythingReachesTheDriver) {
    TermRig rig;
    const test::ProgramResult run = rig.RunScript(
        "# transmit test, with a slip on line 7\n"
        "select Test Tx\n"
        "commit\n"
        "select \"Connection Rate\" \"6 Mbps\"\n"
        "select \"Tx Timeout\" None\n"
        "\n"
        "select Channel 37\n"
        "exit\n");
    EXPECT_EQ(run.exitCode, 1) << run.Both();
    EXPECT_TRUE(Contains(run.err,
                         "ktp-term: line 7: list \"Channel\" has no entry \"37\" "
                         "(entries: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 34, "
                         "36, 38, "))
        << run.err;
    EXPECT_TRUE(Contains(run.err, "the script was not run")) << run.err;
    EXPECT_EQ(run.out, "") << "a line ran";
    // The driver heard nothing: not even the start-up's status query.
    EXPECT_EQ(rig.journal().Lines().size(), 1u);
    EXPECT_EQ(rig.journal().Events("driver-start").size(), 1u);
}

TEST(ScriptRunTest, RefusedCommitIsPrintedExitStillRunsAndTheStatusSaysSo) {
    TermRig rig;
    const std::filesystem::path script = rig.root() / "refused.kts";
    std::ofstream(script) << "select test tx\n"
                             "select \"Connection Rate\" \"MCS 3(11)\"\n"
                             "commit\n"
                             "exit   # the refused selection still goes into the off command\n";
    // From standard input, as `ktp-term --script - < refused.kts`.
    const test::ProgramResult run =
        test::RunProgram({"env", "-u", "DISPLAY", "sh", "-c", "exec \"$0\" --script - < \"$1\"",
                          test::kKtpTerm, script.string()},
                         {rig.Env()});
    // The run goes to its end, and the exit status says an error box was shown.
    EXPECT_EQ(run.exitCode, 3) << run.Both();
    EXPECT_EQ(run.err, "ktp-term: the script ran to its end; the dialog showed an error\n");
    std::vector<std::string> lines;
    for (const std::string& line : Lines(run.out)) {
        if (line.rfind("[wait] ", 0) != 0) lines.push_back(line);  // timings vary
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "> select test tx",
                         "> select \"Connection Rate\" \"MCS 3(11)\"",
                         "> commit",
                         "[error] Must use N to support MCS rates",
                         "> exit",
                         "[info] Power cycle then reset unit to fully get out of test mode",
                         // The run's summary: the refused commit is a test that never ran.
                         "test  channel        rate      in test mode      offered   air frames "
                         "   duty  end",
                         "Tx    1 (2412 MHz)   MCS 3(11)        0.0 s            -            - "
                         "      -  refused",
                     }))
        << run.out;
    EXPECT_TRUE(Contains(run.out, "\n[wait] Committing the selection: 1."))
        << "the commit's one-second wait went unreported or unnamed";

    EXPECT_TRUE(rig.journal().Events("config-changed").empty()) << "a refused commit staged a test";
    const std::vector<std::string> commands = rig.journal().Events("test-command");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_TRUE(Contains(commands[0], "\"mode\": 0, \"channel\": 1, \"rate\": 36")) << commands[0];
}

// The driver is told of the staged test once it is stored: reading the configuration as
// the notification arrives, it finds the test there.
// A full disk when a test ends: the run's exit status says the record lacks it, and the
// next start files it from beside the record.
TEST(ScriptRunTest, TestTheRecordCouldNotTakeFailsTheRunAndIsFiledNextStart) {
    TermRig rig;
    const std::filesystem::path record = rig.root() / "test-record.jsonl";
    std::filesystem::create_symlink("/dev/full", record);
    const test::ProgramResult full =
        rig.RunScript("select test tx\nselect \"Connection Rate\" \"MCS 3(11)\"\ncommit\ncancel\n");
    EXPECT_EQ(full.exitCode, 4) << full.Both();
    EXPECT_TRUE(Contains(full.err, "ktp-term: cannot append to the test record " + record.string() +
                                       " (No space left on device)\n"))
        << full.err;
    EXPECT_TRUE(Contains(full.err,
                         "ktp-term: 1 test that ended could not be appended to the "
                         "test record " +
                             record.string() + "; kept in " + record.string() +
                             ".open, to be filed at the next start\n"))
        << full.err;

    std::filesystem::remove(record);
    const test::ProgramResult next = rig.RunScript("cancel\n");
    EXPECT_EQ(next.exitCode, 0) << next.Both();
    const std::vector<std::string> filed = test::FileLines(record);
    ASSERT_EQ(filed.size(), 1u);
    EXPECT_TRUE(Contains(filed[0], "\"mode\": \"Tx\", \"channel\": 1, \"rate\": \"MCS 3(11)\""))
        << filed[0];
    EXPECT_TRUE(Contains(filed[0], "\"end\": \"refused\"")) << filed[0];
}

TEST(ScriptRunTest, TheDriverToldOfAStagedTestFindsItStored) {
    TermRig rig;
    const test::ProgramResult run = rig.RunScript(
        "auto-power-cycle\n"
        "select Test Rx\n"
        "select Channel 36\n"
        "select \"Connection Rate\" \"6 Mbps\"\n"
        "commit\n"
        "exit\n");
    EXPECT_EQ(run.exitCode, 0) << run.Both();
    const std::vector<std::string> changed = rig.journal().Events("config-changed");
    ASSERT_EQ(changed.size(), 1u) << run.out;
    EXPECT_TRUE(Contains(changed[0],
                         "\"stored_mode\": 3, \"stored_channel\": 36, "
                         "\"stored_rate\": 12, "))
        << changed[0];
}

TEST(ScriptRunTest, WithoutACardTheDialogNeverOpensAndTheScriptIsReportedUnrun) {
    cardsim::CardOptions ejected;
    ejected.ejected = true;
    TermRig rig(ejected);
    const test::ProgramResult run = rig.RunScript("select Test Rx\ncommit\nexit\n");
    EXPECT_EQ(run.exitCode, 2) << run.Both();
    EXPECT_EQ(run.out, "[error] You must have the card inserted and an NRX driver loaded!\n");
    EXPECT_TRUE(Contains(run.err, "the dialog did not open")) << run.err;
}

TEST(ScriptRunTest, CommandLineMistakesAreOneLineErrors) {
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--script"}, "ktp-term: --script needs a file (- for standard input)\n"},
        {{"--root="}, "ktp-term: --root needs a directory\n"},
        {{"extra"}, "ktp-term: unexpected argument 'extra' (see ktp-term --help)\n"},
        {{"--script", "/nonexistent/lab.kts"},
         "ktp-term: cannot read the script /nonexistent/lab.kts\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {test::kKtpTerm};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const test::ProgramResult run = test::RunProgram(args);
        EXPECT_EQ(run.exitCode, 1) << c.error;
        EXPECT_EQ(run.err, c.error);
    }
    // Without a terminal and without --script: nothing to show the dialog on, and the
    // device root is not even made.
    const test::TempDir unused;
    const test::ProgramResult noTerminal =
        test::RunProgram({"sh", "-c", "exec \"$0\" < /dev/null > /dev/null", test::kKtpTerm},
                         {"KTP_ROOT=" + (unused.path() / "root").string()});
    EXPECT_EQ(noTerminal.exitCode, 1);
    EXPECT_EQ(noTerminal.err,
              "ktp-term: standard input and output must be a terminal (--script runs without "
              "one)\n");
    EXPECT_FALSE(std::filesystem::exists(unused.path() / "root"));

    const test::ProgramResult help = test::RunProgram({test::kKtpTerm, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(Contains(help.out, "--root DIR      the device root, else $KTP_ROOT"));
    EXPECT_TRUE(Contains(help.out, "auto-power-cycle"));
    EXPECT_TRUE(Contains(help.out, "3 when a script ran to its end"));
}

}  // namespace
}  // namespace ktp
