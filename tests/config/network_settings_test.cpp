// The test-mode TCP/IP settings and the Wi-Fi policy value, on a real hive.
#include "config/network_settings.h"

#include <gtest/gtest.h>

#include "config_fixture.h"
#include "support/registry_keys.h"

namespace ktp {
namespace {

using test::DwordBytes;
using test::GetValue;
using test::KeyExists;
using test::kGlobalConfigKey;
using test::kOtherTcpIpKey;
using test::kTcpIpKey;
using test::kWifiPolicyKey;
using test::SetValue;
using test::StoredValue;
using test::WideBytes;

// Tests SetTestNetworkSettings and SetWifiDisabled against the fixture's hive, comparing full
// Snapshots so that any key or value touched beyond the expected ones fails. SetUp calls Seed, and
// so does each card-type case: it puts both TCP/IP keys on DHCP with an address and stages FCCtest
// 1 under the global configuration key. Expected snapshots start from the current one and
// overwrite only the values the call should change.
class NetworkSettings : public test::ConfigTest {
  protected:
    void SetUp() override {
        test::ConfigTest::SetUp();
        Seed();
    }
    // A handheld on DHCP with a test mode staged.
    void Seed() {
        for (auto key : {kTcpIpKey, kOtherTcpIpKey}) {
            SetValue(registry(), key, u"EnableDHCP", REG_DWORD, DwordBytes(1));
            SetValue(registry(), key, u"IPAddress", REG_SZ, WideBytes(u"192.168.1.20"));
        }
        SetValue(registry(), kGlobalConfigKey, u"FCCtest", REG_DWORD, DwordBytes(1));
    }
};

TEST_F(NetworkSettings, StaticSettingsGoToTheCardTypesKeyAndNowhereElse) {
    struct Case {
        int32_t cardType;
        std::u16string_view key;
    };
    // Card types 2 and 3 select kOtherTcpIpKey; 0, 1, 4 and -1 all fall to kTcpIpKey.
    const Case cases[] = {{0, kTcpIpKey},      {1, kTcpIpKey}, {2, kOtherTcpIpKey},
                          {3, kOtherTcpIpKey}, {4, kTcpIpKey}, {-1, kTcpIpKey}};
    for (const auto& c : cases) {
        // Reseeding restores DHCP and the address that the previous case overwrote on its key.
        Seed();
        auto expected = Snapshot();
        SetTestNetworkSettings(registry(), true, c.cardType);
        const std::string key = ToUtf8(c.key);
        expected[key + "\\EnableDHCP"] = {REG_DWORD, DwordBytes(0)};
        expected[key + "\\IPAddress"] = {REG_SZ, WideBytes(u"10.0.0.255")};
        expected[key + "\\Subnetmask"] = {REG_SZ, WideBytes(u"255.255.0.0")};
        expected[key + "\\DefaultGateway"] = {REG_SZ, WideBytes(u"10.0.0.255")};
        EXPECT_EQ(Snapshot(), expected) << "card type " << c.cardType;
    }
    EXPECT_EQ(GetValue(registry(), kTcpIpKey, u"IPAddress")->data.size(), 22u);
    EXPECT_EQ(GetValue(registry(), kTcpIpKey, u"Subnetmask")->data.size(), 24u);
}

TEST_F(NetworkSettings, DhcpSetsEnableDhcpAndClearsTheStagedTestMode) {
    // Test mode goes on first, so the snapshot already holds the static settings that switching
    // off must leave.
    SetTestNetworkSettings(registry(), true, 2);
    auto expected = Snapshot();
    SetTestNetworkSettings(registry(), false, 2);
    // The addresses written for the test stay; FCCtest is always under the first card.
    expected[ToUtf8(kOtherTcpIpKey) + "\\EnableDHCP"] = {REG_DWORD, DwordBytes(1)};
    expected[ToUtf8(kGlobalConfigKey) + "\\FCCtest"] = {REG_DWORD, DwordBytes(0)};
    EXPECT_EQ(Snapshot(), expected);
}

TEST_F(NetworkSettings, MissingKeysAreNeverCreated) {
    // With kTcpIpKey gone, test mode on writes nothing and the key is not recreated.
    registry().RegDeleteKeyW(HKEY_LOCAL_MACHINE, kTcpIpKey);
    auto expected = Snapshot();
    SetTestNetworkSettings(registry(), true, 1);
    EXPECT_EQ(Snapshot(), expected);

    SetTestNetworkSettings(registry(), false, 1);
    expected[ToUtf8(kGlobalConfigKey) + "\\FCCtest"] = {REG_DWORD, DwordBytes(0)};
    EXPECT_EQ(Snapshot(), expected);

    // Once the global key is gone too, switching off writes nothing, FCCtest included.
    registry().RegDeleteKeyW(HKEY_LOCAL_MACHINE, kGlobalConfigKey);
    expected = Snapshot();
    SetTestNetworkSettings(registry(), false, 1);
    EXPECT_EQ(Snapshot(), expected);
    EXPECT_FALSE(KeyExists(registry(), kGlobalConfigKey));
}

TEST_F(NetworkSettings, WifiDisabledCreatesThePolicyKeys) {
    EXPECT_FALSE(KeyExists(registry(), u"Comm\\NetworkPolicy"));
    // Unlike the TCP/IP keys, the policy key path is created when absent, and the value is written
    // as a DWORD.
    SetWifiDisabled(registry(), 1);
    EXPECT_EQ(GetValue(registry(), kWifiPolicyKey, u"Disabled"),
              (StoredValue{REG_DWORD, DwordBytes(1)}));
    SetWifiDisabled(registry(), 0);
    EXPECT_EQ(GetValue(registry(), kWifiPolicyKey, u"Disabled"),
              (StoredValue{REG_DWORD, DwordBytes(0)}));
}

}  // namespace
}  // namespace ktp
