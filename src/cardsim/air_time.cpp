#include "cardsim/air_time.h"

#include <algorithm>

namespace ktp::cardsim {
namespace {

constexpr uint64_t kEthernetHeaderBytes = 14;
constexpr uint64_t kMacHeaderBytes = 24;  // a data frame: control, duration, three addresses,
                                          // sequence
constexpr uint64_t kLlcSnapBytes = 8;
constexpr uint64_t kFcsBytes = 4;

// OFDM (802.11a, and 802.11g's ERP-OFDM): 16 us of preamble and 4 us of SIGNAL, then 4-us
// symbols carrying the 16-bit SERVICE field, the frame and 6 tail bits.
constexpr double kOfdmPreambleAndSignalUs = 20;
constexpr double kOfdmSymbolUs = 4;
constexpr uint64_t kOfdmServiceBits = 16;
constexpr uint64_t kOfdmTailBits = 6;
// 9-us slots; DIFS is SIFS (16 us; in 2.4 GHz 10 us plus the 6-us signal extension) and two
// slots; CWmin 15.
constexpr double kOfdmSlotUs = 9;
constexpr double kOfdmDifsUs = 16 + 2 * kOfdmSlotUs;
constexpr double kOfdmCwMin = 15;

// DSSS/CCK (802.11b) with the long preamble: 144 us of preamble and a 48-us PLCP header at
// 1 Mbps, then the frame at the rate itself, its length in whole microseconds.
constexpr double kDsssPreambleAndHeaderUs = 192;
// 20-us slots; DIFS is SIFS (10 us) and two slots; CWmin 31.
constexpr double kDsssSlotUs = 20;
constexpr double kDsssDifsUs = 10 + 2 * kDsssSlotUs;
constexpr double kDsssCwMin = 31;

}  // namespace

bool IsOfdm(int32_t rateCode) {
    switch (rateCode) {
        case 12:
        case 18:
        case 24:
        case 36:
        case 48:
        case 72:
        case 96:
        case 108:
            return true;
        default:
            return false;
    }
}

bool IsDsss(int32_t rateCode) {
    return rateCode == 2 || rateCode == 4 || rateCode == 11 || rateCode == 22;
}

uint64_t WifiFrameBytes(uint64_t ethernetFrameBytes) {
    const uint64_t payload =
        ethernetFrameBytes - std::min(ethernetFrameBytes, kEthernetHeaderBytes);
    return kMacHeaderBytes + kLlcSnapBytes + payload + kFcsBytes;
}

std::optional<PhyTiming> FrameTiming(int32_t rateCode, uint64_t wifiFrameBytes) {
    if (IsOfdm(rateCode)) {
        // Data bits per symbol: 4 us at rateCode * 500 kbit/s.
        const uint64_t bitsPerSymbol = static_cast<uint64_t>(rateCode) * 2;
        const uint64_t bits = kOfdmServiceBits + 8 * wifiFrameBytes + kOfdmTailBits;
        const uint64_t symbols = (bits + bitsPerSymbol - 1) / bitsPerSymbol;
        return PhyTiming{kOfdmPreambleAndSignalUs + kOfdmSymbolUs * static_cast<double>(symbols),
                         kOfdmDifsUs + kOfdmCwMin / 2 * kOfdmSlotUs};
    }
    if (IsDsss(rateCode)) {
        // 8 bits a byte over rateCode / 2 bits a microsecond, rounded up as the LENGTH field
        // is.
        const uint64_t sixteenthBits = 16 * wifiFrameBytes;
        const uint64_t us =
            (sixteenthBits + static_cast<uint64_t>(rateCode) - 1) / static_cast<uint64_t>(rateCode);
        return PhyTiming{kDsssPreambleAndHeaderUs + static_cast<double>(us),
                         kDsssDifsUs + kDsssCwMin / 2 * kDsssSlotUs};
    }
    return std::nullopt;
}

}  // namespace ktp::cardsim
