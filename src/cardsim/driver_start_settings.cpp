/*
 * Reads the driver's start-up settings from the registry: the staged regulatory test and TxMax of
 * the global configuration, the active configuration's reported name, client name and EAP type,
 * and the adapter's TCP/IP values. Each read that finds nothing falls back, either to the field's
 * own initial value or to a fixed default such as TxMax 100, so a registry with no stored values
 * still yields complete settings. The names are cut afterwards to the lengths the status record
 * holds.
 */
#include "cardsim/driver_start_settings.h"

#include <algorithm>
#include <cstdio>

#include "base/text.h"
#include "card/card_layout.h"
#include "cardsim/registry_values.h"

namespace ktp::cardsim {
namespace {

// The status record holds at most 32 characters of the configuration name and 16 of the
// client name.
constexpr size_t kConfigNameLength = 32;
constexpr size_t kClientNameLength = 16;
constexpr uint32_t kProfileCount = 20;

int32_t ReadSigned(Registry& registry, std::u16string_view key, std::u16string_view name,
                   int32_t fallback) {
    const auto value = ReadDword(registry, key, name);
    // A missing value returns fallback, which each caller passes as the field's current default,
    // so an unset word leaves the default untouched.
    return value ? static_cast<int32_t>(*value) : fallback;
}

std::string ProfileName(uint32_t index) {
    char name[24];
    // Two digits at least: 3 gives Config03 and 20 gives Config20. A wider index prints all its
    // digits, and any uint32_t fits the 24-byte buffer.
    std::snprintf(name, sizeof(name), "Config%02u", index);
    return name;
}

}  // namespace

TestSettings ReadStoredTest(Registry& registry) {
    TestSettings t;
    t.mode = ReadSigned(registry, kGlobalConfigKeyPath, u"FCCtest", t.mode);
    t.channel = ReadSigned(registry, kGlobalConfigKeyPath, u"TestChan", t.channel);
    t.rate = ReadSigned(registry, kGlobalConfigKeyPath, u"TestRate", t.rate);
    t.power = ReadSigned(registry, kGlobalConfigKeyPath, u"TestPwr", t.power);
    t.time = ReadSigned(registry, kGlobalConfigKeyPath, u"txTestTime", t.time);
    return t;
}

uint32_t ReadStoredTxMax(Registry& registry) {
    return ReadDword(registry, kGlobalConfigKeyPath, u"TxMax").value_or(100);
}

DriverStartSettings ReadDriverStartSettings(Registry& registry, int32_t cardType) {
    DriverStartSettings s;
    s.test = ReadStoredTest(registry);
    s.regDomain = ReadDword(registry, kGlobalConfigKeyPath, u"RegDomain").value_or(s.regDomain);
    s.installedDriverVersion = ReadDword(registry, kParmsKeyPath, u"DriverVersion");

    // The active configuration: 0 (or none stored) is the third-party configuration, 1 to 20
    // the profile key Config<n>, reported by its ConfigName or else its key name. The
    // driver has no profile beyond those: it reports the name and reads nothing.
    const uint32_t active = ReadDword(registry, kConfigsKeyPath, u"ActiveConfig").value_or(0);
    // Starts at the third-party key. Profiles 1 to 20 replace it with their own key, and any other
    // nonzero index clears it, so no client name is read for such an index.
    std::optional<std::u16string> profileKey(kThirdPartyConfigKeyPath);
    if (active == 0) {
        s.activeConfigName = "ThirdPartyConfig";
    } else {
        s.activeConfigName = ProfileName(active);
        profileKey.reset();
        // An index above 20 keeps the bare Config<n> name and reads nothing: 25 reports Config25,
        // with EAP type 0 and an empty client name.
        if (active <= kProfileCount) {
            profileKey = std::u16string(kConfigsKeyPath) + u"\\" + FromUtf8(s.activeConfigName);
            s.activeConfigName =
                ReadText(registry, *profileKey, u"ConfigName").value_or(s.activeConfigName);
            s.eapType = ReadDword(registry, *profileKey, u"EAPType").value_or(0);
        }
    }
    if (profileKey) s.clientName = ReadText(registry, *profileKey, u"ClientName").value_or("");
    // Cut only after the reads, so a stored ConfigName of 40 characters is reported by its first
    // 32.
    s.activeConfigName.resize(std::min(s.activeConfigName.size(), kConfigNameLength));
    s.clientName.resize(std::min(s.clientName.size(), kClientNameLength));

    const std::u16string tcpIp(TcpIpKeyPath(cardType));
    // Only a stored 0 turns DHCP off. Any other value, or no value, leaves the adapter on DHCP.
    s.tcpIp.enableDhcp = ReadDword(registry, tcpIp, u"EnableDHCP").value_or(1) != 0;
    s.tcpIp.ipAddress = ReadText(registry, tcpIp, u"IPAddress").value_or("");
    s.tcpIp.subnetMask = ReadText(registry, tcpIp, u"Subnetmask").value_or("");
    return s;
}

}  // namespace ktp::cardsim
