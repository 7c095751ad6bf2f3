/*
 * On the display thread, a sleep runs in slices of at most slice_ milliseconds, with WhileBlocked
 * called before each slice and once at the deadline. A zero sleep calls it once; other threads
 * sleep in one call.
 */
#include "ui/term/redrawing_clock.h"

#include <algorithm>

namespace ktp {

void RedrawingClock::Sleep(uint32_t milliseconds) {
    if (!display_.OnDisplayThread()) {
        inner_.Sleep(milliseconds);
        return;
    }
    const uint64_t deadline = inner_.NowMs() + milliseconds;
    for (;;) {
        display_.WhileBlocked();
        const uint64_t now = inner_.NowMs();
        if (now >= deadline) return;
        inner_.Sleep(static_cast<uint32_t>(std::min<uint64_t>(deadline - now, slice_)));
    }
}

}  // namespace ktp
