/*
 * Writes the test network configuration into the registry: SetTestNetworkSettings switches the
 * adapter's TcpIp key between fixed addresses and DHCP, and SetWifiDisabled sets the Wi-Fi policy
 * flag. The helpers encode each value into little-endian bytes before RegSetValueExW, and no
 * result of any registry call is returned to the caller.
 */
#include "config/network_settings.h"

#include <string_view>

#include "base/bytes.h"
#include "base/text.h"
#include "card/card_layout.h"
#include "config/text_conversion.h"
#include "platform/registry/registry.h"

namespace ktp {
namespace {

constexpr std::u16string_view kNetworkPolicyKey = u"Comm\\NetworkPolicy";
constexpr std::u16string_view kWifiPolicyKey = u"Comm\\NetworkPolicy\\Wi-Fi";

void SetDwordValue(Registry& registry, HKEY key, std::u16string_view name, uint32_t value) {
    uint8_t data[4];
    StoreLe32(data, value);
    registry.RegSetValueExW(key, name, REG_DWORD, data, sizeof data);
}

// REG_SZ with its terminator; the texts here are short constants.
void SetStringValue(Registry& registry, HKEY key, std::u16string_view name,
                    std::u16string_view text) {
    // Zero-filled so the unit after the text is its terminator; text and terminator must fit these
    // 64 bytes, that is at most 31 units.
    uint8_t data[64] = {};
    StoreUtf16Le(text.data(), text.size(), data);
    registry.RegSetValueExW(key, name, REG_SZ, data, static_cast<DWORD>((text.size() + 1) * 2));
}

// Opens the key, creating it when the open fails; the handle is closed at once.
void EnsureKey(Registry& registry, std::u16string_view path) {
    HKEY key = 0;
    // The create runs only when the open fails; the handle from either is closed unused.
    if (registry.RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, &key) == ERROR_SUCCESS ||
        registry.RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, &key) == ERROR_SUCCESS) {
        registry.RegCloseKey(key);
    }
}

}  // namespace

void SetTestNetworkSettings(Registry& registry, bool staticAddress, int32_t cardType) {
    const std::u16string_view tcpIpKey = TcpIpKeyPath(cardType);
    HKEY key = 0;
    // A missing TcpIp key skips the address values, but on the DHCP path the test mode is still
    // cleared below.
    if (registry.RegOpenKeyExW(HKEY_LOCAL_MACHINE, tcpIpKey, &key) == ERROR_SUCCESS) {
        SetDwordValue(registry, key, u"EnableDHCP", staticAddress ? 0 : 1);
        if (staticAddress) {
            const std::u16string address = FromUtf8(DottedDecimal(kTestAddress));
            SetStringValue(registry, key, u"IPAddress", address);
            SetStringValue(registry, key, u"Subnetmask", FromUtf8(DottedDecimal(kTestSubnetMask)));
            // The gateway is set to the adapter's own address.
            SetStringValue(registry, key, u"DefaultGateway", address);
        }
        registry.RegCloseKey(key);
    }
    if (staticAddress) return;
    // Back on DHCP the driver must not come up in a test mode again.
    if (registry.RegOpenKeyExW(HKEY_LOCAL_MACHINE, kGlobalConfigKeyPath, &key) != ERROR_SUCCESS) {
        return;
    }
    SetDwordValue(registry, key, u"FCCtest", 0);
    registry.RegCloseKey(key);
}

void SetWifiDisabled(Registry& registry, uint32_t disabled) {
    // The parent key is ensured first, as the Wi-Fi key is created beneath it.
    EnsureKey(registry, kNetworkPolicyKey);
    EnsureKey(registry, kWifiPolicyKey);
    HKEY key = 0;
    if (registry.RegOpenKeyExW(HKEY_LOCAL_MACHINE, kWifiPolicyKey, &key) != ERROR_SUCCESS) return;
    SetDwordValue(registry, key, u"Disabled", disabled);
    registry.RegCloseKey(key);
}

}  // namespace ktp
