#pragma once
// A clock for code that blocks the window's thread with sleeps and polls: while it sleeps
// on that thread, the window keeps painting and showing its cursor, but user input waits
// until the sleeping handler has returned (as input queues behind a busy dialog thread on
// the handheld). Sleeps on other threads go straight to the clock underneath.
#include <cstdint>

#include "platform/clock/clock.h"

namespace ktp {

class PumpingClock final : public Clock {
  public:
    // `slice`: the longest stretch between two rounds of event processing.
    explicit PumpingClock(Clock& inner, uint32_t slice = 10)
        : inner_(inner), slice_(slice == 0 ? 1 : slice) {}

    void Sleep(uint32_t milliseconds) override;
    uint64_t NowMs() override { return inner_.NowMs(); }

  private:
    Clock& inner_;
    uint32_t slice_;
};

}  // namespace ktp
