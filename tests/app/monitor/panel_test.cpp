// The live test panel's model on a virtual clock, the channels' frequencies, and the
// summary a run prints at its end.
#include "app/monitor/panel.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/channel_frequency.h"
#include "app/run_summary.h"
#include "support/virtual_clock.h"

namespace ktp {
namespace {

// ChannelFrequencyMhz follows two grids: 2.4 GHz channels 1–13 at 2407 + 5·n (13 gives 2472), 14
// alone at 2484, and 5 GHz channels at 5000 + 5·n (36 gives 5180, 165 gives 5825); any channel it
// does not know gives 0.
TEST(ChannelFrequencyTest, EachBandByItsOwnRule) {
    const struct {
        int32_t channel;
        int32_t mhz;
    } cases[] = {
        {1, 2412},  {6, 2437},  {13, 2472}, {14, 2484},  // 14 is off the 5 MHz grid
        {34, 5170}, {36, 5180}, {64, 5320}, {100, 5500}, {165, 5825},
        {0, 0},     {15, 0},    {33, 0},    {-36, 0},  // no channel
    };
    // Streaming the channel after the check names the failing case in the report.
    for (const auto& c : cases) EXPECT_EQ(ChannelFrequencyMhz(c.channel), c.mhz) << c.channel;
    EXPECT_EQ(ChannelWithFrequency(36), "36 (5180 MHz)");
    EXPECT_EQ(ChannelWithFrequency(14), "14 (2484 MHz)");
    // A channel with no known frequency prints as the bare number, without the MHz part.
    EXPECT_EQ(ChannelWithFrequency(20), "20");
}

// The panel never reads a clock itself: each call to Lines passes the virtual clock's now, so
// countdowns move only when a test calls Sleep.
class TestPanelTest : public ::testing::Test {
  protected:
    // Builds test 7 as Tx on channel 36 at 6 Mbps, with 412,345 datagrams offered; each case sets
    // its own time in test mode and the card's time-out in seconds.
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

TEST_F(TestPanelTest, TheStateLineSaysWhatTheRadioDoesAtAGlance) {
    // With no test, notice, wait or silence the panel adds no lines; a notice alone still brings a
    // state headline.
    EXPECT_TRUE(Lines(std::nullopt).empty()) << "nothing runs or waits: the dialog as it was";
    panel_.SetNotice("Tx ended by the card's 10 s time-out at 13:25:07");
    EXPECT_EQ(Lines(std::nullopt)[0], "NOT IN TEST MODE");
    panel_.ClearNotice();
    TestRecorder::Progress tx = Tx(1000, 10);
    // Test mode without flooding is named apart from transmitting, so a stalled generator shows at
    // a glance.
    EXPECT_EQ(Lines(tx)[0], "TX TEST MODE 5180 MHz 6 Mbps, NOT TRANSMITTING");
    tx.flooding = true;
    EXPECT_EQ(Lines(tx)[0], "TRANSMITTING 5180 MHz 6 Mbps");
    EXPECT_EQ(TestPanel::StateOf(tx), PanelState::kTransmitting);
    TestRecorder::Progress freq = Tx(1000, 10);
    freq.mode = "Freq";
    freq.channel = 6;
    EXPECT_EQ(Lines(freq)[0], "CARRIER 2437 MHz");
    TestRecorder::Progress rx = Tx(1000, 10);
    rx.mode = "Rx";
    rx.channel = 149;
    // Channel 149 gives 5000 + 5·149 = 5745 MHz.
    EXPECT_EQ(Lines(rx)[0], "RECEIVING 5745 MHz");
    EXPECT_EQ(Grouped(0), "0");
    EXPECT_EQ(Grouped(999), "999");
    EXPECT_EQ(Grouped(1291240), "1,291,240");
    EXPECT_EQ(TextBar(0.5, 10), "[#####-----]");
    // A fraction above 1 fills the bar and does not overflow it.
    EXPECT_EQ(TextBar(2.0, 4), "[####]");
}

TEST_F(TestPanelTest, PollForTestModeCountsDownSaysWhatAShortTimeOutGivesAndNamesTheCommand) {
    panel_.SetCommitted("Tx", 10);
    // Waiting takes a deadline and a start on the same millisecond clock; after 8 s of 120 s, 112
    // s remain, shown as 1:52.
    panel_.Waiting(PanelWait::kTestMode, clock_.NowMs() + 120000, clock_.NowMs());
    clock_.Sleep(8000);
    std::vector<std::string> lines = Lines(std::nullopt);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1],
              "Waiting for the handheld to come back in test mode: power-cycle it now \u2014 "
              "gives up in 1:52");
    EXPECT_EQ(lines[2], "waited [#-------------------]");
    EXPECT_EQ(lines[3],
              "The card's 10 s time-out starts at the power cycle; the flood starts about 6.5 s "
              "after KTP sees test mode: at most about 3.5 s of transmitting");
    // Rounded up: the last fraction of a second still shows 0:01.
    clock_.Sleep(111900);
    panel_.SetPowerCycleCommand("ktp-card --root /tmp/r power-cycle");
    // With a power-cycle command set, the hint becomes one line saying the card is simulated and a
    // second holding the command, so the panel has five lines.
    panel_.SetCommitted("Tx", 60000);
    lines = Lines(std::nullopt);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(lines[1].ends_with(" gives up in 0:01")) << lines[1];
    // At 119.9 s of 120 s all 20 cells are filled.
    EXPECT_EQ(lines[2], "waited [####################]");
    EXPECT_EQ(lines[3], "This card is simulated: power-cycle it with");
    EXPECT_EQ(lines[4], "ktp-card --root /tmp/r power-cycle");
    // This puts the clock 4.9 s past the deadline.
    clock_.Sleep(5000);
    EXPECT_TRUE(Lines(std::nullopt)[1].ends_with(" gives up in 0:00"))
        << "past its deadline the wait shows no negative time";
}

TEST_F(TestPanelTest, TimesAreTheCardsWhereItTellsThemAndTheDutyCycleCarriesItsVerdict) {
    PanelFigures figures;
    figures.id = 7;
    figures.offeredPerSecond = 81234;
    // The figures carry test id 7, which matches the progress built by Tx, so the offered rate
    // shows.
    panel_.SetFigures(figures);
    // Without the card's word: KTP's own sighting, and the time-out only roughly.
    EXPECT_EQ(Lines(Tx(7250, 10)),
              (std::vector<std::string>{"TX TEST MODE 5180 MHz 6 Mbps, NOT TRANSMITTING",
                                        "Tx  36 (5180 MHz)  6 Mbps  in test mode 0:00:07 (seen by "
                                        "KTP)  time-out in about 0:03",
                                        "offered 81,234/s, 412,345 in all"}));
    TestRecorder::Progress tx = Tx(7250, 10);
    tx.cardTiming = true;
    tx.flooding = true;
    // The deadline is on the system clock, not the virtual one, so the time-out is counted from
    // the wall time.
    tx.deadline = std::chrono::system_clock::now() + std::chrono::milliseconds(2500);
    CardAir air;
    air.sent = 460;
    air.dropped = 80774;
    air.dutyCycle = 0.9533;
    air.sentTotal = 1150;
    tx.air = air;
    std::vector<std::string> lines = Lines(tx);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "Tx  36 (5180 MHz)  6 Mbps  in test mode 0:00:07  time-out in 0:03");
    EXPECT_EQ(lines[2], "time-out [###############-----]");
    EXPECT_EQ(lines[3],
              "offered 81,234/s, 412,345 in all  air 460 frames/s sent, 80,774 dropped  duty "
              "cycle 95.3% (not continuous: +0.21 dB)");
    // Figures of another test are not this one's; a carrier is a carrier.
    TestRecorder::Progress freq = Tx(1000, 60000);
    // Id 8 does not match the figures set above, so no offered rate shows, and with
    // datagramsOffered cleared no offered line appears.
    freq.id = 8;
    freq.mode = "Freq";
    freq.channel = 6;
    freq.datagramsOffered.reset();
    CardAir carrier;
    carrier.carrier = true;
    freq.air = carrier;
    lines = Lines(freq);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "carrier on 2437 MHz, duty cycle 100% (continuous)");
}

