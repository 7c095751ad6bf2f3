#pragma once
// A clock for code that blocks the dialog's thread with sleeps and polls, when the dialog
// is in a terminal: while a sleep lasts on that thread, the display keeps its busy
// indicator (and elapsed time) up to date and drops the keys typed meanwhile, which the
// handler could not act on. Sleeps on other threads go straight to the clock underneath.
#include <cstdint>

#include "platform/clock/clock.h"

namespace ktp {

// What shows the user that the dialog's thread is busy.
class BlockedDisplay {
  public:
    virtual ~BlockedDisplay() = default;
    // True on the thread that runs the dialog.
    virtual bool OnDisplayThread() const = 0;
    // Called again and again while that thread sleeps.
    virtual void WhileBlocked() = 0;
};

class RedrawingClock final : public Clock {
  public:
    // `slice`: the longest stretch between two updates of the display.
    RedrawingClock(Clock& inner, BlockedDisplay& display, uint32_t slice = 100)
        : inner_(inner), display_(display), slice_(slice == 0 ? 1 : slice) {}

    void Sleep(uint32_t milliseconds) override;
    uint64_t NowMs() override { return inner_.NowMs(); }

  private:
    Clock& inner_;
    BlockedDisplay& display_;
    uint32_t slice_;
};

}  // namespace ktp
