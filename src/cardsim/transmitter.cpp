#include "cardsim/transmitter.h"

#include <algorithm>
#include <cmath>

namespace ktp::cardsim {

namespace {
// What a frame of the test flood is until the first arrive: 1472 bytes of UDP payload.
constexpr uint64_t kFloodFrameBytes = 1514;
}  // namespace

std::optional<Transmitter> Transmitter::ForRate(int32_t rateCode) {
    const auto timing = FrameTiming(rateCode, WifiFrameBytes(kFloodFrameBytes));
    if (!timing) return std::nullopt;
    return Transmitter(rateCode, *timing);
}

TransmitterTick Transmitter::Offer(uint64_t frames, uint64_t bytes, double elapsedUs) {
    if (frames > 0) {
        const uint64_t meanFrame = (bytes + frames / 2) / frames;
        if (const auto timing = FrameTiming(rateCode_, WifiFrameBytes(meanFrame))) {
            timing_ = *timing;
        }
    }
    TransmitterTick tick;
    tick.arrived = frames;
    const double perFrameUs = timing_.frameUs + timing_.gapUs;
    const uint64_t waiting = queued_ + frames;
    // The frames' arrival times within the tick are not known: the channel is taken to be
    // free for them from the tick's start.
    const double credit = credit_ + elapsedUs / perFrameUs;
    const auto channelFrames = static_cast<uint64_t>(std::floor(credit));
    tick.sent = std::min(waiting, channelFrames);
    const bool saturated = tick.sent < waiting;
    // An idle channel banks no time for later frames.
    credit_ = saturated ? credit - static_cast<double>(tick.sent) : 0;
    const uint64_t left = waiting - tick.sent;
    queued_ = std::min(left, kQueueFrames);
    tick.dropped = left - queued_;
    // A transmitter that still had frames waiting was busy the whole tick, a frame in
    // flight at either end of it counting for its part; one that ran dry was busy only while
    // it sent, the rest of the tick being no part of its transmission.
    if (saturated) {
        tick.onUs = elapsedUs * timing_.frameUs / perFrameUs;
        tick.spanUs = elapsedUs;
    } else {
        tick.onUs = static_cast<double>(tick.sent) * timing_.frameUs;
        tick.spanUs = static_cast<double>(tick.sent) * perFrameUs;
    }
    return tick;
}

}  // namespace ktp::cardsim
