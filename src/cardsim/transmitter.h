#pragma once
// The simulated card as a transmitter: the frames that reach it are queued and sent one
// after another as the channel allows (each frame's airtime and the gaps before it, from
// air_time.h), and a frame that finds the queue full is dropped. Fed in short ticks with the
// frames that arrived meanwhile; it keeps what the channel carried, not what was offered.
#include <cstdint>
#include <optional>

#include "cardsim/air_time.h"

namespace ktp::cardsim {

// What the transmitter did in one tick.
struct TransmitterTick {
    uint64_t arrived = 0;
    uint64_t sent = 0;
    uint64_t dropped = 0;
    double onUs = 0;    // time the frames sent were on the air
    double spanUs = 0;  // time the transmitter was busy with them, gaps between frames included
};

class Transmitter {
  public:
    // A driver's transmit ring of this many frames.
    static constexpr uint64_t kQueueFrames = 64;

    // Nothing for a rate no 802.11a/b/g PHY has.
    static std::optional<Transmitter> ForRate(int32_t rateCode);

    // `frames` (whole Ethernet frames, `bytes` in all) reached the card during the
    // `elapsedUs` that just ended.
    TransmitterTick Offer(uint64_t frames, uint64_t bytes, double elapsedUs);
    uint64_t queued() const { return queued_; }

  private:
    explicit Transmitter(int32_t rateCode, PhyTiming timing)
        : rateCode_(rateCode), timing_(timing) {}

    int32_t rateCode_;
    PhyTiming timing_;  // of the frames last seen (a flood's frames are all one size)
    uint64_t queued_ = 0;
    double credit_ = 0;  // part of a frame's time the channel already gave, while busy
};

}  // namespace ktp::cardsim
