// The registry side of the status query: active configuration, profile records and the
// third-party summary, each on a real hive.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "config/protected_value.h"
#include "driver/active_config.h"
#include "driver/field_text.h"
#include "driver/profile_record.h"
#include "driver/third_party_summary.h"
#include "support/hive_values.h"
#include "support/registry_keys.h"
#include "support/test_platform.h"

namespace ktp {
namespace {

using test::SetDword;
using test::SetString;
using test::SetValue;

// Turns a fixed-size record field into a string through FieldText, bounded by the field's size.
std::string Text(const uint8_t* field, size_t size) {
    return std::string(FieldText(field, size));
}

TEST(GetActiveConfig, IndexAndNameFromTheRegistry) {
    struct Case {
        const char* label;
        std::optional<uint32_t> active;
        std::optional<std::string> profileName;  // ConfigName of the active key
        uint32_t index;
        std::string name;
    };
    // A missing ActiveConfig behaves like 0: index 0 and the fixed name "ThirdPartyConfig". An
    // index outside the profile range is still passed on, together with whatever ConfigName is
    // stored at its path.
    const Case cases[] = {
        {"missing", std::nullopt, std::nullopt, 0, "ThirdPartyConfig"},
        {"zero ignores the key's own name", 0, "Vendor", 0, "ThirdPartyConfig"},
        {"profile with a name", 3, "Warehouse", 3, "Warehouse"},
        {"profile without a name keeps the caller's", 3, std::nullopt, 3, "DriverSaid"},
        {"name cut to 32 characters", 7, std::string(40, 'n'), 7, std::string(32, 'n')},
        {"out of range index passed on", 25, "Spare", 25, "Spare"},
    };
    for (const Case& c : cases) {
        test::TestPlatform device;
        if (c.active) SetDword(device.registry(), kConfigsKeyPath, u"ActiveConfig", *c.active);
        // Decides where a ConfigName is stored: the third-party key for a missing or zero index,
        // and otherwise that profile's key.
        const int key = c.active.value_or(0) == 0 ? 0 : static_cast<int>(*c.active);
        if (c.profileName) {
            SetString(device.registry(),
                      key == 0 ? std::u16string(test::kThirdPartyKey) : ConfigKeyPath(key),
                      u"ConfigName", *c.profileName);
        }
        // The sentinel shows the index is written in every case, including 0 when ActiveConfig is
        // missing.
        uint32_t index = 0xDEAD;
        // Four spare bytes filled with '#' sit past the name field. A write beyond the field, or
        // beyond the new terminator, would alter them and fail the full-buffer comparison.
        char name[kActiveConfigNameSize + 4];
        std::fill(std::begin(name), std::end(name), '#');
        // The caller's current name. A profile without its own ConfigName must leave it as is.
        CopyTextAndTerminator(name, kActiveConfigNameSize, "DriverSaid");
        // The name and its terminator go over what the field held; nothing else changes.
        std::string expected(name, sizeof name);
        // The expected buffer is the old content with the new name and its terminator at the
        // front. For the 40-character value, that is 32 'n' bytes and a zero, with the later bytes
        // unchanged.
        expected.replace(0, c.name.size() + 1, c.name + '\0');
        EXPECT_EQ(GetActiveConfig(device.platform(), &index, name), 0) << c.label;
        EXPECT_EQ(index, c.index) << c.label;
        EXPECT_EQ(std::string(name), c.name) << c.label;
        EXPECT_EQ(std::string(name, sizeof name), expected) << c.label;
    }
}

// Each output pointer is checked for null on its own, so asking only for the index or only for the
// name still succeeds.
TEST(GetActiveConfig, EitherOutputMayBeOmitted) {
    test::TestPlatform device;
    SetDword(device.registry(), kConfigsKeyPath, u"ActiveConfig", 4);
    SetString(device.registry(), ConfigKeyPath(4), u"ConfigName", "Dock");
    uint32_t index = 0;
    char name[kActiveConfigNameSize] = {};
    EXPECT_EQ(GetActiveConfig(device.platform(), &index, nullptr), 0);
    EXPECT_EQ(index, 4u);
    EXPECT_EQ(GetActiveConfig(device.platform(), nullptr, name), 0);
    EXPECT_STREQ(name, "Dock");
}

class ReadProfileTest : public ::testing::Test {
  protected:
    void StoreProfile(int n) {
        const std::u16string key = ConfigKeyPath(n);
        SetDword(device_.registry(), key, u"TxPower", 11);
        SetDword(device_.registry(), key, u"AuthType", 12);
        SetDword(device_.registry(), key, u"EAPType", 13);
        SetDword(device_.registry(), key, u"PowerSave", 14);
        SetDword(device_.registry(), key, u"WEPType", 15);
        SetDword(device_.registry(), key, u"BitRate", 16);
        SetDword(device_.registry(), key, u"RadioMode", 17);
        SetString(device_.registry(), key, u"ConfigName", "Warehouse");
        // The SSID and ClientName values are longer than their record fields, which exercises the
        // cut that keeps a terminator.
        SetString(device_.registry(), key, u"SSID", std::string(45, 's'));
        SetString(device_.registry(), key, u"ClientName", "Scanner-0042-longer-than-16");
        // The pattern i * 7 + 1 gives nonzero bytes that vary by position, so a block returned
        // still protected, or shifted, would not compare equal.
        for (size_t i = 0; i < save2_.size(); ++i) save2_[i] = static_cast<uint8_t>(i * 7 + 1);
        // Stores the block protected with kSave2Seed under index n. ReadProfile must return the
        // original bytes.
        ASSERT_EQ(WriteProtectedValue(device_.registry(), device_.platform().crt, n, u"Save2",
                                      save2_.data(), kSave2Seed),
                  0);
    }

