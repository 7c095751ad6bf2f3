// The README's walkthrough as a new user does it, from the run command's own set-up: the
// simulator and ktp-term in a private network namespace with a veth pair, Tx on channel
// 36 at 6 Mbps, the power cycle, a while of flooding, Exit. No error box, the simulator's
// journal hears the flood on the air, the test record holds the test with its datagrams,
// and ktp-term's status line showed the test while it ran.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "base/utc_time.h"
#include "cardsim/card_control.h"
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

// The panel's datagrams offered so far.
constexpr char kOfferedInAll[] = R"(offered [-0-9]+/s, (\d+) in all)";

// The frames the air end has received, from the simulator's network namespace as
// /proc shows it to its owner (the test's own process is outside that namespace).
int64_t AirFramesReceived(const std::filesystem::path& root) {
    std::ifstream pidFile(root / "ktp-card.pid");
    long pid = 0;
    if (!(pidFile >> pid)) return -1;
    std::ifstream dev("/proc/" + std::to_string(pid) + "/net/dev");
    for (std::string line; std::getline(dev, line);) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos || line.substr(0, colon).find("mon0") == std::string::npos) {
            continue;
        }
        std::istringstream fields(line.substr(colon + 1));
        int64_t bytes = 0, packets = 0;
        if (fields >> bytes >> packets) return packets;
    }
    return -1;
}

// The simulator's air reading, where it has one: nothing when the simulator has no air
// command or no reading.
std::optional<std::string> AirReading(const std::filesystem::path& root, std::string* why) {
    std::string answer;
    if (!cardsim::SendCardCommand(root, cardsim::CardCommand::kAir, &answer, why)) {
        return std::nullopt;
    }
    return answer;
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
        tmux.WaitFor({"Tx  36 (5180 MHz)  6 Mbps  in test mode ", " in all", "KTP v3.02.09"}, 30s);
    ASSERT_NE(running, "") << tmux.Last() << handheld.Messages();
    const int64_t before = Number(running, kOfferedInAll);
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            const auto lines = test::EventLines(handheld.Journal(), "air");
            return !lines.empty() && Number(lines.back(), R"("frames": (\d+))") > 0;
        },
        10s))
        << "no frames on the air";
    std::this_thread::sleep_for(1500ms);
    EXPECT_GT(Number(tmux.Screen(), kOfferedInAll), before) << tmux.Screen();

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
    EXPECT_TRUE(Contains(record, "\"end\": \"exit\", \"test_mode_entered\": \"")) << record;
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

