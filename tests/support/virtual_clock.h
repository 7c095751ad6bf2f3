#pragma once
// A clock whose Sleep returns at once and advances virtual time, recording every sleep.
// An optional hook runs after each sleep, so a test can act at a point in virtual time
// (power-cycle the card while the workflow polls, say).
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/clock/clock.h"

namespace ktp::test {

class VirtualClock final : public Clock {
  public:
    void Sleep(uint32_t milliseconds) override {
        std::function<void(uint64_t)> hook;
        uint64_t now = 0;
        {
            std::lock_guard lock(mutex_);
            now_ += milliseconds;
            sleeps_.push_back(milliseconds);
            hook = hook_;
            now = now_;
        }
        if (hook) hook(now);
    }
    uint64_t NowMs() override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    // Called with the virtual time after every sleep, on the sleeping thread.
    void SetAfterSleep(std::function<void(uint64_t)> hook) {
        std::lock_guard lock(mutex_);
        hook_ = std::move(hook);
    }
    std::vector<uint32_t> Sleeps() {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }
    void ClearSleeps() {
        std::lock_guard lock(mutex_);
        sleeps_.clear();
    }

  private:
    std::mutex mutex_;
    uint64_t now_ = 0;
    std::vector<uint32_t> sleeps_;
    std::function<void(uint64_t)> hook_;
};

}  // namespace ktp::test
