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

}  // namespace
}  // namespace ktp::cardsim
