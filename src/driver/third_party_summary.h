/*
 * Gives named access to a 33-byte packed record kept in one array: a 17-byte client name at offset
 * 0, then four little-endian 32-bit values at offsets 17, 21, 25 and 29. Each getter and setter
 * reads or writes its four bytes in place with LoadLe32 and StoreLe32, so the record can be filled
 * whole through data() and then read field by field, or built field by field and taken whole.
 */
#pragma once
// The values of the ThirdPartyConfig key (configuration index 0), 33 packed bytes.
#include <array>
#include <cstddef>
#include <cstdint>

#include "base/bytes.h"

namespace ktp {

struct Platform;

class ThirdPartySummary {
  public:
    // The last field ends exactly here, 29 + 4 = 33, so every accessor stays inside bytes_.
    static constexpr size_t kSize = 33;
    static constexpr size_t kClientName = 0;  // 17 bytes: 16 characters and NUL
    static constexpr size_t kClientNameSize = 17;
    static constexpr size_t kPowerSave = 17;
    static constexpr size_t kTxPower = 21;
    static constexpr size_t kBitRate = 25;
    static constexpr size_t kRadioMode = 29;

    static constexpr uint32_t kDefaultPowerSave = 2;
    static constexpr uint32_t kDefaultTxPower = 0;
    static constexpr uint32_t kDefaultBitRate = 0;
    static constexpr uint32_t kDefaultRadioMode = 5;

    uint8_t* data() { return bytes_.data(); }
    const uint8_t* data() const { return bytes_.data(); }
    void Clear() { bytes_.fill(0); }

    uint8_t* ClientName() { return &bytes_[kClientName]; }
    const uint8_t* ClientName() const { return &bytes_[kClientName]; }
    uint32_t PowerSave() const { return LoadLe32(&bytes_[kPowerSave]); }
    void SetPowerSave(uint32_t v) { StoreLe32(&bytes_[kPowerSave], v); }
    uint32_t TxPower() const { return LoadLe32(&bytes_[kTxPower]); }
    void SetTxPower(uint32_t v) { StoreLe32(&bytes_[kTxPower], v); }
    uint32_t BitRate() const { return LoadLe32(&bytes_[kBitRate]); }
    void SetBitRate(uint32_t v) { StoreLe32(&bytes_[kBitRate], v); }
    uint32_t RadioMode() const { return LoadLe32(&bytes_[kRadioMode]); }
    void SetRadioMode(uint32_t v) { StoreLe32(&bytes_[kRadioMode], v); }

  private:
    // Zero-initialised, so a new summary reads 0 in every number and an empty name until something
    // is written.
    std::array<uint8_t, kSize> bytes_{};
};

// Defaults first, then whatever the ThirdPartyConfig key holds. 0, or 3 without a record.
int ReadThirdPartySummary(Platform& platform, ThirdPartySummary* summary);

}  // namespace ktp
