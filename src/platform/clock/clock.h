#pragma once
// Sleeping goes through the clock so that the workflow can run in virtual time in tests.
#include <cstdint>

namespace ktp {

class Clock {
  public:
    virtual ~Clock() = default;
    // Blocks the calling thread for the given milliseconds (the platform's Sleep).
    virtual void Sleep(uint32_t milliseconds) = 0;
    // Milliseconds since an arbitrary fixed point; only differences mean anything.
    virtual uint64_t NowMs() = 0;
};

// The real clock: a steady clock and std::this_thread::sleep_for.
class SystemClock final : public Clock {
  public:
    void Sleep(uint32_t milliseconds) override;
    uint64_t NowMs() override;
};

}  // namespace ktp
