// ktp-term in a real terminal (a private tmux server) against the card simulator, keys
// typed as a technician types them: the form drawn, entries chosen, a commit refused with
// its box, a commit staged with the busy line counting through the power-cycle wait,
// Exit; and Escape as the cancel request.
#include "tmux_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <thread>

#include "support/hive_values.h"
#include "support/registry_keys.h"
#include "term_rig.h"

namespace ktp {
namespace {

using namespace std::chrono_literals;
using test::Contains;
using test::TermRig;

// The busy line's elapsed time in tenths of a second; -1 when it is not shown.
// The seconds the poll for test mode has left, as its status line counts them down.
int SecondsLeft(const std::string& screen) {
    std::smatch match;
    static const std::regex left(R"(up in (\d+):(\d\d))");
    if (!std::regex_search(screen, match, left)) return -1;
    return std::stoi(match[1]) * 60 + std::stoi(match[2]);
}

class TmuxSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (test::RunProgram({"tmux", "-V"}).exitCode != 0) {
            GTEST_SKIP() << "tmux is not installed (scripts/deps.sh test installs it)";
        }
    }
    std::string Command() const {
        // A session without an X display: no other test's window can meet it.
        return "env -u DISPLAY " + rig_.Env() + " '" + std::string(test::kKtpTerm) + "'";
    }

    TermRig rig_;
};

TEST_F(TmuxSessionTest, ChoosesCommitsThroughRefusalAndPowerCycleThenExits) {
    test::TmuxSession tmux(rig_.root(), Command());
    ASSERT_TRUE(tmux.ok()) << tmux.why();

    // The form: caption, each list with its current entry, the label, the buttons, the keys.
    const std::string drawn =
        tmux.WaitFor({"KTP v3.02.09", "Esc: cancel", "Reg Domain", "[ Commit Changes ]"});
    ASSERT_NE(drawn, "") << tmux.Last();
    for (const std::string text :
         {"Test:            [Off", "Channel:         [1 ", "Connection Rate: [1 Mbps",
          "Tx Timeout:      [None", "[ Exit ]"}) {
        EXPECT_TRUE(Contains(drawn, text)) << text << "\n" << drawn;
    }

    // Tab to the Test list, then a letter, the arrow keys and digits choose.
    tmux.Keys({"Tab", "Tab", "r", "Down", "6", "Down", "m", "Right", "Right", "Right"});
    ASSERT_NE(tmux.WaitFor({"[Rx ", "[6 ", "[MCS 3(11)"}), "") << tmux.Last();

    // Back to "Commit Changes": an MCS rate is refused with an error box.
    tmux.Keys({"BTab", "BTab", "BTab", "Enter"});
    const std::string refused = tmux.WaitFor({"Must use N to support MCS rates", "[ OK ]"});
    ASSERT_NE(refused, "") << tmux.Last();
    EXPECT_TRUE(Contains(refused, "Error")) << refused;
    tmux.Keys({"Enter"});
    ASSERT_NE(tmux.WaitGone("[ OK ]"), "") << tmux.Last();
    EXPECT_TRUE(rig_.journal().Events("config-changed").empty())
        << "the refused commit staged a test";

    // Rate "6 Mbps", commit again: staging, then the two power-cycle prompts.
    tmux.Keys({"Tab", "Tab", "Tab", "6", "BTab", "BTab", "BTab", "Enter"});
    ASSERT_NE(tmux.WaitFor({"Committing the selection"}), "") << tmux.Last();
    const std::string prompt =
        tmux.WaitFor({"Power Cycle Device to put into test mode", "[ OK ]"}, 15s);
    ASSERT_NE(prompt, "") << tmux.Last();
    EXPECT_TRUE(Contains(prompt, "Information")) << prompt;
    EXPECT_TRUE(Contains(prompt, "Enter: OK")) << "the wait's line stayed over the prompt";
    tmux.Keys({"Enter"});
    ASSERT_NE(tmux.WaitFor({"Click Ok to continue once the power cycle is complete"}), "")
        << tmux.Last();
    tmux.Keys({"Enter"});

    // Polling for test mode: the status line says what the dialog waits for, counts down
    // to giving up, and names the command that power-cycles this simulated card; keys
    // typed meanwhile do nothing (an Escape would otherwise cancel the dialog once the
    // wait is over).
    const std::string polling = tmux.WaitFor(
        {"Waiting for the handheld to come back in test mode: power-cycle it now",
         "up in 1:", "ktp-card --root " + rig_.root().string() + " power-cycle"});
    ASSERT_NE(polling, "") << tmux.Last();
    const int before = SecondsLeft(polling);
    EXPECT_GT(before, 100) << polling;
    EXPECT_LE(before, 120) << polling;
    tmux.Keys({"Escape"});
    std::this_thread::sleep_for(2200ms);
    const int after = SecondsLeft(tmux.Screen());
    EXPECT_GE(before - after, 2) << "the wait did not count down: " << before << " then " << after;

    const test::ProgramResult cycled =
        test::RunProgram({test::kKtpCard, "power-cycle", "--root", rig_.root().string()});
    ASSERT_EQ(cycled.exitCode, 0) << cycled.Both();
    // Test mode reached and 4 s later the dialog takes keys again, still open, with the
    // test on the status line and what Escape would do now.
    const std::string ready = tmux.WaitFor(
        {"Esc: close \u2014 the test keeps running", "KTP v3.02.09", "Rx  6 (2437 MHz)  6 Mbps"},
        15s);
    ASSERT_NE(ready, "") << tmux.Last();
    EXPECT_FALSE(Contains(ready, "gives up in")) << ready;
    const std::vector<std::string> starts = rig_.journal().Events("driver-start");
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_TRUE(Contains(starts[1], "\"card_state\": 4, \"mode\": 3, \"channel\": 6, \"rate\": 12"))
        << starts[1];

    // Exit: the off command, then the last prompt; Enter ends the program.
    tmux.Keys({"Right", "Enter"});
    const std::string leaving = tmux.WaitFor({"Power cycle then reset unit to fully get out"});
    ASSERT_NE(leaving, "") << tmux.Last();
    EXPECT_FALSE(Contains(leaving, "KTP v3.02.09")) << "the dialog stayed after Exit";
    tmux.Keys({"Enter"});
    ASSERT_NE(tmux.WaitFor({"[exited 0]"}), "") << tmux.Last();
    const std::vector<std::string> commands = rig_.journal().Events("test-command");
    ASSERT_FALSE(commands.empty());
    EXPECT_TRUE(Contains(commands.back(), "\"mode\": 0, \"channel\": 6, \"rate\": 12"))
        << commands.back();
    EXPECT_EQ(test::Dword(rig_.registry(), test::kGlobalConfigKey, u"FCCtest"), 0u);
}

TEST_F(TmuxSessionTest, EscapeClosesTheDialogWithoutTheExitSteps) {
    test::TmuxSession tmux(rig_.root(), Command());
    ASSERT_TRUE(tmux.ok()) << tmux.why();
    ASSERT_NE(tmux.WaitFor({"KTP v3.02.09", "Esc: cancel"}), "") << tmux.Last();
    tmux.Keys({"Escape"});
    ASSERT_NE(tmux.WaitFor({"[exited 0]"}), "") << tmux.Last();
    EXPECT_TRUE(rig_.journal().Events("test-command").empty()) << "a cancel sent the off command";
}

}  // namespace
}  // namespace ktp
