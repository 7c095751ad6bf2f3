// The airtime model against airtimes worked out by hand from the 802.11 PHY timing.
#include "cardsim/air_time.h"

#include <gtest/gtest.h>

namespace ktp::cardsim {
namespace {

TEST(AirTimeTest, EthernetFrameBecomesItsWifiFrame) {
    // 1514 - 14 (Ethernet header) + 24 (MAC header) + 8 (LLC/SNAP) + 4 (FCS).
    EXPECT_EQ(WifiFrameBytes(1514), 1536u);
    // The shortest frame the air end counts, 60 bytes: 46 + 36.
    EXPECT_EQ(WifiFrameBytes(60), 82u);
    // Less than a header (a counter read mid-frame): the headers alone.
    EXPECT_EQ(WifiFrameBytes(0), 36u);
}

TEST(AirTimeTest, FrameAirtimesMatchTheHandComputedOnes) {
    struct Case {
        int32_t rateCode;
        uint64_t wifiBytes;
        double frameUs;
        double gapUs;
    };
    // OFDM gap: DIFS 16 + 2 * 9 = 34, mean backoff 15 / 2 * 9 = 67.5, so 101.5.
    // DSSS gap: DIFS 10 + 2 * 20 = 50, mean backoff 31 / 2 * 20 = 310, so 360.
    const Case cases[] = {
        // 6 Mbps, 24 bits a symbol: 16 + 8 * 1536 + 6 = 12310 bits, 12310 / 24 = 512.9 -> 513
        // symbols; 20 + 4 * 513 = 2072.
        {12, 1536, 2072, 101.5},
        // 24 Mbps, 96 bits a symbol: 12310 / 96 = 128.2 -> 129; 20 + 516 = 536.
        {48, 1536, 536, 101.5},
        // 54 Mbps, 216 bits a symbol: 12310 / 216 = 56.99 -> 57; 20 + 228 = 248.
        {108, 1536, 248, 101.5},
        // 6 Mbps, 82 bytes: 16 + 656 + 6 = 678 bits, 678 / 24 = 28.25 -> 29; 20 + 116 = 136.
        {12, 82, 136, 101.5},
        // 1 Mbps: 8 * 1536 = 12288 us; 192 + 12288 = 12480.
        {2, 1536, 12480, 360},
        // 2 Mbps: 12288 / 2 = 6144; 192 + 6144 = 6336.
        {4, 1536, 6336, 360},
        // 5.5 Mbps: 12288 / 5.5 = 2234.2 -> 2235; 192 + 2235 = 2427.
        {11, 1536, 2427, 360},
        // 11 Mbps: 12288 / 11 = 1117.1 -> 1118; 192 + 1118 = 1310.
        {22, 1536, 1310, 360},
        // 11 Mbps, 82 bytes: 656 / 11 = 59.6 -> 60; 192 + 60 = 252.
        {22, 82, 252, 360},
    };
    for (const Case& c : cases) {
        const auto timing = FrameTiming(c.rateCode, c.wifiBytes);
        ASSERT_TRUE(timing) << c.rateCode;
        EXPECT_DOUBLE_EQ(timing->frameUs, c.frameUs) << c.rateCode << " " << c.wifiBytes;
        EXPECT_DOUBLE_EQ(timing->gapUs, c.gapUs) << c.rateCode;
    }
    for (const int32_t notARate : {0, 1, 3, 10, 13, 54, 109, -12}) {
        EXPECT_FALSE(FrameTiming(notARate, 1536)) << notARate;
    }
}

TEST(AirTimeTest, ASecondOfFramesIsSharedBetweenTheChannelAndWhatItCouldNotCarry) {
    struct Case {
        const char* what;
        int32_t rateCode;
        uint64_t frames;
        uint64_t bytes;
        uint64_t onAir;
        double dutyCycle;
    };
    const Case cases[] = {
        // 2072 + 101.5 = 2173.5 us a frame; 100 frames hold 217350 us.
        {"a light flood at 6 Mbps", 12, 100, 100 * 1514, 100, 0.21735},
        // 1e6 / 2173.5 = 460.1 -> 460 frames, 460 * 2173.5 = 999810 us.
        {"a veth flood at 6 Mbps", 12, 1000000, 1000000ull * 1514, 460, 0.99981},
        // 248 + 101.5 = 349.5 us; 1e6 / 349.5 = 2861.2 -> 2861, 999919.5 us.
        {"a veth flood at 54 Mbps", 108, 1000000, 1000000ull * 1514, 2861, 0.9999195},
        // 1310 + 360 = 1670 us; 1e6 / 1670 = 598.8 -> 598, 998660 us.
        {"a veth flood at 11 Mbps", 22, 5000, 5000ull * 1514, 598, 0.99866},
        // Exactly what fits: 460 frames, none beyond.
        {"a full channel at 6 Mbps", 12, 460, 460 * 1514, 460, 0.99981},
        // Mean size 1514 from 1513 and 1515: the model takes the mean frame.
        {"frames of two sizes", 12, 2, 1513 + 1515, 2, 0.004347},
        {"nothing on the air", 12, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto share = ShareOfSecond(c.rateCode, c.frames, c.bytes);
        ASSERT_TRUE(share);
        EXPECT_EQ(share->onAir, c.onAir);
        EXPECT_EQ(share->beyondCapacity, c.frames - c.onAir);
        EXPECT_NEAR(share->dutyCycle, c.dutyCycle, 1e-9);
        EXPECT_LE(share->dutyCycle, 1.0);
    }
    EXPECT_FALSE(ShareOfSecond(7, 10, 15140)) << "no PHY runs at 3.5 Mbps";
}

}  // namespace
}  // namespace ktp::cardsim
