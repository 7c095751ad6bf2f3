// The global configuration record: load, save, check and repair, apply, on a real hive
// with a stream device that records what the driver is told.
#include "config/global_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "config/config_index.h"
#include "config/protected_value.h"
#include "config/registry_access.h"
#include "config_fixture.h"
#include "set_recorder.h"
#include "support/private_registry.h"
#include "support/registry_keys.h"

namespace ktp {
namespace {

using test::DwordBytes;
using test::GetValue;
using test::KeyExists;
using test::kGlobalConfigKey;
using test::SetValue;
using test::WideBytes;

// Tests the global configuration record against the fixture's hive and recording stream device.
// Loading lays stored values over defaults, and saving writes fields in kGlobalConfigSaveOrder.
// Checking tests each field's range, and applying clears the password tail, checks, stores and
// announces. Loaded and Defaults both call LoadGlobalConfig, but Defaults first fills the record
// with 0xCC so any byte the load leaves unset shows. Whole records are compared with memcmp over
// kSize, so a stray byte anywhere fails the comparison.
class GlobalConfig : public test::ConfigTest {
  protected:
    GlobalConfigRecord Loaded() {
        GlobalConfigRecord record;
        EXPECT_EQ(LoadGlobalConfig(platform(), &record), 0);
        return record;
    }
    GlobalConfigRecord Defaults() {
        GlobalConfigRecord record;
        std::memset(record.data(), 0xCC, GlobalConfigRecord::kSize);  // load must clear it
        EXPECT_EQ(LoadGlobalConfig(platform(), &record), 0);
        return record;
    }
    std::string StoredText(std::u16string_view name) {
        char text[kRegStringSize];
        if (ReadConfigString(registry(), kGlobalConfigIndex, name, text) != 0) return "<none>";
        return text;
    }
};

TEST_F(GlobalConfig, LoadFromAnEmptyHiveGivesTheDefaults) {
    const GlobalConfigRecord r = Defaults();
    EXPECT_EQ(r.Frag(), 2346u);
    EXPECT_EQ(r.RTS(), 2347u);
    EXPECT_EQ(r.RxDiversity(), 3u);
    EXPECT_EQ(r.PingTimeout(), 5000u);
    EXPECT_EQ(r.PingDelay(), 1000u);
    EXPECT_EQ(r.TestChan(), 1u);
    EXPECT_EQ(r.TestRate(), 2u);
    EXPECT_EQ(r.RegDomain(), 3u);
    EXPECT_EQ(r.txTestTime(), 60000u);
    EXPECT_EQ(r.bLRS(), 65535u);
    EXPECT_EQ(r.scanDFSTime(), 120u);
    EXPECT_EQ(r.TxMaxA(), 100u);
    EXPECT_EQ(r.interferenceMode(), 1u);
    EXPECT_EQ(r.FCCtest(), 0u);
    EXPECT_EQ(r.certPath(), "");
    EXPECT_EQ(r.adminPWDLength(), 6u);
    EXPECT_EQ(r.adminPWDText(), "TRIVEK");
    // Fields at odd offsets sit where the driver expects them.
    EXPECT_EQ(LoadLe32(r.data() + 297), 65535u);  // bLRS
    // These offsets are not multiples of four, so the packed fields are read byte by byte with
    // LoadLe32.
    EXPECT_EQ(LoadLe32(r.data() + 345), 120u);    // scanDFSTime
    EXPECT_EQ(LoadLe32(r.data() + 357), 100u);    // TxMaxA
    EXPECT_EQ(LoadLe32(r.data() + 369), 1u);      // interferenceMode
    // The password block starts at 169 with a 4-byte length word, so its text begins at 173. After
    // the six default characters, every byte up to bLRS at 297 must be zero.
    for (uint32_t i = 173 + 6; i < 297; ++i) EXPECT_EQ(r.data()[i], 0) << "password byte " << i;
    // certPath spans 104 through 168, 65 bytes, and is empty by default.
    for (uint32_t i = 104; i < 169; ++i) EXPECT_EQ(r.data()[i], 0) << "certPath byte " << i;
    // Gaps between fields must be zero too, since the load clears the 0xCC fill across the whole
    // record.
    for (uint32_t i = 349; i < 357; ++i) EXPECT_EQ(r.data()[i], 0) << "reserved byte " << i;
    for (uint32_t i = 381; i < 393; ++i) EXPECT_EQ(r.data()[i], 0) << "reserved byte " << i;
    EXPECT_FALSE(KeyExists(registry(), kGlobalConfigKey));  // loading never creates the key
    // A null record gives 3, the same code ApplyGlobalConfig returns for null.
    EXPECT_EQ(LoadGlobalConfig(platform(), nullptr), 3);
}

TEST_F(GlobalConfig, LoadOverlaysWhatIsStored) {
    GlobalConfigRecord expected = Defaults();
    SetValue(registry(), kGlobalConfigKey, u"RTS", REG_DWORD, DwordBytes(500));
    SetValue(registry(), kGlobalConfigKey, u"TTLSInnerMethod", REG_DWORD, DwordBytes(0xA1B2C3D4));
    SetValue(registry(), kGlobalConfigKey, u"TestChan", REG_BINARY,
             {36, 0});  // short: high bytes 0xFF
    SetValue(registry(), kGlobalConfigKey, u"TestRate", REG_BINARY,
             {1, 2, 3, 4, 5});  // too long: default
    SetValue(registry(), kGlobalConfigKey, u"certPath", REG_SZ, WideBytes(u"\\Windows\\cert.cer"));
    expected.SetRTS(500);
    expected.SetTTLSInnerMethod(0xA1B2C3D4);
    // The two stored bytes give 0x0024, which is 36, and the missing high bytes come out as 0xFF,
    // giving 0xFFFF0024.
    expected.SetTestChan(0xFFFF0024);
    expected.SetCertPath("\\Windows\\cert.cer");
    const GlobalConfigRecord loaded = Loaded();
    EXPECT_EQ(std::memcmp(loaded.data(), expected.data(), GlobalConfigRecord::kSize), 0);
    // Reading offset 377 directly also pins where the setter placed TTLSInnerMethod,
    // little-endian.
    EXPECT_EQ(LoadLe32(loaded.data() + 377), 0xA1B2C3D4u);
}

TEST_F(GlobalConfig, LoadTakesTheStoredPasswordBlockOnlyWhenWhole) {
    // 127 bytes is one short of the 128-byte block, so the value is ignored and the default text
    // stays.
    SetValue(registry(), kGlobalConfigKey, u"adminPWD", REG_BINARY, std::vector<uint8_t>(127, 1));
    EXPECT_EQ(Loaded().adminPWDText(), "TRIVEK");

    GlobalConfigRecord source = Defaults();
    source.SetAdminPWD("opensesame");
    // The block must be written protected with kAdminPwdSeed for the load to read it back.
    ASSERT_EQ(WriteProtectedValue(registry(), platform().crt, -1, u"adminPWD", source.adminPWD(),
                                  kAdminPwdSeed),
              0);
    EXPECT_EQ(Loaded().adminPWDText(), "opensesame");
}

TEST_F(GlobalConfig, SaveCreatesTheKeyAndWritesEveryFieldButPolledIrqInOrder) {
    GlobalConfigRecord record = Defaults();
    record.SetFCCtest(1);
    record.SetTestChan(36);
    record.SetPolledIRQ(1);
    record.SetCertPath("c:\\certs\\ca.pem");
    record.SetAdminPWD("pw");
    SaveGlobalConfig(platform(), &record);

    // The hive lists values in the order they were first set; the real registry promises no
    // order (Wine lists them by name), so there the same names in any order.
    std::vector<std::u16string> expected(kGlobalConfigSaveOrder.begin(),
                                         kGlobalConfigSaveOrder.end());
    std::vector<std::u16string> names = ValueNames(kGlobalConfigKey);
    if (!test::ValuesEnumerateInSetOrder()) {
        std::vector<std::u16string> sortedExpected = expected;
        std::sort(sortedExpected.begin(), sortedExpected.end());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, sortedExpected);
    } else {
        EXPECT_EQ(names, expected);
    }
    // These checks pin the list itself, its ends and the slots of certPath and adminPWD, whatever
    // order the hive enumerates in.
    EXPECT_EQ(expected.front(), u"Frag");
    EXPECT_EQ(expected[41], u"certPath");
    EXPECT_EQ(expected[42], u"adminPWD");
    EXPECT_EQ(expected.back(), u"probeDelay");

