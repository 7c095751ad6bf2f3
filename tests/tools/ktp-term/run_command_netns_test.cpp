// The README's walkthrough as a new user does it, from the run command's own set-up: the
// simulator and ktp-term in a private network namespace with a veth pair, Tx on channel
// 36 at 6 Mbps, the power cycle, a while of flooding, Exit. No error box, the simulator's
// journal hears the flood on the air, the test record holds the test with its datagrams,
// and ktp-term's status line showed the test while it ran.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "base/utc_time.h"
#include "cardsim/card_control.h"
#include "handheld_session.h"
#include "support/private_netns.h"
#include "support/run_program.h"

namespace ktp {
namespace {

using namespace std::chrono_literals;
using test::Contains;

// The number the pattern's group holds, its thousands separators dropped.
int64_t Number(const std::string& text, const std::string& pattern) {
    std::smatch match;
    if (!std::regex_search(text, match, std::regex(pattern))) return -1;
    std::string digits = match[1];
    std::erase(digits, ',');
    return std::stoll(digits);
}

// The panel's datagrams offered so far.
constexpr char kOfferedInAll[] = R"(offered [-0-9,]+/s, ([0-9,]+) in all)";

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

// The air end's frame counter, read every 20 ms beside the test: an independent measure of
// when frames reached the air, kept apart from what KTP and the card say.
class AirWatch {
  public:
    explicit AirWatch(std::filesystem::path root)
        : thread_([this, root = std::move(root)](std::stop_token stop) {
              while (!stop.stop_requested()) {
                  const int64_t frames = AirFramesReceived(root);
                  {
                      std::lock_guard lock(mutex_);
                      readings_.emplace_back(std::chrono::system_clock::now(), frames);
                  }
                  std::this_thread::sleep_for(20ms);
              }
          }) {}
    // The counter at `at`: the last reading before it.
    int64_t At(WallTime at) {
        std::lock_guard lock(mutex_);
        int64_t frames = -1;
        for (const auto& [when, count] : readings_) {
            if (when > at) break;
            frames = count;
        }
        return frames;
    }
    // The first reading after which the counter never moved again.
    std::optional<WallTime> LastGrowth() {
        std::lock_guard lock(mutex_);
        std::optional<WallTime> last;
        for (size_t k = 1; k < readings_.size(); ++k) {
            if (readings_[k].second > readings_[k - 1].second) last = readings_[k].first;
        }
        return last;
    }

  private:
    std::mutex mutex_;
    std::vector<std::pair<WallTime, int64_t>> readings_;
    std::jthread thread_;
};

TEST_F(RunCommandNetnsTest, TxOnChannel36PowerCycleExitFloodsTheAirAndIsRecorded) {
    test::HandheldSession handheld;
    test::TmuxSession& tmux = handheld.tmux();
    ASSERT_TRUE(tmux.ok()) << tmux.why();
    ASSERT_NE(tmux.WaitFor({"KTP v3.02.09", "Esc: cancel"}, 20s), "")
        << tmux.Last() << handheld.Messages();
    AirWatch watch(handheld.root());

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
            return !lines.empty() && Number(lines.back(), R"("sent": (\d+))") > 0;
        },
        10s))
        << "no frames on the air";
    std::this_thread::sleep_for(1500ms);
    EXPECT_GT(Number(tmux.Screen(), kOfferedInAll), before) << tmux.Screen();
    // What the radio does, at a glance, and the duty cycle as a laboratory reads it: 6 Mbps
    // frames of 2072 us with 101.5 us of gaps between them.
    EXPECT_NE(tmux.WaitFor({"TRANSMITTING 5180 MHz 6 Mbps", " frames/s sent, ",
                            "duty cycle 95.3% (not continuous: +0.21 dB)"},
                           5s),
              "")
        << tmux.Last();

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
    EXPECT_TRUE(Contains(record,
                         "\"end\": \"exit\", \"end_cause\": \"Exit took the radio out "
                         "of its test\", \"test_mode_entered\": \""))
        << record;
    EXPECT_TRUE(Contains(record, "\"timing\": \"card\"")) << record;
    EXPECT_TRUE(Contains(record, "\"kind\": \"simulated\"")) << record;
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
    const int64_t heard = Number(air.back(), R"("arrived_total": (\d+))");
    EXPECT_GT(heard, 0);
    EXPECT_LE(heard, datagrams + 50);
    EXPECT_EQ(test::EventLines(journal, "driver-start").size(), 2u);

    // The air end counted, independently of KTP and the card, what the record says went out
    // while the card was in its test.
    const auto instant = [&](const std::string& name) {
        std::smatch match;
        std::regex_search(record, match, std::regex("\"" + name + "\": \"([^\"]+)\""));
        return match.empty() ? std::optional<WallTime>() : ParseUtc(match[1].str());
    };
    const auto entered = instant("test_mode_entered");
    const auto left = instant("test_mode_left");
    ASSERT_TRUE(entered && left) << record;
    const int64_t airInTest = watch.At(*left) - watch.At(*entered);
    EXPECT_NEAR(static_cast<double>(datagrams), static_cast<double>(airInTest),
                0.02 * static_cast<double>(airInTest))
        << record;
    EXPECT_TRUE(Contains(record, "\"duty_cycle\": 0.953")) << record;
    EXPECT_TRUE(Contains(record,
                         "\"duty_verdict\": \"not continuous\", "
                         "\"duty_correction_db\": 0.21"))
        << record;
}