TEST_F(TestPanelTest, NoticesOfTheCardsEndAndSilenceStay) {
    panel_.SetNotice(CardEndNotice("Tx", "the card's 10 s time-out", "13:25:07"));
    // The wait runs from 0 to 5000 ms on the virtual clock, so it shows 0:05 when no time has
    // passed.
    panel_.Waiting(PanelWait::kGeneratorStop, 5000, 0);
    std::vector<std::string> lines = Lines(std::nullopt);
    // The headline, the notice, the wait and its bar.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "Tx ended by the card's 10 s time-out at 13:25:07");
    EXPECT_TRUE(lines[2].starts_with("Stopping the transmit generator \u2014 gives up in 0:05"));
    panel_.ClearNotice();
    panel_.DoneWaiting();
    panel_.SetSilence(std::chrono::system_clock::now());
    lines = Lines(std::nullopt);
    // Silence alone still brings the headline.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].starts_with("The card does not answer (since ")) << lines[1];
    panel_.SetSilence(std::nullopt);
    EXPECT_TRUE(Lines(std::nullopt).empty());
}

TEST(RunSummaryTest, OneLinePerTestUnderAHeaderAndNothingForARunWithoutTests) {
    std::ostringstream none;
    // A run without tests prints not even the header.
    PrintRunSummary(none, {});
    EXPECT_EQ(none.str(), "");

    std::ostringstream out;
    PrintRunSummary(
        out, {{"Tx", 36, "6 Mbps", 10412, 3528411u, 3500000u, 0.99123, "timeout"},
              {"Freq", 14, "11 Mbps", 46000, std::nullopt, std::nullopt, std::nullopt, "exit"}});
    EXPECT_EQ(out.str(),
              "test  channel        rate      in test mode      offered   air frames    duty  end\n"
              "Tx    36 (5180 MHz)  6 Mbps          10.4 s      3528411      3500000  99.12%  "
              "timeout\n"
              "Freq  14 (2484 MHz)  11 Mbps         46.0 s            -            -       -  "
              "exit\n");
}

}  // namespace
}  // namespace ktp
