#pragma once
// The handheld's registry keys the tests seed and read back, relative to
// HKEY_LOCAL_MACHINE. The configuration tree and its profile keys are the production's
// (kConfigsKeyPath, ConfigKeyPath(n)): their naming has a test of its own.
#include <string_view>

#include "config/config_index.h"

namespace ktp::test {

inline constexpr std::u16string_view kParmsKey = u"Comm\\NRXQB7TX1\\Parms";
inline constexpr std::u16string_view kGlobalConfigKey =
    u"Comm\\NRXQB7TX1\\Parms\\Configs\\GlobalConfig";
inline constexpr std::u16string_view kThirdPartyKey =
    u"Comm\\NRXQB7TX1\\Parms\\Configs\\ThirdPartyConfig";
// The TCP/IP settings of card types 0 and 1, and of types 2 and 3.
inline constexpr std::u16string_view kTcpIpKey = u"Comm\\NRXQB7TX1\\Parms\\TcpIp";
inline constexpr std::u16string_view kOtherTcpIpKey = u"Comm\\NRXQB9RN1\\Parms\\TcpIp";
inline constexpr std::u16string_view kWifiPolicyKey = u"Comm\\NetworkPolicy\\Wi-Fi";
inline constexpr std::u16string_view kSupplicantKey = u"SOFTWARE\\NRX\\Supplicant";

}  // namespace ktp::test
