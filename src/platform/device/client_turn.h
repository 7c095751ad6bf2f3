#pragma once
// How long the client that has a device may keep it, the same on every operating system.
// A client silent for the idle time-out is dropped. One that keeps talking keeps the device
// while nobody else asks for it; once another open has been turned away, it keeps it for one
// idle time-out more at most, so that a client sending all the time cannot make everyone else
// take the card for missing (they try again for a while, then give up).
#include <chrono>

namespace ktp {

class ClientTurn {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    explicit ClientTurn(std::chrono::milliseconds idleTimeout) : idleTimeout_(idleTimeout) {}

    // A client got the device.
    void Begin(TimePoint now);
    // The client's request was answered: its idle time starts again.
    void Heard(TimePoint now) { heard_ = now; }
    // Another open was turned away while the client had the device.
    void OtherTurnedAway(TimePoint now);
    // How long the server may wait now before the client's turn ends: 0 once it has (drop
    // the client), -1 for ever (no client, or no idle time-out).
    int WaitMs(bool haveClient, TimePoint now) const;

  private:
    std::chrono::milliseconds idleTimeout_;
    TimePoint heard_{};
    bool othersWaiting_ = false;
    TimePoint firstTurnedAway_{};
};

}  // namespace ktp
