#pragma once
// The driver's 131-byte status record, completed from the registry and the adapter list.
// Several integers sit at odd offsets, so every field goes through LoadLe32/StoreLe32.
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/bytes.h"

namespace ktp {

class AdapterStatus {
  public:
    static constexpr size_t kSize = 131;
    static constexpr size_t kCardState = 0;
    static constexpr size_t kActiveConfigName = 4;  // 33 bytes, NUL-terminated ASCII
    static constexpr size_t kActiveConfigNameSize = 33;
    static constexpr size_t kIpAddress = 43;   // 4 bytes, first octet first
    static constexpr size_t kClientName = 47;  // 17 bytes, NUL-terminated ASCII
    static constexpr size_t kClientNameSize = 17;
    static constexpr size_t kIpAddressSize = 4;
    static constexpr size_t kPeerMac = 64;  // 6 bytes
    static constexpr size_t kPeerMacSize = 6;
    static constexpr size_t kEapType = 91;
    static constexpr size_t kDriverVersion = 111;
    static constexpr size_t kCardType = 115;

    // Bytes whose meaning belongs to the driver; the utility only passes them on.
    struct Span {
        size_t offset;
        size_t size;
    };
    static constexpr std::array<Span, 4> kDriverDefinedSpans = {
        {{37, 6}, {70, 21}, {95, 16}, {119, 12}}};

    // CardState values the system interprets.
    static constexpr uint32_t kNoCard = 0;
    static constexpr uint32_t kTestMode = 4;

    uint8_t* data() { return bytes_.data(); }
    const uint8_t* data() const { return bytes_.data(); }
    void Clear() { bytes_.fill(0); }

    uint32_t CardState() const { return LoadLe32(&bytes_[kCardState]); }
    void SetCardState(uint32_t v) { StoreLe32(&bytes_[kCardState], v); }
    uint32_t EapType() const { return LoadLe32(&bytes_[kEapType]); }
    void SetEapType(uint32_t v) { StoreLe32(&bytes_[kEapType], v); }
    uint32_t DriverVersion() const { return LoadLe32(&bytes_[kDriverVersion]); }
    void SetDriverVersion(uint32_t v) { StoreLe32(&bytes_[kDriverVersion], v); }
    int32_t CardType() const { return LoadLe32Signed(&bytes_[kCardType]); }
    void SetCardType(int32_t v) { StoreLe32Signed(&bytes_[kCardType], v); }

    uint8_t* ActiveConfigName() { return &bytes_[kActiveConfigName]; }
    const uint8_t* ActiveConfigName() const { return &bytes_[kActiveConfigName]; }
    uint8_t* ClientName() { return &bytes_[kClientName]; }
    const uint8_t* ClientName() const { return &bytes_[kClientName]; }
    uint8_t* IpAddress() { return &bytes_[kIpAddress]; }
    const uint8_t* IpAddress() const { return &bytes_[kIpAddress]; }
    uint8_t* PeerMac() { return &bytes_[kPeerMac]; }
    const uint8_t* PeerMac() const { return &bytes_[kPeerMac]; }

  private:
    std::array<uint8_t, kSize> bytes_{};
};

}  // namespace ktp
