/*
 * Turns a test's channel, mode and rate into a RadioPlan, which gives the radio mode and frequency
 * to use, and describes a plan in words. It also maps the card's regulatory domain number to a
 * kernel alpha2 and a name. PlanRadio fails, with the reason in error, for a channel that is not
 * an 802.11 channel, a transmit rate the band cannot carry, or an unknown mode.
 */
#include "cardsim/radio_plan.h"

#include "cardsim/air_time.h"

namespace ktp::cardsim {
namespace {

// Test modes as the driver's control codes carry them.
constexpr int32_t kModeTx = 1;
constexpr int32_t kModeFreq = 2;
constexpr int32_t kModeRx = 3;

// Shows a rate in 100 kbit/s as megabits: 55 gives "5.5 Mb/s" and 60 gives "6 Mb/s".
std::string RateText(uint32_t rate100kbps) {
    std::string text = std::to_string(rate100kbps / 10);
    if (rate100kbps % 10 != 0) text += "." + std::to_string(rate100kbps % 10);
    return text + " Mb/s";
}

}  // namespace

std::optional<uint32_t> ChannelFrequencyMhz(int32_t channel) {
    // Channel 6 gives 2412 + 25 = 2437 MHz, and channel 36 gives 5000 + 180 = 5180 MHz. Any number
    // outside these ranges is not a channel.
    if (channel >= 1 && channel <= 13) return 2412 + 5 * static_cast<uint32_t>(channel - 1);
    if (channel == 14) return 2484;
    if (channel >= 34 && channel <= 177) return 5000 + 5 * static_cast<uint32_t>(channel);
    return std::nullopt;
}

KernelRegDomain KernelRegDomainFor(uint32_t regDomain) {
    switch (regDomain) {
        case 0:
            return {"US", "FCC"};
        case 1:
            return {"DE", "ETSI"};
        case 2:
            return {"JP", "TELEC"};
        case 4:
            return {"KR", "KCC"};
        default:
            // Any other number falls back to "00".
            return {"00", "WW"};
    }
}

std::optional<RadioPlan> PlanRadio(const TestSettings& test, std::string* error) {
    RadioPlan plan;
    if (test.mode == 0) return plan;
    const std::optional<uint32_t> mhz = ChannelFrequencyMhz(test.channel);
    if (!mhz) {
        *error = "channel " + std::to_string(test.channel) + " is not an 802.11 channel";
        return std::nullopt;
    }
    plan.frequencyMhz = *mhz;
    switch (test.mode) {
        case kModeTx: {
            // Every channel from 34 up is above 5000 MHz, and every 2.4 GHz channel is below it.
            const bool band5 = *mhz > 5000;
            // An OFDM rate passes on any channel, a DSSS rate only on 2.4 GHz. The extra reason is
            // added only for DSSS on 5 GHz.
            if (!IsOfdm(test.rate) && !(IsDsss(test.rate) && !band5)) {
                *error = "rate " + std::to_string(test.rate) +
                         " (x 500 kbit/s) cannot be sent on channel " +
                         std::to_string(test.channel) +
                         (band5 && IsDsss(test.rate) ? ": 5 GHz has only OFDM rates" : "");
                return std::nullopt;
            }
            plan.mode = RadioMode::kIbssTransmit;
            // The test's rate is in 500 kbit/s and the plan's in 100 kbit/s, so 12 becomes 60,
            // which is 6 Mb/s.
            plan.rate100kbps = static_cast<uint32_t>(test.rate) * 5;
            return plan;
        }
        case kModeRx:
            plan.mode = RadioMode::kMonitorReceive;
            return plan;
        case kModeFreq:
            plan.mode = RadioMode::kMonitorTuned;
            return plan;
        default:
            *error = "mode " + std::to_string(test.mode) + " is not a test mode";
            return std::nullopt;
    }
}

std::string DescribePlan(const RadioPlan& plan) {
    const std::string at = std::to_string(plan.frequencyMhz) + " MHz";
    switch (plan.mode) {
        case RadioMode::kNormal:
            return "normal operation";
        case RadioMode::kIbssTransmit:
            return "transmits data frames at " + RateText(plan.rate100kbps) + " on " + at;
        case RadioMode::kMonitorReceive:
            return "receives on " + at + ", counting good and bad frames";
        case RadioMode::kMonitorTuned:
            return "tuned to " + at +
                   " and listening: no unmodulated carrier through the "
                   "kernel's wireless stack, nothing is transmitted";
    }
    // Reached only for a value outside the enum's named modes.
    return {};
}

}  // namespace ktp::cardsim
