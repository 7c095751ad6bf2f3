/*
 * Implements the Linux SystemClock with std::this_thread::sleep_for and the steady clock's
 * milliseconds since its epoch, which wall-clock changes do not move.
 */
#include <chrono>
#include <thread>

#include "platform/clock/clock.h"

namespace ktp {

void SystemClock::Sleep(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

uint64_t SystemClock::NowMs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace ktp
