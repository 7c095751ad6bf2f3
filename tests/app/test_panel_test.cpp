// The live test panel's model on a virtual clock, the channels' frequencies, and the
// summary a run prints at its end.
#include "app/test_panel.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/channel_frequency.h"
#include "app/run_summary.h"
#include "support/virtual_clock.h"

namespace ktp {
namespace {

TEST(ChannelFrequencyTest, EachBandByItsOwnRule) {
    const struct {
        int32_t channel;
        int32_t mhz;
    } cases[] = {
        {1, 2412},  {6, 2437},  {13, 2472}, {14, 2484},  // 14 is off the 5 MHz grid
        {34, 5170}, {36, 5180}, {64, 5320}, {100, 5500}, {165, 5825},
        {0, 0},     {15, 0},    {33, 0},    {-36, 0},  // no channel
    };
    // Each band is checked at its edges. For example 36 gives 5000 + 5·36 = 5180 and 6 gives 2407
    // + 5·6 = 2437. Channels 15 and 33 lie between the bands and give 0.
    for (const auto& c : cases) EXPECT_EQ(ChannelFrequencyMhz(c.channel), c.mhz) << c.channel;
    EXPECT_EQ(ChannelWithFrequency(36), "36 (5180 MHz)");
    EXPECT_EQ(ChannelWithFrequency(14), "14 (2484 MHz)");
    // Channel 20 has no frequency (0), so only the number is printed, with no bracket.
    EXPECT_EQ(ChannelWithFrequency(20), "20");
}

class TestPanelTest : public ::testing::Test {
  protected:
    // The id is 7 so that it matches the figures' id in the running test. Every field a panel line
    // reads is filled here, so a test only changes what it checks.
    static TestRecorder::Progress Tx(uint64_t inTestModeMs, int32_t time) {
        TestRecorder::Progress tx;
        tx.id = 7;
        tx.mode = "Tx";
        tx.channel = 36;
        tx.rate = "6 Mbps";
        tx.time = time;
        tx.inTestModeMs = inTestModeMs;
        tx.datagramsOffered = 412345;
        tx.sendErrors = 0;
        return tx;
    }
    std::vector<std::string> Lines(const std::optional<TestRecorder::Progress>& test) {
        return panel_.Lines(test, clock_.NowMs());
    }

    test::VirtualClock clock_;
    TestPanel panel_;
};

TEST_F(TestPanelTest, NothingToShowWhenNothingRunsOrWaits) {
    EXPECT_TRUE(Lines(std::nullopt).empty());
    panel_.Waiting(PanelWait::kWifiToggle, 4000);
    panel_.DoneWaiting();
    EXPECT_TRUE(Lines(std::nullopt).empty());
}

TEST_F(TestPanelTest, PollForTestModeCountsDownToGivingUpAndNamesTheSimulatorsCommand) {
    // The deadline is absolute, in the clock's milliseconds. After 8000 ms, 112000 ms are left,
    // which prints as 1:52.
    panel_.Waiting(PanelWait::kTestMode, clock_.NowMs() + 120000);
    clock_.Sleep(8000);
    EXPECT_EQ(Lines(std::nullopt),
              std::vector<std::string>{"Waiting for the handheld to come back in test mode: "
                                       "power-cycle it now \u2014 gives up in 1:52"});
    // Rounded up: the last fraction of a second still shows 0:01.
    clock_.Sleep(111900);
    // A power-cycle command adds two lines under the countdown.
    panel_.SetPowerCycleCommand("ktp-card --root /tmp/r power-cycle");
    const std::vector<std::string> lines = Lines(std::nullopt);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].ends_with(" gives up in 0:01")) << lines[0];
    EXPECT_EQ(lines[1], "This card is simulated: power-cycle it with");
    EXPECT_EQ(lines[2], "ktp-card --root /tmp/r power-cycle");
    clock_.Sleep(5000);
    EXPECT_TRUE(Lines(std::nullopt)[0].ends_with(" gives up in 0:00"))
        << "past its deadline the wait shows no negative time";
}