    // TestChan is saved as REG_DWORD whatever type it was loaded from.
    EXPECT_EQ(GetValue(registry(), kGlobalConfigKey, u"TestChan"),
              (test::StoredValue{REG_DWORD, DwordBytes(36)}));
    EXPECT_EQ(GetValue(registry(), kGlobalConfigKey, u"bLRS"),
              (test::StoredValue{REG_DWORD, DwordBytes(65535)}));
    EXPECT_EQ(GetValue(registry(), kGlobalConfigKey, u"certPath"),
              (test::StoredValue{REG_SZ, WideBytes(u"c:\\certs\\ca.pem")}));
    // polledIRQ was set to 1 in the record, yet no value appears.
    EXPECT_FALSE(GetValue(registry(), kGlobalConfigKey, u"polledIRQ"));
    // The password is stored as the whole 128-byte block, not as its text.
    EXPECT_EQ(GetValue(registry(), kGlobalConfigKey, u"adminPWD")->data.size(), 128u);

    GlobalConfigRecord back = Loaded();
    record.SetPolledIRQ(0);  // never saved, so it loads as its default
    EXPECT_EQ(std::memcmp(back.data(), record.data(), GlobalConfigRecord::kSize), 0);
}

TEST_F(GlobalConfig, SaveBoundsACertPathFieldWithoutTerminator) {
    GlobalConfigRecord record = Defaults();
    // 65 bytes fill certPath from 104 through 168 with no zero byte. Save must stop at 64
    // characters rather than read on into the password block at 169.
    std::memset(record.data() + 104, 'p', 65);  // runs into the password block
    SaveGlobalConfig(platform(), &record);
    EXPECT_EQ(StoredText(u"certPath"), std::string(64, 'p'));
}

TEST_F(GlobalConfig, CheckRanges) {
    struct Case {
        std::u16string_view field;
        uint32_t value;
        bool passes;
    };
    // Each case sets one field, found by name, to a value just inside or outside its range. For
    // example, Frag passes from 256 to 2346 and fails at 255 and 2347. Values with the top bit
    // set, such as 0x80000000 and 0x80000020, are expected to fail.
    const Case cases[] = {
        {u"Frag", 255, false},
        {u"Frag", 256, true},
        {u"Frag", 2346, true},
        {u"Frag", 2347, false},
        {u"RTS", 0, true},
        {u"RTS", 2347, true},
        {u"RTS", 2348, false},
        {u"PingTimeout", 30000, true},
        {u"PingTimeout", 30001, false},
        {u"PingDelay", 7200000, true},
        {u"PingDelay", 7200001, false},
        {u"authTimeout", 2, false},
        {u"authTimeout", 60, true},
        {u"scanDFSTime", 19, false},
        {u"scanDFSTime", 500, true},
        {u"RxDiversity", 0x80000000, false},
        {u"RxDiversity", 0, true},
        {u"TxDiversity", 2, false},
        {u"TxDiversity", 3, true},
        {u"TxDiversity", 1, true},
        {u"RoamTrigger", 0xFFFFFFFF, false},
        {u"RoamTrigger", 90, true},
        {u"RoamDelta", 0, false},
        {u"RoamPeriod", 61, false},
        {u"Preamble", 0xFFFFFFFF, false},
        {u"GShortSlot", 2, true},
        {u"BTCoexist", 2, false},
        {u"PingPayload", 100, false},
        {u"PingPayload", 1024, true},
        {u"PingPayload", 0x80000020, false},
        {u"interferenceMode", 3, true},
        {u"interferenceMode", 4, false},
        {u"interferenceMode", 0xFFFFFFFF, false},
        {u"TestChan", 0xFFFFFFFF, true},  // no rule: never interpreted
    };
    const GlobalConfigRecord defaults = Defaults();
    // The loaded defaults must themselves pass.
    EXPECT_EQ(CheckGlobalConfig(&defaults), 1);
    for (const auto& c : cases) {
        GlobalConfigRecord record = defaults;
        const uint32_t offset = FindGlobalConfigField(c.field)->offset;
        record.SetWord(offset, c.value);
        EXPECT_EQ(CheckGlobalConfig(&record), c.passes ? 1 : 0)
            << ToUtf8(c.field) << " = " << c.value;
        EXPECT_EQ(record.Word(offset), c.value);  // a check never repairs
    }
    // Null passes neither the check nor the validation.
    EXPECT_EQ(CheckGlobalConfig(nullptr), 0);
    EXPECT_EQ(ValidateGlobalConfig(nullptr, 1, 1), 0);
}

TEST_F(GlobalConfig, RepairAndStopFlags) {
    GlobalConfigRecord bad = Defaults();
    bad.SetRTS(5000);
    bad.SetRoamDelta(99);
    struct Case {
        int repair, stop, result;
        uint32_t rts, roamDelta;
    };
    // RTS is checked before RoamDelta. With stop set, the first failure ends the pass with 0, so
    // RTS is repaired to 2347 and RoamDelta keeps 99. With stop clear the result is 1 whether or
    // not anything was repaired.
    const Case cases[] = {
        {1, 1, 0, 2347, 99},  // stops at RTS, which is checked first
        {1, 0, 1, 2347, 10},  // repairs both; without stop the result is 1
        {0, 0, 1, 5000, 99},
        {0, 1, 0, 5000, 99},
    };
    for (const auto& c : cases) {
        GlobalConfigRecord record = bad;
        EXPECT_EQ(ValidateGlobalConfig(&record, c.repair, c.stop), c.result);
        EXPECT_EQ(record.RTS(), c.rts);
        EXPECT_EQ(record.RoamDelta(), c.roamDelta);
    }
}

TEST_F(GlobalConfig, ApplyStoresAndAnnouncesTheChange) {
    GlobalConfigRecord record = Defaults();
    record.SetFCCtest(1);
    record.SetTestChan(36);
    record.SetTestRate(12);
    record.SetTxTestTime(60000);
    ASSERT_EQ(ApplyGlobalConfig(platform(), &record), 0);

    // Four fields changed, yet one apply sends a single CTL_CONFIG_CHANGED.
    ASSERT_EQ(devices_.requests.size(), 1u);
    EXPECT_EQ(devices_.requests[0].code, CTL_CONFIG_CHANGED);
    EXPECT_EQ(devices_.requests[0].bytes,
              (std::vector<uint8_t>{0x46, 0xDA, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // The device handle is closed after the request.
    EXPECT_EQ(devices_.openHandles, 0);
    const GlobalConfigRecord back = Loaded();
    EXPECT_EQ(std::memcmp(back.data(), record.data(), GlobalConfigRecord::kSize), 0);
}

// A device that does not open, or that refuses the request, still lets an ordinary apply store the
// record and return 0.
TEST_F(GlobalConfig, ApplySucceedsWhenTheDeviceDoesNotOpen) {
    devices_.deviceOpens = false;
    GlobalConfigRecord record = Defaults();
    record.SetFCCtest(3);
    EXPECT_EQ(ApplyGlobalConfig(platform(), &record), 0);
    EXPECT_EQ(Loaded().FCCtest(), 3u);

    devices_.deviceOpens = true;
    devices_.reply = FALSE;
    record.SetFCCtest(2);
    EXPECT_EQ(ApplyGlobalConfig(platform(), &record), 0);
    EXPECT_EQ(Loaded().FCCtest(), 2u);
}

TEST_F(GlobalConfig, ApplyRefusesARecordThatFailsTheCheck) {
    GlobalConfigRecord record = Defaults();
    record.SetInterferenceMode(4);
    // Writes past the six-character default length, into the tail that apply clears.
    std::memcpy(record.adminPWD() + 4 + 6, "stale", 5);
    const auto before = Snapshot();
    // interferenceMode 4 is outside the accepted 0 to 3, so apply returns 3 and the hive snapshot
    // must not change.
    EXPECT_EQ(ApplyGlobalConfig(platform(), &record), 3);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(devices_.requests.empty());
    EXPECT_EQ(record.adminPWD()[4 + 6], 0);  // the tail is cleared before the check
    EXPECT_EQ(ApplyGlobalConfig(platform(), nullptr), 3);
}

TEST_F(GlobalConfig, ApplyWithTheSpecialMarkerOnlySendsTheSpecialRequest) {
    GlobalConfigRecord record = Defaults();
    record.SetFrag(SPECIAL_CONFIG_MARKER);
    record.SetRTS(99999);  // not checked on this path
    const auto before = Snapshot();
    // The special path writes nothing to the hive. Its result follows the driver: 0 when accepted,
    // 1 when refused or when the device does not open.
    EXPECT_EQ(ApplyGlobalConfig(platform(), &record), 0);
    EXPECT_EQ(Snapshot(), before);
    ASSERT_EQ(devices_.requests.size(), 1u);
    EXPECT_EQ(devices_.requests[0].code, CTL_CONFIG_SPECIAL);
    EXPECT_EQ(devices_.requests[0].bytes,
              (std::vector<uint8_t>{0x46, 0xDA, 0xFE, 0xFF, 0xAD, 0xBE, 0xBA, 0xFA}));

    devices_.reply = FALSE;
    EXPECT_EQ(ApplyGlobalConfig(platform(), &record), 1);
    devices_.deviceOpens = false;
    EXPECT_EQ(ApplyGlobalConfig(platform(), &record), 1);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(GlobalConfig, ApplyClearsThePasswordTail) {
    struct Case {
        const char* what;
        uint32_t length;
        uint32_t firstCleared;  // text position; 120 = nothing cleared
    };
    // Positions from length up to 119 are cleared, so length 6 clears 6 through 119. Lengths of 0,
    // 120 and above clear nothing, and 5000 is still stored as 5000.
    const Case cases[] = {
        {"length 6", 6, 6},
        {"length 0 leaves the text", 0, 120},
        {"length 120 leaves the text", 120, 120},
        {"length above 120 is taken as 120", 5000, 120},
    };
    for (const auto& c : cases) {
        GlobalConfigRecord record = Defaults();
        uint8_t* text = record.adminPWD() + 4;
        // Letters A to Z, repeated, make every text byte non-zero, so each cleared position shows;
        // positions from 120 to kAdminPwdTextSize are never cleared.
        for (uint32_t i = 0; i < GlobalConfigRecord::kAdminPwdTextSize; ++i) {
            text[i] = static_cast<uint8_t>('A' + i % 26);
        }
        record.SetWord(GlobalConfigRecord::Offset::adminPWD, c.length);
        const GlobalConfigRecord before = record;
        ASSERT_EQ(ApplyGlobalConfig(platform(), &record), 0) << c.what;

        uint8_t stored[128];
        // The stored block is read back with the same seed and must match the record that apply
        // cleared in place.
        ASSERT_EQ(
            ReadProtectedValue(registry(), platform().crt, -1, u"adminPWD", stored, kAdminPwdSeed),
            0);
        EXPECT_EQ(std::memcmp(stored, record.adminPWD(), 128), 0) << c.what;
        EXPECT_EQ(LoadLe32(stored), c.length) << c.what;
        for (uint32_t i = 0; i < GlobalConfigRecord::kAdminPwdTextSize; ++i) {
            const uint8_t expected =
                (i >= c.firstCleared && i < 120) ? 0 : before.adminPWD()[4 + i];
            ASSERT_EQ(stored[4 + i], expected) << c.what << " position " << i;
        }
    }
}

TEST_F(GlobalConfig, PolledIrqIsLoadedButNeverSaved) {
    SetValue(registry(), kGlobalConfigKey, u"polledIRQ", REG_DWORD, DwordBytes(1));
    GlobalConfigRecord record = Loaded();
    EXPECT_EQ(record.polledIRQ(), 1u);
    record.SetPolledIRQ(0);
    ASSERT_EQ(ApplyGlobalConfig(platform(), &record), 0);
    // Applying with polledIRQ 0 leaves the stored 1 as it was.
    EXPECT_EQ(GetValue(registry(), kGlobalConfigKey, u"polledIRQ")->data, DwordBytes(1));
}

TEST_F(GlobalConfig, ALongerStoredCertPathLoadsCutAndSurvivesAnUnchangedApply) {
    struct Case {
        const char* what;
        size_t storedLength;
        std::string loaded;
    };
    // 100 stored characters are cut to the field's 64, while 300 exceed what a string read takes
    // and load as empty.
    const Case cases[] = {
        {"100 characters load as the first 64", 100, std::string(64, 'k')},
        {"beyond a string read, loads empty", 300, ""},
    };
    for (const auto& c : cases) {
        const std::u16string stored(c.storedLength, u'k');
        SetValue(registry(), kGlobalConfigKey, u"certPath", REG_SZ, WideBytes(stored));
        GlobalConfigRecord record = Loaded();
        EXPECT_EQ(record.certPath(), c.loaded) << c.what;

        // Kept, and still written: an apply stores every field but polledIRQ.
        test::SetRecorder recorder(registry());
        // The same platform with its registry swapped for a SetRecorder over the hive, so each
        // value set during the apply is listed by name.
        Platform recorded{recorder,           platform().devices, platform().adapters,
                          platform().sockets, platform().clock,   platform().crt};
        ASSERT_EQ(ApplyGlobalConfig(recorded, &record), 0);
        // After applying the unchanged, cut field, the hive still holds the full stored text.
        EXPECT_EQ(GetValue(registry(), kGlobalConfigKey, u"certPath")->data, WideBytes(stored))
            << c.what;
        std::vector<std::u16string> saved(kGlobalConfigSaveOrder.begin(),
                                          kGlobalConfigSaveOrder.end());
        EXPECT_EQ(recorder.sets, saved) << c.what;

        ASSERT_TRUE(record.SetCertPath("\\new.cer"));  // a changed path is written
        ASSERT_EQ(ApplyGlobalConfig(platform(), &record), 0);
        // The changed path replaces the long text.
        EXPECT_EQ(StoredText(u"certPath"), "\\new.cer") << c.what;
    }
}

}  // namespace
}  // namespace ktp
