#pragma once
// The live test command: 20 bytes of five little-endian signed words, carried at offset 8
// of the 28-byte CTL_TEST_COMMAND request buffer. The field order follows the global
// configuration record (FCCtest, TestChan, TestRate, TestPwr), not the argument order.
#include <array>
#include <cstddef>
#include <cstdint>

#include "base/bytes.h"

namespace ktp {

class TestCommand {
  public:
    static constexpr size_t kSize = 20;
    static constexpr size_t kOffsetInRequest = 8;
    static constexpr size_t kMode = 0;
    static constexpr size_t kChannel = 4;
    static constexpr size_t kRate = 8;
    static constexpr size_t kPower = 12;
    static constexpr size_t kTime = 16;

    uint8_t* data() { return bytes_.data(); }
    const uint8_t* data() const { return bytes_.data(); }

    int32_t Mode() const { return LoadLe32Signed(&bytes_[kMode]); }
    void SetMode(int32_t v) { StoreLe32Signed(&bytes_[kMode], v); }
    int32_t Channel() const { return LoadLe32Signed(&bytes_[kChannel]); }
    void SetChannel(int32_t v) { StoreLe32Signed(&bytes_[kChannel], v); }
    int32_t Rate() const { return LoadLe32Signed(&bytes_[kRate]); }
    void SetRate(int32_t v) { StoreLe32Signed(&bytes_[kRate], v); }
    int32_t Power() const { return LoadLe32Signed(&bytes_[kPower]); }
    void SetPower(int32_t v) { StoreLe32Signed(&bytes_[kPower], v); }
    int32_t Time() const { return LoadLe32Signed(&bytes_[kTime]); }
    void SetTime(int32_t v) { StoreLe32Signed(&bytes_[kTime], v); }

  private:
    std::array<uint8_t, kSize> bytes_{};
};

}  // namespace ktp
