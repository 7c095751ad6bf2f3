#pragma once
// How long each frame of a test's flood holds a real 802.11 channel at the test's rate: its
// own airtime, and the gaps the channel keeps before it.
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

// The 802.11a/g OFDM rates, and the 802.11b DSSS/CCK rates (rateCode in 500 kbit/s units).
bool IsOfdm(int32_t rateCode);
bool IsDsss(int32_t rateCode);

// rateCode in 500 kbit/s units, as TestRate holds it: OFDM for 6-54 Mbps, DSSS/CCK with
// the long preamble for 1, 2, 5.5 and 11 Mbps. Nothing for a rate no 802.11a/b/g PHY has.
std::optional<PhyTiming> FrameTiming(int32_t rateCode, uint64_t wifiFrameBytes);

}  // namespace ktp::cardsim
