#pragma once
// The registry settings of the network stack that test mode changes. Both write straight
// to fixed keys under HKEY_LOCAL_MACHINE and report nothing: every failure is silent.
#include <cstdint>

namespace ktp {

class Registry;

// Static test addresses (10.0.0.255/16) or DHCP on the adapter's TcpIp key, chosen by the
// card type. The way back to DHCP also clears the staged test mode ("FCCtest" = 0).
void SetTestNetworkSettings(Registry& registry, bool staticAddress, int32_t cardType);

// Comm\NetworkPolicy\Wi-Fi "Disabled", creating the keys if needed.
void SetWifiDisabled(Registry& registry, uint32_t disabled);

}  // namespace ktp
