/*
 * Counts monitor frames per (rate, frequency) pair in a map behind one mutex. Add updates the map,
 * Reset empties it, and Snapshot returns a copy, so readers hold the lock only while copying.
 */
#include "cardsim/radio_air_counts.h"

namespace ktp::cardsim {

void RadioAirCounts::Add(const RadiotapFrame& frame) {
    // A missing rate or frequency is counted under 0; the key is built before the lock is taken.
    const AirRateFrequency key{frame.rate500kbps.value_or(0), frame.frequencyMhz.value_or(0)};
    std::lock_guard lock(mutex_);
    AirFrameCount& count = counts_[key];
    ++count.frames;
    if (frame.type == 2) ++count.dataFrames;
    count.bytes += frame.frameLength;
    if (frame.badFcs) ++count.badFcs;
}

void RadioAirCounts::Reset() {
    std::lock_guard lock(mutex_);
    counts_.clear();
}

AirSnapshot RadioAirCounts::Snapshot() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

AirFrameCount Total(const AirSnapshot& snapshot) {
    AirFrameCount total;
    for (const auto& [key, count] : snapshot) {
        total.frames += count.frames;
        total.dataFrames += count.dataFrames;
        total.bytes += count.bytes;
        total.badFcs += count.badFcs;
    }
    return total;
}

}  // namespace ktp::cardsim
