// Where the radio goes for each test, before the kernel is asked anything.
#include "cardsim/radio_plan.h"

#include <gtest/gtest.h>

namespace ktp::cardsim {
namespace {

// The 2.4 GHz channels step by 5 MHz from 2412 (11 gives 2462), except 14, which is 2484. The 5
// GHz channels are 5000 + 5 × channel (149 gives 5745). Out-of-range channels give nullopt.
TEST(RadioPlanTest, ChannelFrequencies) {
    const struct {
        int32_t channel;
        std::optional<uint32_t> mhz;
    } cases[] = {{1, 2412},         {11, 2462},         {13, 2472},          {14, 2484},
                 {34, 5170},        {36, 5180},         {149, 5745},         {165, 5825},
                 {0, std::nullopt}, {15, std::nullopt}, {-36, std::nullopt}, {200, std::nullopt}};
    // The channel is streamed so a failure names it.
    for (const auto& c : cases) EXPECT_EQ(ChannelFrequencyMhz(c.channel), c.mhz) << c.channel;
}

// Each card RegDomain maps to a kernel alpha2 code and a card name. 7, which has no entry of its
// own, gets the same "00"/WW as 3.
TEST(RadioPlanTest, CardRegDomainsMapToKernelDomains) {
    const struct {
        uint32_t regDomain;
        std::string alpha2;
        std::string name;
    } cases[] = {{0, "US", "FCC"}, {1, "DE", "ETSI"}, {2, "JP", "TELEC"},
                 {3, "00", "WW"},  {4, "KR", "KCC"},  {7, "00", "WW"}};
    for (const auto& c : cases) {
        EXPECT_EQ(KernelRegDomainFor(c.regDomain).alpha2, c.alpha2) << c.regDomain;
        EXPECT_EQ(KernelRegDomainFor(c.regDomain).cardName, c.name) << c.regDomain;
    }
}

// The test rate is in 500 kbit/s units and rate100kbps is five times it: 12 gives 60 (6 Mb/s), 11
// gives 55 (5.5 Mb/s), 108 gives 540. Receive, tuned and normal plans carry rate 0, and normal
// also carries frequency 0.
TEST(RadioPlanTest, EachTestModeGetsItsPlan) {
    const struct {
        TestSettings test;
        RadioMode mode;
        uint32_t mhz;
        uint32_t rate100kbps;
        std::string described;
    } cases[] = {
        {{1, 36, 12, 0, 60000},
         RadioMode::kIbssTransmit,
         5180,
         60,
         "transmits data frames at 6 Mb/s on 5180 MHz"},
        {{1, 1, 22, 0, 60000},
         RadioMode::kIbssTransmit,
         2412,
         110,
         "transmits data frames at 11 Mb/s on 2412 MHz"},
        {{1, 6, 11, 0, 60000},
         RadioMode::kIbssTransmit,
         2437,
         55,
         "transmits data frames at 5.5 Mb/s on 2437 MHz"},
        {{1, 1, 108, 0, 60000},
         RadioMode::kIbssTransmit,
         2412,
         540,
         "transmits data frames at 54 Mb/s on 2412 MHz"},
        {{3, 149, 12, 0, 60000},
         RadioMode::kMonitorReceive,
         5745,
         0,
         "receives on 5745 MHz, counting good and bad frames"},
        {{2, 6, 2, 0, 60000},
         RadioMode::kMonitorTuned,
         2437,
         0,
         "tuned to 2437 MHz and listening: no unmodulated carrier through the kernel's "
         "wireless stack, nothing is transmitted"},
        {{0, 36, 12, 0, 60000}, RadioMode::kNormal, 0, 0, "normal operation"},
    };
    for (const auto& c : cases) {
        std::string error;
        const std::optional<RadioPlan> plan = PlanRadio(c.test, &error);
        // ASSERT ends the loop on a missing plan, since plan is dereferenced below.
        ASSERT_TRUE(plan) << c.described << ": " << error;
        EXPECT_EQ(plan->mode, c.mode) << c.described;
        EXPECT_EQ(plan->frequencyMhz, c.mhz) << c.described;
        EXPECT_EQ(plan->rate100kbps, c.rate100kbps) << c.described;
        EXPECT_EQ(DescribePlan(*plan), c.described);
    }
}

// On 5 GHz, rates 22 and 2 (11 and 1 Mb/s) are refused with the OFDM reason. Rate 13 (6.5 Mb/s) on
// channel 1 is refused without one. The channel check also applies to receive mode 3, and mode 4
// is not a mode at all.
TEST(RadioPlanTest, RefusesWhatNoRadioCanDo) {
    const struct {
        TestSettings test;
        std::string error;
    } cases[] = {
        {{1, 36, 22, 0, 60000},
         "rate 22 (x 500 kbit/s) cannot be sent on channel 36: 5 GHz has only OFDM rates"},
        {{1, 36, 2, 0, 60000},
         "rate 2 (x 500 kbit/s) cannot be sent on channel 36: 5 GHz has only OFDM rates"},
        {{1, 1, 13, 0, 60000}, "rate 13 (x 500 kbit/s) cannot be sent on channel 1"},
        {{1, 15, 12, 0, 60000}, "channel 15 is not an 802.11 channel"},
        {{3, 0, 12, 0, 60000}, "channel 0 is not an 802.11 channel"},
        {{4, 36, 12, 0, 60000}, "mode 4 is not a test mode"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(PlanRadio(c.test, &error)) << c.error;
        // The error text is compared exactly, so any change of wording breaks this test.
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace ktp::cardsim
