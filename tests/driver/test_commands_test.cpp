// Staging and live test commands against a driver served on the real device socket that
// records every request it gets.
#include "driver/test_commands.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "card/control_codes.h"
#include "support/hive_values.h"
#include "support/recording_driver.h"
#include "support/registry_keys.h"
#include "support/test_platform.h"

namespace ktp {
namespace {

using test::Dword;
using test::SetDword;

// Holds the arguments in the order the staging and command functions take them: mode, rate,
// channel, power, time.
struct Selection {
    int32_t mode, rate, channel, power, time;
};
struct Sent {
    int32_t mode, channel, rate, power, time;  // the order of the wire and of the record
};

struct RuleCase {
    const char* label;
    Selection selection;
    std::optional<Sent> staged;   // what StageTestSettings stores, or rejected
    std::optional<Sent> command;  // what SendTestCommand sends, or rejected
};

// Both tests below run this table. Rates 0, 2, 12 and 108 pass, with 0 sent as 2. Channels 1 to
// 165 pass, optionally with flag bits above them. Modes 1 to 3 pass, and mode 0 only when sent
// live. Power values outside the accepted ones are staged as 50 but sent unchanged.
const RuleCase kRuleCases[] = {
    {"Tx on 36 at 6 Mbit/s",
     {1, 12, 36, 50, 60000},
     Sent{1, 36, 12, 50, 60000},
     Sent{1, 36, 12, 50, 60000}},
    {"rate 0 is 1 Mbit/s", {3, 0, 1, 0, 0}, Sent{3, 1, 2, 0, 0}, Sent{3, 1, 2, 0, 0}},
    {"54 Mbit/s on 165", {2, 108, 165, 10, 5}, Sent{2, 165, 108, 10, 5}, Sent{2, 165, 108, 10, 5}},
    {"rate 1", {1, 1, 6, 0, 0}, std::nullopt, std::nullopt},
    {"rate 5", {1, 5, 6, 0, 0}, std::nullopt, std::nullopt},
    {"rate 54", {1, 54, 6, 0, 0}, std::nullopt, std::nullopt},
    {"negative rate", {1, -2, 6, 0, 0}, std::nullopt, std::nullopt},
    {"flag bit rides on the channel",
     {1, 2, 0x1024, 0, 0},
     Sent{1, 0x1024, 2, 0, 0},
     Sent{1, 0x1024, 2, 0, 0}},
    {"flags without a channel", {1, 2, 0x3000, 0, 0}, std::nullopt, std::nullopt},
    {"channel 166", {1, 2, 166, 0, 0}, std::nullopt, std::nullopt},
    {"channel 0", {1, 2, 0, 0, 0}, std::nullopt, std::nullopt},
    {"negative channel", {1, 2, -36, 0, 0}, std::nullopt, std::nullopt},
    {"Off is sent live but never staged", {0, 2, 1, 0, 0}, std::nullopt, Sent{0, 1, 2, 0, 0}},
    {"mode 4", {4, 2, 1, 0, 0}, std::nullopt, std::nullopt},
    {"negative mode", {-1, 2, 1, 0, 0}, std::nullopt, std::nullopt},
    {"unknown power: staged 50, sent as given",
     {1, 2, 1, 20, 0},
     Sent{1, 1, 2, 50, 0},
     Sent{1, 1, 2, 20, 0}},
    {"negative power", {1, 2, 1, -1, 0}, Sent{1, 1, 2, 50, 0}, Sent{1, 1, 2, -1, 0}},
    {"time is not checked", {1, 2, 1, 0, -5}, Sent{1, 1, 2, 0, -5}, Sent{1, 1, 2, 0, -5}},
};

TEST(StageTestSettings, StoresTheSelectionAndAnnouncesIt) {
    for (const RuleCase& c : kRuleCases) {
        SCOPED_TRACE(c.label);
        test::TestPlatform device;
        test::RecordingDriver driver(device.root());
        // An unrelated value already in the global key must still be there after staging. The
        // staged values are added without rewriting the others.
        SetDword(device.registry(), test::kGlobalConfigKey, u"RTS",
                 500);  // must survive the staging
        const Selection& s = c.selection;

        const int result =
            StageTestSettings(device.platform(), s.mode, s.rate, s.channel, s.power, s.time);
        // A rejected selection stores no test mode and sends nothing to the driver.
        if (!c.staged) {
            EXPECT_EQ(result, 1);
            EXPECT_FALSE(Dword(device.registry(), test::kGlobalConfigKey, u"FCCtest").has_value());
            EXPECT_TRUE(driver.Requests().empty());
            continue;
        }
        EXPECT_EQ(result, kStageStored);
        const auto stored = [&](std::u16string_view name) {
            // A missing value reads as 999, so it fails the comparison instead of passing as zero.
            return static_cast<int32_t>(
                Dword(device.registry(), test::kGlobalConfigKey, name).value_or(999));
        };
        EXPECT_EQ(stored(u"FCCtest"), c.staged->mode);
        EXPECT_EQ(stored(u"TestChan"), c.staged->channel);
        EXPECT_EQ(stored(u"TestRate"), c.staged->rate);
        EXPECT_EQ(stored(u"TestPwr"), c.staged->power);
        EXPECT_EQ(stored(u"txTestTime"), c.staged->time);
        EXPECT_EQ(stored(u"RTS"), 500);
        const auto requests = driver.Requests();
        ASSERT_EQ(requests.size(), 1u);
        // After storing, the driver gets exactly one configuration-changed notice.
        EXPECT_EQ(requests[0].code, CTL_CONFIG_CHANGED);
    }
}

TEST(SendTestCommand, SendsTheCommandThenClearsTheStagedMode) {
    for (const RuleCase& c : kRuleCases) {
        SCOPED_TRACE(c.label);
        test::TestPlatform device;
        test::RecordingDriver driver(device.root());
        // The preset mode 2 makes both outcomes visible: it stays 2 when the command is rejected,
        // and becomes 0 after an accepted send.
        SetDword(device.registry(), test::kGlobalConfigKey, u"FCCtest", 2);
        const Selection& s = c.selection;

        const int result =
            SendTestCommand(device.platform(), s.mode, s.rate, s.channel, s.power, s.time);
        const auto requests = driver.Requests();
        if (!c.command) {
            EXPECT_EQ(result, 1);
            EXPECT_TRUE(requests.empty());
            EXPECT_EQ(Dword(device.registry(), test::kGlobalConfigKey, u"FCCtest"), 2u);
            continue;
        }
        EXPECT_EQ(result, 0);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].code, CTL_TEST_COMMAND);
        // The driver sees 24 bytes: the marker, then the command in record order.
        ASSERT_EQ(requests[0].buffer.size(), 24u);
        const uint8_t* b = requests[0].buffer.data();
        EXPECT_EQ(LoadLe32(b), CTL_SET_MARKER);
        EXPECT_EQ(LoadLe32Signed(b + 4), c.command->mode);
        EXPECT_EQ(LoadLe32Signed(b + 8), c.command->channel);
        EXPECT_EQ(LoadLe32Signed(b + 12), c.command->rate);
        EXPECT_EQ(LoadLe32Signed(b + 16), c.command->power);
        EXPECT_EQ(LoadLe32Signed(b + 20), c.command->time);
        // Accepted, whatever the mode: nothing stays staged.
        EXPECT_EQ(Dword(device.registry(), test::kGlobalConfigKey, u"FCCtest"), 0u);
    }
}

