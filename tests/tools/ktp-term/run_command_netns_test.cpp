// The README's walkthrough as a new user does it, from the run command's own set-up: the
// simulator and ktp-term in a private network namespace with a veth pair, Tx on channel
// 36 at 6 Mbps, the power cycle, a while of flooding, Exit. No error box, the simulator's
// journal hears the flood on the air, the test record holds the test with its datagrams,
// and ktp-term's status line showed the test while it ran.
#include <gtest/gtest.h>

#include <regex>

#include "handheld_session.h"
#include "support/private_netns.h"
#include "support/run_program.h"

namespace ktp {
namespace {

using namespace std::chrono_literals;
using test::Contains;

int64_t Number(const std::string& text, const std::string& pattern) {
    std::smatch match;
    return std::regex_search(text, match, std::regex(pattern)) ? std::stoll(match[1]) : -1;
}

class RunCommandNetnsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (test::RunProgram({"tmux", "-V"}).exitCode != 0) {
            GTEST_SKIP() << "tmux is not installed (scripts/deps.sh test installs it)";
        }
        std::string why;
        if (!test::Shell("unshare -rn ip link show lo", &why)) {
            GTEST_SKIP() << "cannot make a private network namespace here: " << why;
        }
    }
};

TEST_F(RunCommandNetnsTest, TxOnChannel36PowerCycleExitFloodsTheAirAndIsRecorded) {
    test::HandheldSession handheld;
    test::TmuxSession& tmux = handheld.tmux();
    ASSERT_TRUE(tmux.ok()) << tmux.why();
    ASSERT_NE(tmux.WaitFor({"KTP v3.02.09", "Esc: cancel"}, 20s), "")
        << tmux.Last() << handheld.Messages();

    // Test "Tx", Channel "36", Connection Rate "6 Mbps", Tx Timeout "None"; Commit.
    tmux.Keys({"Tab", "Tab", "t", "Down", "3", "6", "Down", "6", "Down", "N"});
    ASSERT_NE(tmux.WaitFor({"[Tx ", "[36 ", "[6 Mbps", "[None"}), "") << tmux.Last();
    tmux.Keys({"BTab", "BTab", "BTab", "BTab", "Enter"});
    ASSERT_NE(tmux.WaitFor({"Power Cycle Device to put into test mode", "[ OK ]"}, 20s), "")
        << tmux.Last();
    tmux.Keys({"Enter"});
    ASSERT_NE(tmux.WaitFor({"Click Ok to continue once the power cycle is complete"}), "")
        << tmux.Last();
    tmux.Keys({"Enter"});
    // The power cycle as the README gives it, from outside the namespace.
    const test::ProgramResult cycle =
        test::RunProgram({KTP_BUILD_DIR "/tools/ktp-card/ktp-card", "power-cycle", "--root",
                          handheld.root().string()});
    ASSERT_EQ(cycle.exitCode, 0) << cycle.Both();

    // The test runs: the status line tells it, and its figures move.
    const std::string running =
        tmux.WaitFor({"Tx on channel 36 at 6 Mbps, ", " datagrams sent", "KTP v3.02.09"}, 30s);
    ASSERT_NE(running, "") << tmux.Last() << handheld.Messages();
    const int64_t before = Number(running, R"(, (\d+) datagrams sent)");
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            const auto lines = test::EventLines(handheld.Journal(), "air");
            return !lines.empty() && Number(lines.back(), R"("frames": (\d+))") > 0;
        },
        10s))
        << "no frames on the air";
    std::this_thread::sleep_for(1500ms);
    EXPECT_GT(Number(tmux.Screen(), R"(, (\d+) datagrams sent)"), before) << tmux.Screen();

    // Exit: the generator stops at once, no error box, the last reminder, the end.
    tmux.Keys({"Right", "Enter"});
    const std::string leaving =
        tmux.WaitFor({"Power cycle then reset unit to fully get out of test mode"}, 15s);
    ASSERT_NE(leaving, "") << tmux.Last();
    EXPECT_FALSE(Contains(leaving, "Error")) << leaving;
    tmux.Keys({"Enter"});
    ASSERT_NE(tmux.WaitFor({"[exited 0]"}), "") << tmux.Last();

    // The test record: this test, ended by Exit, with the datagrams the generator offered.
    const std::vector<std::string> records = handheld.Records();
    ASSERT_EQ(records.size(), 1u);
    const std::string& record = records[0];
    EXPECT_TRUE(Contains(record, "\"adapter\": \"NRXQB7TX1\"")) << record;
    EXPECT_TRUE(Contains(record, "\"mode\": \"Tx\", \"channel\": 36, \"rate\": \"6 Mbps\""))
        << record;
    EXPECT_TRUE(Contains(record, "\"end\": \"exit\", \"datagrams\": ")) << record;
    const int64_t datagrams = Number(record, R"("datagrams": (\d+))");
    EXPECT_GT(datagrams, before);

    // The journal: every line timed, the air heard the test on its channel and rate, and
    // no more of it than the generator offered (a few frames of the link's own aside).
    const std::vector<std::string> journal = handheld.Journal();
    for (const std::string& line : journal) {
        EXPECT_TRUE(Contains(line, "{\"event\": \"")) << "not a journal line: " << line;
        EXPECT_TRUE(Contains(line, "\", \"at\": \"")) << line;
    }
    const std::vector<std::string> air = test::EventLines(journal, "air");
    ASSERT_FALSE(air.empty());
    for (const std::string& line : air) {
        EXPECT_TRUE(Contains(line, "\"mode\": 1, \"channel\": 36, \"rate\": 12")) << line;
    }
    const int64_t heard = Number(air.back(), R"("frames_total": (\d+))");
    EXPECT_GT(heard, 0);
    EXPECT_LE(heard, datagrams + 50);
    EXPECT_EQ(test::EventLines(journal, "driver-start").size(), 2u);
}

}  // namespace
}  // namespace ktp