    test::TestPlatform device_;
    std::array<uint8_t, 128> save2_{};
};

TEST_F(ReadProfileTest, EveryFieldFromItsValue) {
    StoreProfile(3);
    // A Save3 of the wrong length stays zero.
    const std::array<uint8_t, 127> shortBlock{};
    // The 127-byte Save3 is one byte short of the block size the record expects.
    SetValue(device_.registry(), ConfigKeyPath(3), u"Save3", REG_BINARY,
             std::vector<uint8_t>(shortBlock.begin(), shortBlock.end()));

    ProfileRecord record;
    // The 0xAB fill shows that fields without values end up zero rather than untouched.
    std::fill(record.data(), record.data() + ProfileRecord::kSize, uint8_t{0xAB});
    ReadProfile(device_.platform(), 3, &record);

    EXPECT_EQ(record.TxPower(), 11u);
    EXPECT_EQ(record.AuthType(), 12u);
    EXPECT_EQ(record.EAPType(), 13u);
    EXPECT_EQ(record.PowerSave(), 14u);
    EXPECT_EQ(record.WEPType(), 15u);
    EXPECT_EQ(record.BitRate(), 16u);
    EXPECT_EQ(record.RadioMode(), 17u);
    EXPECT_EQ(Text(record.ConfigName(), ProfileRecord::kConfigNameSize), "Warehouse");
    // Long strings are cut to their fields and stay terminated.
    EXPECT_EQ(Text(record.SSID(), ProfileRecord::kSsidSize), std::string(32, 's'));
    // The terminator directly after the 32 kept characters means the SSID field keeps the cut text
    // followed by a zero.
    EXPECT_EQ(record.SSID()[32], 0);
    EXPECT_EQ(Text(record.ClientName(), ProfileRecord::kClientNameSize), "Scanner-0042-lon");
    EXPECT_EQ(record.ClientName()[16], 0);
    // The protected block comes back in the clear; missing or malformed ones stay zero.
    EXPECT_TRUE(std::equal(save2_.begin(), save2_.end(), record.Save(2)));
    // Save1 and Save4 were never written, and Save3 has the wrong length. All three blocks must
    // read as zeros.
    for (int n : {1, 3, 4}) {
        EXPECT_TRUE(
            std::all_of(record.Save(n), record.Save(n) + 128, [](uint8_t b) { return b == 0; }))
            << "Save" << n;
    }
}

// Index 20 is the last one read. Everything outside 1 to 20 yields an all-zero record, even where
// a key with values exists.
TEST_F(ReadProfileTest, OnlyProfilesOneToTwentyAreRead) {
    StoreProfile(20);
    ProfileRecord record;
    ReadProfile(device_.platform(), 20, &record);
    EXPECT_EQ(record.EAPType(), 13u);

    // Index 0 would name ThirdPartyConfig, 100 DefaultConfigSettings: neither is a profile.
    SetDword(device_.registry(), test::kThirdPartyKey, u"EAPType", 9);
    // The cases cover 0, just past the range, the largest 32-bit value, and 100, which names the
    // defaults key.
    for (uint32_t index : {0u, 21u, 25u, 100u, 0xFFFFFFFFu}) {
        // Refilling before each index shows the record is cleared, not merely left alone.
        std::fill(record.data(), record.data() + ProfileRecord::kSize, uint8_t{0xAB});
        ReadProfile(device_.platform(), index, &record);
        EXPECT_TRUE(std::all_of(record.data(), record.data() + ProfileRecord::kSize,
                                [](uint8_t b) { return b == 0; }))
            << "index " << index;
    }
}

// The status query's read: its two fields exactly as the whole record holds them, for a
// profile, an index that is none, and missing values; nothing else.
TEST_F(ReadProfileTest, StatusFieldsAsTheWholeRecordHoldsThem) {
    // Covers a full profile (7), a profile with only ClientName (8), an index with no key (9), and
    // two indexes outside the range (0 and 21).
    StoreProfile(7);
    SetString(device_.registry(), ConfigKeyPath(8), u"ClientName", "Cart");
    for (uint32_t index : {7u, 8u, 9u, 0u, 21u}) {
        ProfileRecord whole, status;
        ReadProfile(device_.platform(), index, &whole);
        std::fill(status.data(), status.data() + ProfileRecord::kSize, uint8_t{0xAB});
        ReadProfileStatusFields(device_.platform(), index, &status);
        EXPECT_EQ(status.EAPType(), whole.EAPType()) << "index " << index;
        EXPECT_TRUE(std::equal(status.ClientName(),
                               status.ClientName() + ProfileRecord::kClientNameSize,
                               whole.ClientName()))
            << "index " << index;
        // After both status fields are blanked, every remaining byte must be zero. The status read
        // writes nothing else and clears the rest.
        std::fill(status.ClientName(), status.ClientName() + ProfileRecord::kClientNameSize,
                  uint8_t{0});
        StoreLe32(status.data() + ProfileRecord::kEapType, 0);
        EXPECT_TRUE(std::all_of(status.data(), status.data() + ProfileRecord::kSize,
                                [](uint8_t b) { return b == 0; }))
            << "index " << index;
    }
}

// Only ClientName exists in this profile key. Every other field reads as zero.
TEST_F(ReadProfileTest, MissingValuesStayZero) {
    SetString(device_.registry(), ConfigKeyPath(5), u"ClientName", "Cart");
    ProfileRecord record;
    ReadProfile(device_.platform(), 5, &record);
    EXPECT_EQ(Text(record.ClientName(), ProfileRecord::kClientNameSize), "Cart");
    EXPECT_EQ(record.EAPType(), 0u);
    EXPECT_EQ(record.RadioMode(), 0u);
    EXPECT_EQ(record.ConfigName()[0], 0);
}

// With no third-party values stored, the summary holds PowerSave 2 and RadioMode 5, an empty
// client name, and zero TxPower and BitRate.
TEST(ReadThirdPartySummary, DefaultsThenStoredValues) {
    test::TestPlatform device;
    ThirdPartySummary summary;
    std::fill(summary.data(), summary.data() + ThirdPartySummary::kSize, uint8_t{0xAB});
    EXPECT_EQ(ReadThirdPartySummary(device.platform(), &summary), 0);
    EXPECT_EQ(Text(summary.ClientName(), ThirdPartySummary::kClientNameSize), "");
    EXPECT_EQ(summary.PowerSave(), 2u);
    EXPECT_EQ(summary.TxPower(), 0u);
    EXPECT_EQ(summary.BitRate(), 0u);
    EXPECT_EQ(summary.RadioMode(), 5u);

    // The 20-character name is cut to 16 characters plus a terminator.
    SetString(device.registry(), test::kThirdPartyKey, u"ClientName",
              "ABCDEFGHIJKLMNOPQRST");  // 20
    SetDword(device.registry(), test::kThirdPartyKey, u"TxPower", 7);
    SetDword(device.registry(), test::kThirdPartyKey, u"RadioMode", 1);
    EXPECT_EQ(ReadThirdPartySummary(device.platform(), &summary), 0);
    EXPECT_EQ(Text(summary.ClientName(), ThirdPartySummary::kClientNameSize), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(summary.ClientName()[16], 0);
    EXPECT_EQ(summary.TxPower(), 7u);
    // Values that are not stored keep their defaults while stored ones replace theirs.
    EXPECT_EQ(summary.PowerSave(), 2u);
    EXPECT_EQ(summary.BitRate(), 0u);
    EXPECT_EQ(summary.RadioMode(), 1u);

    // A null summary returns 3.
    EXPECT_EQ(ReadThirdPartySummary(device.platform(), nullptr), 3);
}

}  // namespace
}  // namespace ktp
