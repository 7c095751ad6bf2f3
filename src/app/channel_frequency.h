#pragma once
// The centre frequency of an 802.11 channel, as a laboratory names it beside the number.
#include <cstdint>
#include <string>

namespace ktp {

// MHz: 2.4 GHz channels 1-13 at 2407 + 5 n, channel 14 at 2484, 5 GHz channels at
// 5000 + 5 n; 0 for a number that is no channel.
int32_t ChannelFrequencyMhz(int32_t channel);

// "36 (5180 MHz)"; the bare number when it is no channel.
std::string ChannelWithFrequency(int32_t channel);

}  // namespace ktp
