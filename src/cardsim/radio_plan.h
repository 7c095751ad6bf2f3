#pragma once
// Where a real 802.11 radio goes for each test of the card, worked out before anything is
// asked of the kernel: the channel's frequency, the kernel's regulatory domain for the
// card's RegDomain, and the radio's mode.
//
//   Tx   an IBSS of its own on the channel with the multicast rate fixed to the test's rate:
//        the generator's broadcast datagrams go out through the ordinary data path as
//        802.11 data frames at exactly that rate. (OCB is for 5.9 GHz and few drivers have
//        it; monitor-mode injection would bypass the adapter's own data path, so the
//        generator's frames would not be the card's frames.)
//   Rx   monitor mode on the channel, passing frames with a bad FCS too, counted.
//   Freq monitor mode on the channel: the radio is tuned there and listens. The kernel's
//        wireless stack has no unmodulated carrier, so nothing is transmitted.
//   Off  the interface's own mode again (as found when the card service started).
#include <cstdint>
#include <optional>
#include <string>

#include "cardsim/driver_start_settings.h"

namespace ktp::cardsim {

// 1-13: 2412 + 5 (n - 1); 14: 2484; 5 GHz channels: 5000 + 5 n. Nullopt for anything else.
std::optional<uint32_t> ChannelFrequencyMhz(int32_t channel);

// The ISO 3166 code the kernel's regulatory database knows for the card's RegDomain:
// FCC US, ETSI DE, TELEC JP, KCC KR; any other value (3, "WW", included) the world domain "00".
struct KernelRegDomain {
    const char* alpha2;
    const char* cardName;  // FCC, ETSI, TELEC, KCC, WW
};
KernelRegDomain KernelRegDomainFor(uint32_t regDomain);

enum class RadioMode { kNormal, kIbssTransmit, kMonitorReceive, kMonitorTuned };

struct RadioPlan {
    RadioMode mode = RadioMode::kNormal;
    uint32_t frequencyMhz = 0;  // 0 in normal mode
    uint32_t rate100kbps = 0;   // the fixed multicast rate of kIbssTransmit
    bool Transmits() const { return mode == RadioMode::kIbssTransmit; }
};

// The plan for a test (mode 0: normal), or nullopt with the reason: a channel that is not
// one, or a rate the channel's band does not have (DSSS/CCK rates exist only at 2.4 GHz).
std::optional<RadioPlan> PlanRadio(const TestSettings& test, std::string* error);

// What the radio does in a test mode, for the journal and the status ("transmits ...").
std::string DescribePlan(const RadioPlan& plan);

}  // namespace ktp::cardsim
