// The card's transmitter: what it sends of a flood, what it drops, and the duty cycle a
// laboratory reads off it (the gaps between frames off), against figures worked by hand.
#include "cardsim/transmitter.h"

#include <gtest/gtest.h>

#include "card/duty_cycle.h"
#include "cardsim/air_reading.h"

namespace ktp::cardsim {
namespace {

constexpr uint64_t kFlood = 1514;  // bytes of one frame of the test flood

// A second of 50-ms ticks, `perTick` flood frames arriving in each.
AirFigures OneSecond(int32_t rateCode, uint64_t perTick) {
    auto transmitter = Transmitter::ForRate(rateCode);
    EXPECT_TRUE(transmitter);
    AirFigures figures;
    for (int tick = 0; tick < 20; ++tick) {
        figures.Add(transmitter->Offer(perTick, perTick * kFlood, 50000));
    }
    return figures;
}

TEST(TransmitterTest, AFloodIsSentAsTheChannelAllowsWithTheLaboratorysDutyCycle) {
    struct Case {
        const char* what;
        int32_t rateCode;
        uint64_t sent;        // frames a saturated second carries
        double dutyCycle;     // frame / (frame + gaps)
        double correctionDb;  // 10 log10(1/x)
    };
    const Case cases[] = {
        // 2072 us a frame, 101.5 us of gaps: 1e6 / 2173.5 = 460.1 frames; 2072 / 2173.5.
        {"6 Mbps", 12, 460, 0.9533, 0.208},
        // 1310 us and 360 us: 598.8 frames; 1310 / 1670.
        {"11 Mbps", 22, 598, 0.7844, 1.054},
        // 248 us and 101.5 us: 2861.2 frames; 248 / 349.5.
        {"54 Mbps", 108, 2861, 0.7096, 1.490},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AirFigures second = OneSecond(c.rateCode, 20000);  // 400,000 frames a second
        EXPECT_EQ(second.sent, c.sent);
        EXPECT_EQ(second.arrived, 400000u);
        // What was neither sent nor left in the ring was dropped.
        EXPECT_EQ(second.dropped, second.arrived - second.sent - Transmitter::kQueueFrames);
        ASSERT_TRUE(second.DutyCycle());
        EXPECT_NEAR(*second.DutyCycle(), c.dutyCycle, 0.0005);
        EXPECT_FALSE(IsContinuous(*second.DutyCycle()));
        EXPECT_NEAR(DutyCorrectionDb(*second.DutyCycle()), c.correctionDb, 0.001);
    }
}

TEST(TransmitterTest, ALightFloodIsAllSentAndTheIdleChannelBanksNoTime) {
    auto transmitter = Transmitter::ForRate(12);
    ASSERT_TRUE(transmitter);
    // 10 frames in 50 ms fit easily (23 would): all go, nothing waits, nothing is dropped.
    const TransmitterTick light = transmitter->Offer(10, 10 * kFlood, 50000);
    EXPECT_EQ(light.sent, 10u);
    EXPECT_EQ(light.dropped, 0u);
    EXPECT_EQ(transmitter->queued(), 0u);
    // Busy only while it sent: the duty cycle is the frames' own share, not diluted by idle.
    EXPECT_DOUBLE_EQ(light.onUs, 10 * 2072.0);
    EXPECT_DOUBLE_EQ(light.spanUs, 10 * 2173.5);
    // An idle second does not let a later burst through faster than the channel.
    EXPECT_EQ(transmitter->Offer(0, 0, 1000000).sent, 0u);
    EXPECT_EQ(transmitter->Offer(1000, 1000 * kFlood, 50000).sent, 23u);
    EXPECT_EQ(transmitter->queued(), Transmitter::kQueueFrames);
    // The ring drains when the flood stops.
    EXPECT_EQ(transmitter->Offer(0, 0, 50000).sent, 23u);
    EXPECT_FALSE(Transmitter::ForRate(7)) << "no PHY runs at 3.5 Mbps";
}

TEST(AirTallyTest, TheTestsAirCountsFromItsBaselineAndTellsTheStartUpApart) {
    using namespace std::chrono_literals;
    const TestSettings tx{1, 36, 12, 10, 10};
    const auto steady = std::chrono::steady_clock::time_point{} + 100s;
    const WallTime wall = WallTime{} + 1000000s;
    // 7 s before the first frame arrives; what the interface counted before the test is not
    // the test's.
    AirTally tally(tx, 2, wall, steady, {5000, 5000 * kFlood});
    tally.Tick({5000, 5000 * kFlood}, steady + 7s, wall + 7s);
    tally.Tick({5000 + 20000, (5000 + 20000) * kFlood}, steady + 7050ms, wall + 7050ms);
    const AirReading reading = tally.Read(wall + 7050ms, true);
    EXPECT_EQ(reading.total.arrived, 20000u);
    EXPECT_EQ(reading.total.sent, 23u);
    ASSERT_TRUE(reading.firstFrame);
    EXPECT_EQ(*reading.firstFrame, wall + 7s);
    EXPECT_NEAR(reading.startupS, 7.0, 1e-9);
    EXPECT_TRUE(reading.final);
    // A Freq test is a carrier: the whole time on.
    AirTally carrier({3, 6, 12, 10, 10}, 3, wall, steady, {});
    carrier.Tick({10, 10 * kFlood}, steady + 1s, wall + 1s);
    const AirReading freq = carrier.Read(wall + 1s, false);
    EXPECT_TRUE(freq.carrier);
    EXPECT_EQ(freq.second.sent, 0u);
    EXPECT_NE(AirFields(freq).str().find("\"duty_cycle\": 1.0000"), std::string::npos);
}

}  // namespace
}  // namespace ktp::cardsim
