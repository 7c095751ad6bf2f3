/*
 * Turns the time a client was last heard, and the time an open was first turned away, into a
 * millisecond wait for the server.
 */
#include "platform/device/client_turn.h"

#include <algorithm>

namespace ktp {

void ClientTurn::Begin(TimePoint now) {
    heard_ = now;
    othersWaiting_ = false;
}

void ClientTurn::OtherTurnedAway(TimePoint now) {
    // Only the first refusal counts, so later ones never push the end back.
    if (othersWaiting_) return;
    othersWaiting_ = true;
    firstTurnedAway_ = now;
}

int ClientTurn::WaitMs(bool haveClient, TimePoint now) const {
    if (!haveClient || idleTimeout_.count() <= 0) return -1;
    TimePoint end = heard_ + idleTimeout_;
    // E.g. idle 1000 ms, heard at 900, turned away at 500: the turn ends at min(1900, 1500) =
    // 1500.
    if (othersWaiting_) end = std::min(end, firstTurnedAway_ + idleTimeout_);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now).count();
    return left <= 0 ? 0 : static_cast<int>(left);
}

}  // namespace ktp
