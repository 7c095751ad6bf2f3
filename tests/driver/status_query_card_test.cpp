// QueryAdapterStatus against the card simulator on a real hive: which field comes from the
// driver, which from the registry and which from the adapter list.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "card/control_codes.h"
#include "card/driver_channel.h"
#include "driver/adapter_status_query.h"
#include "driver/field_text.h"
#include "support/hive_values.h"
#include "support/registry_keys.h"
#include "support/simulated_card.h"
#include "support/test_platform.h"

namespace ktp {
namespace {

using test::SetDword;
using test::SetString;

// FieldText is given the field's full fixed size, so a name that fills the whole field is still
// read without running past it. The comparisons see only the text it returns.
std::string ActiveName(const AdapterStatus& s) {
    return std::string(FieldText(s.ActiveConfigName(), AdapterStatus::kActiveConfigNameSize));
}
std::string Client(const AdapterStatus& s) {
    return std::string(FieldText(s.ClientName(), AdapterStatus::kClientNameSize));
}
// Copies the four address bytes into an array so EXPECT_EQ can compare them as one value and print
// them on failure.
std::array<uint8_t, 4> Ip(const AdapterStatus& s) {
    std::array<uint8_t, 4> ip{};
    std::memcpy(ip.data(), s.IpAddress(), 4);
    return ip;
}

// The driver's own record, straight off the channel.
AdapterStatus RawDriverStatus(Platform& platform) {
    // The request buffer also carries the reply. The record is copied from offset 8 for kSize
    // bytes, so kGetStatusRequestSize must be at least 8 + AdapterStatus::kSize.
    std::array<uint8_t, kGetStatusRequestSize> buffer{};
    DriverChannel channel(platform.devices);
    // A nonzero return is taken as success here. On a failed send the buffer stays zero and the
    // test goes on with an all-zero record.
    EXPECT_NE(channel.SendRequest(false, CTL_GET_STATUS, buffer.data(), kGetStatusRequestSize), 0);
    AdapterStatus status;
    std::memcpy(status.data(), buffer.data() + 8, AdapterStatus::kSize);
    return status;
}

// Makes profile 3 active with a name, a client name and EAP 25. It is used as direct setup and
// also as a case's setup function further down.
void StoreProfileThree(test::TestPlatform& device) {
    SetDword(device.registry(), kConfigsKeyPath, u"ActiveConfig", 3);
    SetString(device.registry(), ConfigKeyPath(3), u"ConfigName", "Warehouse");
    SetString(device.registry(), ConfigKeyPath(3), u"ClientName", "Scanner7");
    SetDword(device.registry(), ConfigKeyPath(3), u"EAPType", 25);
}

// With no simulated card behind the device socket, the query still returns 0. It fills only the
// fields the registry can answer and zeroes everything else.
TEST(QueryAdapterStatus, WithoutACardOnlyTheRegistryAnswers) {
    struct Case {
        const char* label;
        std::optional<uint32_t> storedVersion;
        uint32_t driverVersion;
    };
    // A stored DriverVersion is copied through as stored. With none stored the field stays zero
    // rather than keeping the 0xAB filler.
    const Case cases[] = {{"version stored", 0x03000102u, 0x03000102u},
                          {"no version stored", std::nullopt, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::TestPlatform device;
        StoreProfileThree(device);
        if (c.storedVersion)
            SetDword(device.registry(), test::kParmsKey, u"DriverVersion", *c.storedVersion);
        // Together with the matching adapter entry below, this sets up the address lookup. The
        // zero address at the end then shows that the lookup is skipped without a card.
        SetString(device.registry(), test::kSupplicantKey, u"Driver", "NRXQB7TX");
        device.scriptedAdapters().entries = {{"NRXQB7TX1", "10.9.8.7"}};  // never consulted

        AdapterStatus status;
        // Prefilling with 0xAB makes any byte the query leaves unwritten show up as nonzero in the
        // range checks below.
        std::memset(status.data(), 0xAB, AdapterStatus::kSize);
        EXPECT_EQ(QueryAdapterStatus(device.platform(), &status), 0);
        EXPECT_EQ(status.CardState(), 0u);
        EXPECT_EQ(status.DriverVersion(), c.driverVersion);
        EXPECT_EQ(ActiveName(status), "Warehouse");
        EXPECT_EQ(Client(status), "Scanner7");
        EXPECT_EQ(status.EapType(), 25u);
        // Everything the registry does not fill is zero.
        EXPECT_EQ(Ip(status), (std::array<uint8_t, 4>{0, 0, 0, 0}));
        EXPECT_EQ(status.CardType(), 0);
        // Covers every byte from the PeerMac offset up to, but not including, the EapType offset.
        for (size_t i = AdapterStatus::kPeerMac; i < AdapterStatus::kEapType; ++i) {
            EXPECT_EQ(status.data()[i], 0) << "byte " << i;
        }
        // Covers every byte from the CardType offset to the end of the record.
        for (size_t i = AdapterStatus::kCardType; i < AdapterStatus::kSize; ++i) {
            EXPECT_EQ(status.data()[i], 0) << "byte " << i;
        }
    }
}

// With a card present, the driver's record is the base. The registry overwrites the names and EAP
// type, and the adapter list supplies the address only when the record shows an association.
TEST(QueryAdapterStatus, DriverRecordCompletedFromRegistryAndAdapterList) {
    test::TestPlatform device;
    // This differs from the simulator's 0x05060708, so the check on DriverVersion shows which
    // source fills that field when a driver answers.
    SetDword(device.registry(), test::kParmsKey, u"DriverVersion",
             0x01000000u);  // the driver's wins
    SetString(device.registry(), test::kSupplicantKey, u"Driver", "NRXQB7TX");
    device.scriptedAdapters().entries = {{"eth0", "192.168.0.2"}, {"NRXQB7TX1", "10.9.8.7"}};
    cardsim::CardOptions options;
    options.cardType = 3;
    options.driverVersion = 0x05060708u;
    test::SimulatedCard card(device.root(), options);
    StoreProfileThree(device);  // after the driver started: it still reports its own view

    // The driver's own record is fetched separately, so the query's result can be compared with it
    // field by field.
    const AdapterStatus raw = RawDriverStatus(device.platform());
    AdapterStatus status;
    ASSERT_EQ(QueryAdapterStatus(device.platform(), &status), 0);

    EXPECT_NE(status.CardState(), 0u);
    // The simulator starts in normal operation, so the card state is nonzero but not the test-mode
    // value.
    EXPECT_NE(status.CardState(), AdapterStatus::kTestMode);
    EXPECT_EQ(status.CardType(), 3);
    EXPECT_EQ(status.DriverVersion(), 0x05060708u);
    EXPECT_EQ(ActiveName(status), "Warehouse");
    EXPECT_EQ(Client(status), "Scanner7");
    EXPECT_EQ(status.EapType(), 25u);
    // Associated (PeerMac set), so the address is the adapter's.
    EXPECT_TRUE(std::memcmp(status.PeerMac(), raw.PeerMac(), 6) == 0);
    // Guards the premise of the address check: if the driver reported no peer, the address would
    // come from the driver and not from the adapter list.
    EXPECT_TRUE(std::any_of(raw.PeerMac(), raw.PeerMac() + 6, [](uint8_t b) { return b; }));
    EXPECT_EQ(Ip(status), (std::array<uint8_t, 4>{10, 9, 8, 7}));
    // Every byte the utility does not own is exactly the driver's.
    for (const AdapterStatus::Span& span : AdapterStatus::kDriverDefinedSpans) {
        // Each driver-defined span must match the raw record byte for byte. The query may touch
        // only the fields it owns.
        EXPECT_EQ(std::memcmp(status.data() + span.offset, raw.data() + span.offset, span.size), 0)
            << "span at " << span.offset;
    }
    // The card state is always taken from the driver's record as reported.
    EXPECT_EQ(status.CardState(), raw.CardState());

    // A one-character Driver value falls back to "NRX".
    SetString(device.registry(), test::kSupplicantKey, u"Driver", "N");
    // "N1" starts with the stored value "N" but is skipped, and "NRX7" is chosen. This shows the
    // one-character value is replaced by "NRX" before the names are matched.
    device.scriptedAdapters().entries = {{"N1", "1.1.1.1"}, {"NRX7", "10.7.7.7"}};
    ASSERT_EQ(QueryAdapterStatus(device.platform(), &status), 0);
    EXPECT_EQ(Ip(status), (std::array<uint8_t, 4>{10, 7, 7, 7}));

    // No adapter of that name: the driver's bytes stay.
    device.scriptedAdapters().entries = {{"eth0", "192.168.0.2"}};
    // With no adapter name matching, the address bytes are the ones the driver put in the record.
    ASSERT_EQ(QueryAdapterStatus(device.platform(), &status), 0);
    EXPECT_EQ(Ip(status), Ip(raw));
}

// The driver started with profile 3 active: it reports "DriverView", "DrvClient" and EAP 17.
// The registry then changes under it, as when another program edits the profiles.
TEST(QueryAdapterStatus, NameAndEapSourcesFollowTheActiveConfiguration) {
    // Each case runs a registry setup against the same running driver and lists the name, client
    // name and EAP type the query must then report.
    struct Case {
        const char* label;
        std::function<void(test::TestPlatform&)> setup;
        std::string activeName;
        std::string clientName;
        uint32_t eapType;
    };
    // The cases differ by source. With index 0 or no index, the EAP type stays the driver's 17.
    // With a valid profile index, the profile supplies the EAP type even when it lacks one, giving
    // 0. An index outside 1 to 20 reads an all-zero profile.
    const Case cases[] = {
        {"ActiveConfig missing", [](auto&) {}, "ThirdPartyConfig", "", 17},
        {"ActiveConfig 0, long third-party ClientName cut to 16",
         [](auto& d) {
             // Index 0 selects the third-party key. Its ConfigName is ignored and the active name
             // is the fixed "ThirdPartyConfig", while its ClientName is used.
             SetDword(d.registry(), kConfigsKeyPath, u"ActiveConfig", 0);
             SetString(d.registry(), test::kThirdPartyKey, u"ConfigName", "NotRead");
             SetString(d.registry(), test::kThirdPartyKey, u"ClientName", "ABCDEFGHIJKLMNOPQRST");
         },
         "ThirdPartyConfig", "ABCDEFGHIJKLMNOP", 17},
        {"profile 3 with every value", StoreProfileThree, "Warehouse", "Scanner7", 25},
        {"profile 3 without ConfigName or EAPType",
         [](auto& d) {
             SetDword(d.registry(), kConfigsKeyPath, u"ActiveConfig", 3);
             SetString(d.registry(), ConfigKeyPath(3), u"ClientName", "Scanner7");
             // TxPower gives the profile key a value other than ConfigName and EAPType. The
             // missing ConfigName then leaves the driver's "DriverView" in place, while the
             // missing EAPType reads as 0.
             SetDword(d.registry(), ConfigKeyPath(3), u"TxPower", 9);
         },
         "DriverView", "Scanner7", 0},
        {"ActiveConfig 25 reads no profile",
         [](auto& d) {
             // Index 25 is not a profile, so these values are never read. The client name comes
             // back empty and the EAP type 0, while the name stays the driver's because no
             // ConfigName exists at the index-25 path.
             SetDword(d.registry(), kConfigsKeyPath, u"ActiveConfig", 25);
             SetString(d.registry(), ConfigKeyPath(25), u"ClientName", "Ignored");
             SetDword(d.registry(), ConfigKeyPath(25), u"EAPType", 4);
         },
         "DriverView", "", 0},
    };
    test::TestPlatform device;
    // These values are written before the card starts, so the driver's record captures them. The
    // assertions after the fetch confirm it.
    SetDword(device.registry(), kConfigsKeyPath, u"ActiveConfig", 3);
    SetString(device.registry(), ConfigKeyPath(3), u"ConfigName", "DriverView");
    SetString(device.registry(), ConfigKeyPath(3), u"ClientName", "DrvClient");
    SetDword(device.registry(), ConfigKeyPath(3), u"EAPType", 17);
    test::SimulatedCard card(device.root());
    const AdapterStatus raw = RawDriverStatus(device.platform());
    ASSERT_EQ(ActiveName(raw), "DriverView");
    ASSERT_EQ(raw.EapType(), 17u);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Removing the configurations key before each case keeps an earlier case's ActiveConfig
        // from reaching the next one. Not-found is accepted because the key may already be absent.
        const LONG deleted = device.registry().RegDeleteKeyW(HKEY_LOCAL_MACHINE, kConfigsKeyPath);
        ASSERT_TRUE(deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND) << deleted;
        c.setup(device);
        AdapterStatus status;
        ASSERT_EQ(QueryAdapterStatus(device.platform(), &status), 0);
        // The card keeps running across all cases, so every query is completed from a live driver
        // record.
        EXPECT_NE(status.CardState(), 0u);
        EXPECT_EQ(ActiveName(status), c.activeName);
        EXPECT_EQ(Client(status), c.clientName);
        EXPECT_EQ(status.EapType(), c.eapType);
    }
}

// The registry's names go over the driver's with their terminator; the driver's bytes
// behind it stay as the driver wrote them.
TEST(QueryAdapterStatus, RegistryNamesLeaveTheDriverBytesBehindTheirTerminator) {
    struct Case {
        const char* label;
        std::function<void(test::TestPlatform&)> setup;
        std::string activeName;
        std::string clientName;
    };
    // Both registry names are shorter than the driver's "DriverView" and "DrvClient". This leaves
    // driver bytes after the new terminator that the check can see.
    const Case cases[] = {
        {"profile 3 with shorter names",
         [](auto& d) {
             SetDword(d.registry(), kConfigsKeyPath, u"ActiveConfig", 3);
             SetString(d.registry(), ConfigKeyPath(3), u"ConfigName", "Dock");
             SetString(d.registry(), ConfigKeyPath(3), u"ClientName", "Cart");
         },
         "Dock", "Cart"},
        {"third-party client name",
         [](auto& d) {
             SetDword(d.registry(), kConfigsKeyPath, u"ActiveConfig", 0);
             SetString(d.registry(), test::kThirdPartyKey, u"ClientName", "AB");
         },
         "ThirdPartyConfig", "AB"},
    };
    test::TestPlatform device;
    SetDword(device.registry(), kConfigsKeyPath, u"ActiveConfig", 3);
    SetString(device.registry(), ConfigKeyPath(3), u"ConfigName", "DriverView");
    SetString(device.registry(), ConfigKeyPath(3), u"ClientName", "DrvClient");
    test::SimulatedCard card(device.root());
    const AdapterStatus raw = RawDriverStatus(device.platform());
    // Reads the whole fixed field, including any bytes after the first terminator.
    const auto field = [](const uint8_t* bytes, size_t size) {
        return std::string(reinterpret_cast<const char*>(bytes), size);
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.setup(device);
        std::string activeName =
            field(raw.ActiveConfigName(), AdapterStatus::kActiveConfigNameSize);
        // The expected field is the driver's field with the new name and one terminator written
        // over its start. For "Dock" over "DriverView", the field becomes "Dock", a zero byte,
        // then "rView" and the driver's remaining bytes.
        activeName.replace(0, c.activeName.size() + 1, c.activeName + '\0');
        std::string clientName = field(raw.ClientName(), AdapterStatus::kClientNameSize);
        clientName.replace(0, c.clientName.size() + 1, c.clientName + '\0');

        AdapterStatus status;
        ASSERT_EQ(QueryAdapterStatus(device.platform(), &status), 0);
        EXPECT_EQ(field(status.ActiveConfigName(), AdapterStatus::kActiveConfigNameSize),
                  activeName);
        EXPECT_EQ(field(status.ClientName(), AdapterStatus::kClientNameSize), clientName);
    }
}

// A null record is rejected with 1 before any query is made.
TEST(QueryAdapterStatus, NoRecordGiven) {
    test::TestPlatform device;
    EXPECT_EQ(QueryAdapterStatus(device.platform(), nullptr), 1);
}

}  // namespace
}  // namespace ktp
