#pragma once
// The handheld's C runtime srand/rand. Values that other software on the device scrambled
// read back only with this exact generator, so it is reproduced, not replaced.
#include <cstdint>

namespace ktp {

class Crt {
  public:
    void srand(uint32_t seed) { state_ = seed; }
    // state = state * 214013 + 2531011; result = (state >> 16) & 0x7FFF.
    int rand() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7FFFu);
    }

  private:
    uint32_t state_ = 1;  // the runtime's generator starts as if srand(1) had been called
};

}  // namespace ktp
