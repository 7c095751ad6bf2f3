#pragma once
// The few radiotap fields the card's air counts need, read from a captured frame of a
// monitor interface: the rate, the channel's frequency, the flags (FCS present, FCS bad),
// and where the 802.11 frame starts.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace ktp::cardsim {

struct RadiotapFrame {
    std::optional<uint8_t> rate500kbps;  // legacy rate field; absent for HT/VHT frames
    std::optional<uint16_t> frequencyMhz;
    bool fcsIncluded = false;  // the 802.11 frame ends with its 4-byte FCS
    bool badFcs = false;
    size_t headerLength = 0;  // the 802.11 frame starts here
    size_t frameLength = 0;   // of the 802.11 frame, without an FCS
    // The 802.11 frame control's type (0 management, 1 control, 2 data), if it has one.
    std::optional<uint8_t> type;
};

// Nullopt for anything that is not a well-formed radiotap header of version 0.
std::optional<RadiotapFrame> ParseRadiotap(std::span<const uint8_t> packet);

}  // namespace ktp::cardsim
