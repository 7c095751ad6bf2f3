#pragma once
// What a monitor radio saw on the air: frames by (rate, frequency), data frames among
// them, and frames whose FCS was bad. Thread-safe: the capture thread adds, anyone reads.
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "cardsim/radiotap.h"

namespace ktp::cardsim {

struct AirFrameCount {
    uint64_t frames = 0;
    uint64_t dataFrames = 0;
    uint64_t bytes = 0;  // of the 802.11 frames, without FCS
    uint64_t badFcs = 0;
    bool operator==(const AirFrameCount&) const = default;
};

// Key: (rate in 500 kbit/s, 0 when the frame had no legacy rate; frequency in MHz).
using AirRateFrequency = std::pair<uint32_t, uint32_t>;
using AirSnapshot = std::map<AirRateFrequency, AirFrameCount>;

class RadioAirCounts {
  public:
    void Add(const RadiotapFrame& frame);
    void Reset();
    AirSnapshot Snapshot() const;

  private:
    mutable std::mutex mutex_;
    AirSnapshot counts_;
};

// The totals of a snapshot (every rate and frequency).
AirFrameCount Total(const AirSnapshot& snapshot);

}  // namespace ktp::cardsim
