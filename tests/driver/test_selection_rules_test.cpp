/*
 * Checks the rules that decide which test settings are accepted. A rate is normalized before its
 * legality check. A channel is judged with its flag bits masked off. A power code outside a known
 * set becomes 50.
 */
#include "driver/test_selection_rules.h"

#include <gtest/gtest.h>

namespace ktp {
namespace {

TEST(TestSelectionRules, RatesAfterZeroBecomesTwo) {
    struct Case {
        int32_t rate;
        bool legal;
    };
    // Each rate goes through NormalizeTestRate first, so 0 passes only because it becomes 2. 1, 5
    // and 54 fail while neighbours such as 4 and 48 pass, and negatives and values above 108 fail.
    const Case cases[] = {{0, true},   {2, true},   {4, true},   {11, true},   {12, true},
                          {18, true},  {22, true},  {24, true},  {36, true},   {48, true},
                          {72, true},  {96, true},  {108, true}, {1, false},   {5, false},
                          {54, false}, {-2, false}, {-1, false}, {110, false}, {216, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(IsLegalTestRate(NormalizeTestRate(c.rate)), c.legal) << "rate " << c.rate;
    }
    EXPECT_EQ(NormalizeTestRate(0), 2);
    EXPECT_EQ(NormalizeTestRate(108), 108);
}

TEST(TestSelectionRules, ChannelNumberWithoutFlagBitsMustBeOneTo165) {
    struct Case {
        int32_t channel;
        bool passes;
    };
    // With 0x1000 or 0x2000 set, the low part is still judged: 0x10A5 passes because 0xA5 is 165,
    // while 0x1000 and 0x3000 fail because nothing is left once the flags are masked.
    const Case cases[] = {
        {1, true},         {14, true},     {36, true},       {165, true},
        {0x1024, true},    {0x2024, true}, {0x3024, true},   {0x10A5, true},  // flags ride along
        {0, false},        {166, false},   {0x3000, false},  {0x1000, false},
        {-1, false},       {-36, false},   {0x40024, false},  // a bit outside the flags counts
        {INT32_MIN, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(PassesChannelRule(c.channel), c.passes) << "channel 0x" << std::hex << c.channel;
    }
}

// Only 0, 1, 10, 30 and 50 are kept; 20 shows that a value between known codes is not rounded to a
// neighbour.
TEST(TestSelectionRules, StagedPowerKeepsKnownCodesElseFifty) {
    const int32_t cases[][2] = {{0, 0},   {1, 1},   {10, 10},  {30, 30},       {50, 50},
                                {20, 50}, {-1, 50}, {100, 50}, {INT32_MAX, 50}};
    for (const auto& c : cases) EXPECT_EQ(StagedTestPower(c[0]), c[1]) << "power " << c[0];
}

}  // namespace
}  // namespace ktp
