/*
 * Checks a test selection with the shared rules, then takes one of two paths. Staging writes the
 * selection into a fresh copy of the global configuration for the driver's next start. Sending
 * packs it into a TestCommand request for the running driver. Staging refuses mode 0 and replaces
 * unknown power codes, while sending accepts mode 0 and passes power unchanged. A successful send
 * clears FCCtest, so the same test does not also start after the next power cycle.
 */
#include "driver/test_commands.h"

#include <array>
#include <cstring>

#include "card/control_codes.h"
#include "card/driver_channel.h"
#include "card/test_command.h"
#include "config/config_index.h"
#include "config/global_config.h"
#include "config/registry_access.h"
#include "driver/test_selection_rules.h"
#include "platform/platform.h"

namespace ktp {

// The command ends exactly at the request's last byte.
static_assert(kTestCommandRequestSize == TestCommand::kOffsetInRequest + TestCommand::kSize);

int StageTestSettings(Platform& platform, int32_t mode, int32_t rate, int32_t channel,
                      int32_t power, int32_t time) {
    // Off cannot be staged: the driver starts normally when FCCtest is 0.
    if (mode < kTestModeTx || mode > kTestModeRx) return 1;
    // The rate is normalized before the legality check, so 0 passes as 2.
    rate = NormalizeTestRate(rate);
    if (!IsLegalTestRate(rate)) return 1;
    if (!PassesChannelRule(channel)) return 1;
    // An unknown power such as 20 is stored as 50, while 30 stays 30. The time is stored without
    // any check.
    power = StagedTestPower(power);

    // A fresh copy: the dialog's own record is not involved.
    GlobalConfigRecord record;
    // The record starts from the stored global values, so only the five test fields change.
    LoadGlobalConfig(platform, &record);
    record.SetFCCtest(static_cast<uint32_t>(mode));
    record.SetTestChan(static_cast<uint32_t>(channel));
    record.SetTestRate(static_cast<uint32_t>(rate));
    record.SetTestPwr(static_cast<uint32_t>(power));
    record.SetTxTestTime(static_cast<uint32_t>(time));
    // A 0 from ApplyGlobalConfig maps to kStageStored; any other result maps to 1.
    return ApplyGlobalConfig(platform, &record) == 0 ? kStageStored : 1;
}

int SendTestCommand(Platform& platform, int32_t mode, int32_t rate, int32_t channel, int32_t power,
                    int32_t time) {
    if (mode < kTestModeOff || mode > kTestModeRx) return 1;
    rate = NormalizeTestRate(rate);
    if (!IsLegalTestRate(rate)) return 1;
    if (!PassesChannelRule(channel)) return 1;

    TestCommand command;
    command.SetMode(mode);
    command.SetChannel(channel);
    command.SetRate(rate);
    command.SetPower(power);
    command.SetTime(time);
    std::array<uint8_t, kTestCommandRequestSize> request{};
    // The bytes before and after the command stay zero.
    std::memcpy(request.data() + TestCommand::kOffsetInRequest, command.data(), TestCommand::kSize);

    DriverChannel driver(platform.devices);
    // A 0 from SendRequest means the driver did not take the request; the registry has not been
    // touched yet.
    if (driver.SendRequest(true, CTL_TEST_COMMAND, request.data(), kTestCommandRequestSize) == 0) {
        return 1;
    }
    // The driver now runs what it was told; a test staged for its next start is obsolete.
    WriteConfigDword(platform.registry, kGlobalConfigIndex, u"FCCtest", 0);
    // The result depends only on the send; the outcome of the FCCtest write is not consulted.
    return 0;
}

}  // namespace ktp
