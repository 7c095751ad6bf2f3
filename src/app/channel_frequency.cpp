#include "app/channel_frequency.h"

namespace ktp {

int32_t ChannelFrequencyMhz(int32_t channel) {
    if (channel >= 1 && channel <= 13) return 2407 + 5 * channel;
    if (channel == 14) return 2484;  // set apart from the others in the band plan
    if (channel >= 34 && channel <= 196) return 5000 + 5 * channel;
    return 0;
}

std::string ChannelWithFrequency(int32_t channel) {
    const int32_t mhz = ChannelFrequencyMhz(channel);
    std::string text = std::to_string(channel);
    if (mhz != 0) text += " (" + std::to_string(mhz) + " MHz)";
    return text;
}

}  // namespace ktp