TEST_F(TestPanelTest, RunningTxShowsFrequencyTimeOutAndThisTestsFiguresOnly) {
    PanelFigures figures;
    figures.id = 7;
    figures.offeredPerSecond = 81234;
    figures.air = AirSecond{"t", 81300, 80000, 560000, 0.99123};
    panel_.SetFigures(figures);
    // 7250 ms in test mode shows as 0:00:07, cut down to the second. The 10 s time-out has 2.75 s
    // left, which shows rounded up as 0:03. A duty cycle of 0.99123 prints as 99.1%.
    EXPECT_EQ(Lines(Tx(7250, 10)),
              (std::vector<std::string>{"Tx  36 (5180 MHz)  6 Mbps  in test mode 0:00:07  "
                                        "time-out in 0:03",
                                        "offered 81234/s, 412345 in all  air 80000 frames/s, "
                                        "duty cycle 99.1%"}));
    // "None" (60000 s) is no time-out; figures of another test are not this one's.
    TestRecorder::Progress next = Tx(3725999, 60000);
    // The panel's figures carry id 7, so this id 8 gets "-/s" for the rate and no air part.
    next.id = 8;
    next.sendErrors = 12;
    // 3725999 ms is 3725 s, which is 1 h 2 min 5 s.
    EXPECT_EQ(Lines(next), (std::vector<std::string>{"Tx  36 (5180 MHz)  6 Mbps  in test mode "
                                                     "1:02:05",
                                                     "offered -/s, 412345 in all (12 refused)"}));
    TestRecorder::Progress rx = Tx(1000, 0);
    rx.mode = "Rx";
    // Without datagrams offered, an Rx test prints no second line.
    rx.datagramsOffered.reset();
    rx.id = 9;
    EXPECT_EQ(Lines(rx), (std::vector<std::string>{"Rx  36 (5180 MHz)  6 Mbps  in test mode "
                                                   "0:00:01"}));
}

TEST_F(TestPanelTest, NoticeOfTheCardsEndStaysUntilCleared) {
    panel_.SetNotice(CardEndNotice("Tx", true, 10, "13:25:07"));
    panel_.Waiting(PanelWait::kGeneratorStop, 5000);
    // The notice comes before the wait's line, and each stays until it is cleared.
    EXPECT_EQ(Lines(std::nullopt), (std::vector<std::string>{
                                       "Tx ended by the card's 10 s time-out at 13:25:07",
                                       "Stopping the transmit generator \u2014 gives up in 0:05"}));
    panel_.ClearNotice();
    panel_.DoneWaiting();
    EXPECT_TRUE(Lines(std::nullopt).empty());
    EXPECT_EQ(CardEndNotice("Rx", false, 0, "09:00:00"),
              "Rx ended by the card (it left test mode) at 09:00:00");
}

TEST(RunSummaryTest, OneLinePerTestUnderAHeaderAndNothingForARunWithoutTests) {
    std::ostringstream none;
    // A run with no tests prints nothing, not even the header.
    PrintRunSummary(none, {});
    EXPECT_EQ(none.str(), "");

    std::ostringstream out;
    PrintRunSummary(
        out, {{"Tx", 36, "6 Mbps", 10412, 3528411u, 3500000u, 0.99123, "timeout"},
              {"Freq", 14, "11 Mbps", 46000, std::nullopt, std::nullopt, std::nullopt, "exit"}});
    // 10412 ms prints as 10.4 s and 0.99123 as 99.12%. Missing counts and duty cycle print as "-",
    // right-aligned in their columns.
    EXPECT_EQ(out.str(),
              "test  channel        rate      in test mode      offered   air frames    duty  end\n"
              "Tx    36 (5180 MHz)  6 Mbps          10.4 s      3528411      3500000  99.12%  "
              "timeout\n"
              "Freq  14 (2484 MHz)  11 Mbps         46.0 s            -            -       -  "
              "exit\n");
}

}  // namespace
}  // namespace ktp
