/*
 * Implements the Windows SystemClock with the Win32 Sleep and GetTickCount64.
 */
#include "platform/clock/clock.h"

#include "platform/windows_api.h"

namespace ktp {

void SystemClock::Sleep(uint32_t milliseconds) {
    ::Sleep(milliseconds);
}

uint64_t SystemClock::NowMs() {
    return ::GetTickCount64();
}

}  // namespace ktp