// Tx on channel 36 at 6 Mbps with the card's own time-out, "10 sec": the card ends the test
// 10 s after the power cycle. Within 2 s of that the flood has stopped (the air end hears
// nothing more), the status line says the time-out ended it, the dialog stays open, and the
// record files the end as the time-out's, about 10 s in test mode. The run's summary says so.
TEST_F(RunCommandNetnsTest, CardsTimeOutEndsTheTxTestAndStopsTheFlood) {
    test::HandheldSession handheld;
    test::TmuxSession& tmux = handheld.tmux();
    ASSERT_TRUE(tmux.ok()) << tmux.why();
    ASSERT_NE(tmux.WaitFor({"KTP v3.02.09", "Esc: cancel"}, 20s), "")
        << tmux.Last() << handheld.Messages();

    tmux.Keys({"Tab", "Tab", "t", "Down", "3", "6", "Down", "6", "Down", "1", "0"});
    ASSERT_NE(tmux.WaitFor({"[Tx ", "[36 ", "[6 Mbps", "[10 sec"}), "") << tmux.Last();
    tmux.Keys({"BTab", "BTab", "BTab", "BTab", "Enter"});
    ASSERT_NE(tmux.WaitFor({"Power Cycle Device to put into test mode", "[ OK ]"}, 20s), "")
        << tmux.Last();
    tmux.Keys({"Enter"});
    ASSERT_NE(tmux.WaitFor({"Click Ok to continue once the power cycle is complete"}), "")
        << tmux.Last();
    tmux.Keys({"Enter"});
    // The poll says what it waits for, when it gives up and how to power-cycle this card.
    const std::string command = "ktp-card --root " + handheld.root().string() + " power-cycle";
    ASSERT_NE(tmux.WaitFor({"Waiting for the handheld to come back in test mode",
                            "gives up in 1:", command}),
              "")
        << tmux.Last();
    const test::ProgramResult cycle =
        test::RunProgram({KTP_BUILD_DIR "/tools/ktp-card/ktp-card", "power-cycle", "--root",
                          handheld.root().string()});
    ASSERT_EQ(cycle.exitCode, 0) << cycle.Both();

    // The flood: the channel with its frequency, the time-out counting down, the datagrams
    // offered each second and in all; the air each second where the simulator reports it.
    const std::string flooding = tmux.WaitFor(
        {"Tx  36 (5180 MHz)  6 Mbps  in test mode ", "time-out in 0:0", " in all"}, 15s);
    ASSERT_NE(flooding, "") << tmux.Last() << handheld.Messages();
    std::string noAir;
    const bool airKnown = AirReading(handheld.root(), &noAir).has_value();
    if (airKnown) {
        EXPECT_NE(tmux.WaitFor({" frames/s, duty cycle "}, 5s), "") << tmux.Last();
    }

    // The card's time-out: the panel says so, and the dialog stays.
    const std::string ended =
        tmux.WaitFor({"Tx ended by the card's 10 s time-out at ", "KTP v3.02.09"}, 20s);
    ASSERT_NE(ended, "") << tmux.Last();
    EXPECT_FALSE(Contains(ended, " in all")) << "the panel still shows the test running";
    const std::vector<std::string> testEnds = test::EventLines(handheld.Journal(), "test-end");
    ASSERT_EQ(testEnds.size(), 1u);
    // The flood has stopped: nothing more reaches the air end.
    const int64_t heardAtEnd = AirFramesReceived(handheld.root());
    std::this_thread::sleep_for(1500ms);
    const int64_t heardLater = AirFramesReceived(handheld.root());
    ASSERT_GT(heardAtEnd, 1000) << "the flood never reached the air end";
    EXPECT_LT(heardLater - heardAtEnd, 20) << "the flood went on after the card's time-out";
    if (airKnown) {
        const std::optional<std::string> after = AirReading(handheld.root(), &noAir);
        EXPECT_TRUE(!after || Number(*after, R"("on_air": (\d+))") == 0)
            << "the air still counts frames: " << *after;
    }

    tmux.Keys({"Right", "Enter"});
    ASSERT_NE(tmux.WaitFor({"Power cycle then reset unit to fully get out of test mode"}, 15s), "")
        << tmux.Last();
    tmux.Keys({"Enter"});
    // The run's summary, once the form is gone.
    std::string summary = tmux.WaitFor({"[exited 0]", "in test mode"}, 10s);
    ASSERT_NE(summary, "") << tmux.Last();
    // Wider than the terminal: its rows are the line, wrapped.
    std::erase(summary, '\n');
    EXPECT_TRUE(std::regex_search(
        summary, std::regex(R"(Tx +36 \(5180 MHz\) +6 Mbps +1[01]\.[0-9] s +[0-9]+ .* timeout)")))
        << summary;

    const std::vector<std::string> records = handheld.Records();
    ASSERT_EQ(records.size(), 1u);
    const std::string& record = records[0];
    EXPECT_TRUE(Contains(record, "\"frequency_mhz\": 5180")) << record;
    EXPECT_TRUE(Contains(record, "\"end\": \"timeout\"")) << record;
    EXPECT_TRUE(Contains(record, "\"timeout_fired\": true")) << record;
    const std::smatch inTestMode = [&] {
        std::smatch match;
        std::regex_search(record, match, std::regex(R"("in_test_mode_s": ([0-9.]+))"));
        return match;
    }();
    ASSERT_FALSE(inTestMode.empty()) << record;
    EXPECT_NEAR(std::stod(inTestMode[1]), 10.0, 1.5) << record;
    // Filed within 2 s of the card's own end, the flood stopped before it.
    const auto field = [](const std::string& line, const std::string& name) {
        std::smatch match;
        std::regex_search(line, match, std::regex("\"" + name + "\": \"([^\"]+)\""));
        return match.empty() ? std::optional<WallTime>() : ParseUtc(match[1].str());
    };
    const auto cardEnd = field(testEnds[0], "at");
    const auto left = field(record, "test_mode_left");
    ASSERT_TRUE(cardEnd && left) << testEnds[0] << "\n" << record;
    EXPECT_LE(*left - *cardEnd, 2s) << testEnds[0] << "\n" << record;
    EXPECT_GE(*left, *cardEnd);
    if (!airKnown) {
        GTEST_SKIP() << "the simulator answers no air reading (" << noAir
                     << "): the panel's air figures and the record's air_frames and duty_cycle "
                        "were not checked";
    }
    EXPECT_GT(Number(record, R"("air_frames": (\d+))"), 0) << record;
    EXPECT_TRUE(std::regex_search(record, std::regex(R"("duty_cycle": [01]\.[0-9]{4})"))) << record;
}

}  // namespace
}  // namespace ktp
