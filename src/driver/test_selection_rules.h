#pragma once
// The checks both test-mode commands apply to a test selection before touching anything.
#include <cstdint>

namespace ktp {

// TestMode values stored in FCCtest.
constexpr int32_t kTestModeOff = 0;
constexpr int32_t kTestModeTx = 1;
constexpr int32_t kTestModeFreq = 2;
constexpr int32_t kTestModeRx = 3;

// Flag bits that may ride on a channel number; passed to the driver untouched.
constexpr int32_t kChannelFlagMask = 0x3000;

// A rate of 0 stands for 2 (1 Mbit/s).
int32_t NormalizeTestRate(int32_t rate);
// One of the rate codes the radio knows, in units of 500 kbit/s.
bool IsLegalTestRate(int32_t rate);
// The channel number without its flag bits lies in 1 to 165; negative values fail.
bool PassesChannelRule(int32_t channel);
// Staging stores only the power codes the driver starts with; anything else becomes 50.
int32_t StagedTestPower(int32_t power);

}  // namespace ktp
