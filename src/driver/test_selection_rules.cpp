/*
 * Pure checks against fixed tables, with no registry or driver access, so both commands can reject
 * bad input before touching anything.
 */
#include "driver/test_selection_rules.h"

#include <algorithm>
#include <array>

namespace ktp {

namespace {

constexpr std::array<int32_t, 12> kLegalRates = {2, 4, 11, 12, 18, 22, 24, 36, 48, 72, 96, 108};
constexpr std::array<int32_t, 5> kStagedPowers = {0, 1, 10, 30, 50};
constexpr int32_t kDefaultStagedPower = 50;
constexpr int32_t kLowestChannel = 1;
constexpr int32_t kHighestChannel = 165;

}  // namespace

int32_t NormalizeTestRate(int32_t rate) {
    // A rate of 0 becomes 2; any other value, legal or not, passes through unchanged.
    return rate == 0 ? 2 : rate;
}

bool IsLegalTestRate(int32_t rate) {
    return std::find(kLegalRates.begin(), kLegalRates.end(), rate) != kLegalRates.end();
}

bool PassesChannelRule(int32_t channel) {
    if (channel < 0) return false;
    // For example, 0x1006 masks to 6 and passes, while 0x3000 alone masks to 0 and fails.
    const int32_t number = channel & ~kChannelFlagMask;
    return number >= kLowestChannel && number <= kHighestChannel;
}

int32_t StagedTestPower(int32_t power) {
    const bool known =
        std::find(kStagedPowers.begin(), kStagedPowers.end(), power) != kStagedPowers.end();
    // Power 1 stays 1, and power 5 becomes 50.
    return known ? power : kDefaultStagedPower;
}

}  // namespace ktp
