#pragma once
// Where the card's driver keeps its settings in the registry, what its card types mean, and
// the fixed test address: what the utility and the driver (or the simulator playing it)
// must spell the same way.
#include <cstdint>
#include <string_view>

namespace ktp {

// Key paths relative to HKEY_LOCAL_MACHINE.
inline constexpr std::u16string_view kParmsKeyPath = u"Comm\\NRXQB7TX1\\Parms";
inline constexpr std::u16string_view kConfigsKeyPath = u"Comm\\NRXQB7TX1\\Parms\\Configs";
inline constexpr std::u16string_view kGlobalConfigKeyPath =
    u"Comm\\NRXQB7TX1\\Parms\\Configs\\GlobalConfig";
inline constexpr std::u16string_view kThirdPartyConfigKeyPath =
    u"Comm\\NRXQB7TX1\\Parms\\Configs\\ThirdPartyConfig";

// Card types 2 and 3 keep their TCP/IP settings under the second adapter's key; every other
// type, 0 (no card seen yet) included, under the first.
constexpr std::u16string_view TcpIpKeyPath(int32_t cardType) {
    return cardType == 2 || cardType == 3 ? u"Comm\\NRXQB9RN1\\Parms\\TcpIp"
                                          : u"Comm\\NRXQB7TX1\\Parms\\TcpIp";
}

// Card types 1 and 3 can use the 5 GHz channels (above 14).
constexpr bool UsesFiveGhzChannels(int32_t cardType) {
    return cardType == 1 || cardType == 3;
}

// The adapter's fixed address in test mode (10.0.0.255/16, host order), also the local
// address the transmit generator binds to.
constexpr uint32_t kTestAddress = 0x0A0000FFu;
constexpr uint32_t kTestSubnetMask = 0xFFFF0000u;

}  // namespace ktp