TEST(SendTestCommand, RefusedOrUnreachableDriverLeavesTheRegistryAlone) {
    test::TestPlatform device;
    SetDword(device.registry(), test::kGlobalConfigKey, u"FCCtest", 1);
    // With nothing serving the device, the send fails with 1 and the staged mode stays.
    EXPECT_EQ(SendTestCommand(device.platform(), 0, 2, 1, 0, 0), 1) << "no driver";
    EXPECT_EQ(Dword(device.registry(), test::kGlobalConfigKey, u"FCCtest"), 1u);

    test::RecordingDriver driver(device.root());
    driver.SetAccept(false);
    EXPECT_EQ(SendTestCommand(device.platform(), 0, 2, 1, 0, 0), 1) << "refused";
    // The refused request still reached the driver once. The return of 1 and the unchanged
    // registry come from the refusal, not from a failed send.
    EXPECT_EQ(driver.Requests().size(), 1u);
    EXPECT_EQ(Dword(device.registry(), test::kGlobalConfigKey, u"FCCtest"), 1u);
}

TEST(SendTestCommand, AcceptedWithoutAGlobalConfigKeyStillSucceeds) {
    // The final clearing write cannot land (no key, and none is created): still a success.
    test::TestPlatform device;
    test::RecordingDriver driver(device.root());
    // The command still returns 0. No global key exists, and the clearing write does not create
    // one.
    EXPECT_EQ(SendTestCommand(device.platform(), 1, 2, 1, 0, 0), 0);
    EXPECT_FALSE(Dword(device.registry(), test::kGlobalConfigKey, u"FCCtest").has_value());
}

TEST(StageTestSettings, StoresEvenWhenTheDriverCannotBeTold) {
    test::TestPlatform device;  // nothing serves "SSI1:"
    // kStageStored is returned even though the notice cannot reach any driver. The values are in
    // the registry regardless.
    EXPECT_EQ(StageTestSettings(device.platform(), 1, 12, 36, 50, 60000), kStageStored);
    EXPECT_EQ(Dword(device.registry(), test::kGlobalConfigKey, u"FCCtest"), 1u);
    EXPECT_EQ(Dword(device.registry(), test::kGlobalConfigKey, u"TestChan"), 36u);
}

TEST(StageTestSettings, RecordThatFailsItsCheckIsNotStored) {
    test::TestPlatform device;
    test::RecordingDriver driver(device.root());
    // The staged settings are checked as part of the whole stored record. A value already out of
    // range makes staging return 1, store no test mode and send no notice.
    SetDword(device.registry(), test::kGlobalConfigKey, u"Frag", 100);  // below its range
    EXPECT_EQ(StageTestSettings(device.platform(), 1, 12, 36, 50, 60000), 1);
    EXPECT_FALSE(Dword(device.registry(), test::kGlobalConfigKey, u"FCCtest").has_value());
    EXPECT_TRUE(driver.Requests().empty());
}

}  // namespace
}  // namespace ktp
