#pragma once
// The air in a laboratory's terms: how long each frame of a test's flood would hold a real
// 802.11 channel at the test's rate, and so how many of the frames that arrived in a second
// the channel could have carried and what share of the second they would occupy.
//
// Every frame is a broadcast data frame: no acknowledgement, no RTS/CTS, and its contention
// window stays at CWmin, so each one waits DIFS plus a mean backoff of CWmin/2 slots.
#include <cstdint>
#include <optional>

namespace ktp::cardsim {

// The 802.11 frame (MPDU) that carries one Ethernet frame counted on the air interface: the
// 14-byte Ethernet header gives way to a 24-byte data MAC header and an 8-byte LLC/SNAP
// header, and a 4-byte FCS ends it (a 1514-byte frame of the test flood is 1536 bytes).
uint64_t WifiFrameBytes(uint64_t ethernetFrameBytes);

// The PHY timing of one rate, in microseconds.
struct PhyTiming {
    double frameUs = 0;  // preamble, header and the frame's symbols or bits
    double gapUs = 0;    // DIFS and the mean backoff before the frame
};

// rateCode in 500 kbit/s units, as TestRate holds it: OFDM for 6-54 Mbps, DSSS/CCK with
// the long preamble for 1, 2, 5.5 and 11 Mbps. Nothing for a rate no 802.11a/b/g PHY has.
std::optional<PhyTiming> FrameTiming(int32_t rateCode, uint64_t wifiFrameBytes);

// One second of the air at the test's rate.
struct AirShare {
    uint64_t onAir = 0;           // frames the channel could carry in the second
    uint64_t beyondCapacity = 0;  // the rest of the frames that arrived
    double dutyCycle = 0;         // onAir frames with their gaps over the second, at most 1
};

// frames and bytes (whole Ethernet frames) that arrived in one second; their airtime is
// taken at their mean size. Nothing for a rate FrameTiming does not know.
std::optional<AirShare> ShareOfSecond(int32_t rateCode, uint64_t frames, uint64_t bytes);

}  // namespace ktp::cardsim