// Tx on channel 36 at 6 Mbps with the card's own time-out, "10 sec", as a technician often
// does it: the handheld is power-cycled while the first box is still up, and the boxes are
// acknowledged 3 s later. The card's 10 s run from the power cycle. Everything KTP says of
// the test is the card's: the record's time in test mode is the card journal's, its end the
// time-out, the flood stops as the card ends (the air end hears nothing more 150 ms on), and
// the datagrams the record counts in the test are what the air got while the card was in
// it. The dialog stays open; the run's summary says so.
TEST_F(RunCommandNetnsTest, CardsTimeOutEndsTheTxTestAndStopsTheFlood) {
    test::HandheldSession handheld;
    test::TmuxSession& tmux = handheld.tmux();
    ASSERT_TRUE(tmux.ok()) << tmux.why();
    ASSERT_NE(tmux.WaitFor({"KTP v3.02.09", "Esc: cancel"}, 20s), "")
        << tmux.Last() << handheld.Messages();
    AirWatch air(handheld.root());

    tmux.Keys({"Tab", "Tab", "t", "Down", "3", "6", "Down", "6", "Down", "1", "0"});
    ASSERT_NE(tmux.WaitFor({"[Tx ", "[36 ", "[6 Mbps", "[10 sec"}), "") << tmux.Last();
    tmux.Keys({"BTab", "BTab", "BTab", "BTab", "Enter"});
    ASSERT_NE(tmux.WaitFor({"Power Cycle Device to put into test mode", "[ OK ]"}, 20s), "")
        << tmux.Last();
    const test::ProgramResult cycle =
        test::RunProgram({KTP_BUILD_DIR "/tools/ktp-card/ktp-card", "power-cycle", "--root",
                          handheld.root().string()});
    ASSERT_EQ(cycle.exitCode, 0) << cycle.Both();
    std::this_thread::sleep_for(3s);
    tmux.Keys({"Enter"});
    ASSERT_NE(tmux.WaitFor({"Click Ok to continue once the power cycle is complete"}), "")
        << tmux.Last();
    tmux.Keys({"Enter"});

    // In test mode on the card's clock, the time-out counting down from the power cycle:
    // 3 s went by before the boxes were acknowledged, 4 s of settling and the generator's
    // start follow, so the card's 10 s run out before a frame goes out.
    const std::string waiting =
        tmux.WaitFor({"TX TEST MODE 5180 MHz 6 Mbps, NOT TRANSMITTING",
                      "Tx  36 (5180 MHz)  6 Mbps  in test mode ", "time-out in 0:0"},
                     15s);
    ASSERT_NE(waiting, "") << tmux.Last() << handheld.Messages();
    EXPECT_FALSE(Contains(waiting, "(seen by KTP)")) << waiting;

    // The card's time-out: the panel says so, and the dialog stays.
    const std::string ended =
        tmux.WaitFor({"Tx ended by the card's 10 s time-out at ", "KTP v3.02.09"}, 20s);
    ASSERT_NE(ended, "") << tmux.Last();
    EXPECT_FALSE(Contains(ended, " in all")) << "the panel still shows the test running";
    std::this_thread::sleep_for(1500ms);
    const std::vector<std::string> testEnds = test::EventLines(handheld.Journal(), "test-end");
    ASSERT_EQ(testEnds.size(), 1u);
    const std::vector<std::string> starts = test::EventLines(handheld.Journal(), "driver-start");
    ASSERT_FALSE(starts.empty());
    const auto field = [](const std::string& line, const std::string& name) {
        std::smatch match;
        std::regex_search(line, match, std::regex("\"" + name + "\": \"([^\"]+)\""));
        return match.empty() ? std::optional<WallTime>() : ParseUtc(match[1].str());
    };
    const auto cardBegan = field(starts.back(), "at");
    const auto cardEnd = field(testEnds[0], "at");
    ASSERT_TRUE(cardBegan && cardEnd) << starts.back() << "\n" << testEnds[0];
    EXPECT_TRUE(Contains(testEnds[0], "\"cause\": \"timeout\"")) << testEnds[0];
    // No frame reached the air later than 150 ms after the card's end.
    const std::optional<WallTime> lastFrame = air.LastGrowth();
    if (lastFrame) {
        EXPECT_LE(*lastFrame - *cardEnd, 150ms)
            << "the flood went on after the card's time-out: last frame " << FormatUtc(*lastFrame)
            << ", card's end " << FormatUtc(*cardEnd);
    }

    tmux.Keys({"Right", "Enter"});
    ASSERT_NE(tmux.WaitFor({"Power cycle then reset unit to fully get out of test mode"}, 15s), "")
        << tmux.Last() << ::testing::PrintToString(handheld.Journal()) << handheld.Messages();
    tmux.Keys({"Enter"});
    // The run's summary, once the form is gone.
    std::string summary = tmux.WaitFor({"[exited 0]", "in test mode"}, 10s);
    ASSERT_NE(summary, "") << tmux.Last();
    // Wider than the terminal: its rows are the line, wrapped.
    std::erase(summary, '\n');
    EXPECT_TRUE(std::regex_search(
        summary, std::regex(R"(Tx +36 \(5180 MHz\) +6 Mbps +10\.[0-9] s +[0-9]+ .* timeout)")))
        << summary;

    const std::vector<std::string> records = handheld.Records();
    ASSERT_EQ(records.size(), 1u);
    const std::string& record = records[0];
    EXPECT_TRUE(Contains(record, "\"frequency_mhz\": 5180")) << record;
    EXPECT_TRUE(Contains(record, "\"end\": \"timeout\"")) << record;
    EXPECT_TRUE(Contains(record, "\"timeout_fired\": true")) << record;
    EXPECT_TRUE(Contains(record, "\"timing\": \"card\"")) << record;
    // The card's own period, to the millisecond, and within 0.3 s of what its journal says.
    EXPECT_EQ(field(record, "test_mode_entered"), cardBegan) << record;
    EXPECT_EQ(field(record, "test_mode_left"), cardEnd) << record;
    std::smatch inTestMode;
    ASSERT_TRUE(std::regex_search(record, inTestMode, std::regex(R"("in_test_mode_s": ([0-9.]+))")))
        << record;
    const double cardSeconds = std::chrono::duration<double>(*cardEnd - *cardBegan).count();
    EXPECT_NEAR(std::stod(inTestMode[1]), cardSeconds, 0.3) << record;
    EXPECT_NEAR(cardSeconds, 10.0, 0.1);
    // The datagrams of the test are the frames the air got while the card was in its test:
    // none here, and the record says so rather than counting the late flood as the test's.
    const int64_t inTest = Number(record, R"("datagrams": (\d+))");
    const int64_t airInTest = air.At(*cardEnd) - air.At(*cardBegan);
    EXPECT_NEAR(static_cast<double>(inTest), static_cast<double>(airInTest),
                std::max(2.0, 0.02 * static_cast<double>(airInTest)))
        << record;
    if (airInTest == 0) {
        EXPECT_TRUE(Contains(record, "\"no_frames_in_test\": true")) << record;
        EXPECT_TRUE(Contains(record, "\"air_frames\": 0")) << record;
    }
}

}  // namespace
}  // namespace ktp
