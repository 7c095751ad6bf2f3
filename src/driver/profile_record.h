#pragma once
// One numbered profile (Config01 to Config20), 623 packed bytes; each field carries the
// registry value of the same name. The status query uses ClientName and EAPType.
#include <array>
#include <cstddef>
#include <cstdint>

#include "base/bytes.h"

namespace ktp {

struct Platform;

class ProfileRecord {
  public:
    static constexpr size_t kSize = 623;
    static constexpr size_t kConfigName = 0;  // 33 bytes: 32 characters and NUL
    static constexpr size_t kConfigNameSize = 33;
    static constexpr size_t kSsid = 33;  // 33 bytes
    static constexpr size_t kSsidSize = 33;
    static constexpr size_t kClientName = 66;  // 17 bytes: 16 characters and NUL
    static constexpr size_t kClientNameSize = 17;
    static constexpr size_t kTxPower = 83;
    static constexpr size_t kAuthType = 87;
    static constexpr size_t kEapType = 91;
    static constexpr size_t kPowerSave = 95;
    static constexpr size_t kWepType = 99;
    static constexpr size_t kBitRate = 103;
    static constexpr size_t kRadioMode = 107;
    static constexpr size_t kSave1 = 111;  // four protected blocks of 128 bytes each
    static constexpr size_t kSaveSize = 128;

    uint8_t* data() { return bytes_.data(); }
    const uint8_t* data() const { return bytes_.data(); }
    void Clear() { bytes_.fill(0); }

    uint8_t* ConfigName() { return &bytes_[kConfigName]; }
    const uint8_t* ConfigName() const { return &bytes_[kConfigName]; }
    uint8_t* SSID() { return &bytes_[kSsid]; }
    const uint8_t* SSID() const { return &bytes_[kSsid]; }
    uint8_t* ClientName() { return &bytes_[kClientName]; }
    const uint8_t* ClientName() const { return &bytes_[kClientName]; }

    uint32_t TxPower() const { return LoadLe32(&bytes_[kTxPower]); }
    uint32_t AuthType() const { return LoadLe32(&bytes_[kAuthType]); }
    uint32_t EAPType() const { return LoadLe32(&bytes_[kEapType]); }
    uint32_t PowerSave() const { return LoadLe32(&bytes_[kPowerSave]); }
    uint32_t WEPType() const { return LoadLe32(&bytes_[kWepType]); }
    uint32_t BitRate() const { return LoadLe32(&bytes_[kBitRate]); }
    uint32_t RadioMode() const { return LoadLe32(&bytes_[kRadioMode]); }

    // n = 1 to 4: the protected block "Save<n>".
    uint8_t* Save(int n) { return &bytes_[kSave1 + static_cast<size_t>(n - 1) * kSaveSize]; }
    const uint8_t* Save(int n) const {
        return &bytes_[kSave1 + static_cast<size_t>(n - 1) * kSaveSize];
    }

  private:
    std::array<uint8_t, kSize> bytes_{};
};

// Fills the record from the profile key of index (1 to 20; any other index leaves it zero).
// Every value that is missing or unreadable leaves its field zero.
void ReadProfile(Platform& platform, uint32_t index, ProfileRecord* record);
// The same for the fields the status query reports (ClientName and EAPType) alone; the rest
// stay zero.
void ReadProfileStatusFields(Platform& platform, uint32_t index, ProfileRecord* record);

}  // namespace ktp
