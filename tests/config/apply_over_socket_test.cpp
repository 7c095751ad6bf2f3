// ApplyGlobalConfig's notifications travel through the stream device stand-in to a real
// SOCK_SEQPACKET listener at <root>/dev/SSI1, as the card simulator would receive them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "card/control_codes.h"
#include "config/global_config.h"
#include "support/recording_driver.h"
#include "support/test_platform.h"
#include "support/virtual_clock.h"

namespace ktp {
namespace {

// Runs ApplyGlobalConfig against a RecordingDriver that serves "SSI1:" under the test platform's
// root. The driver records each control request and accepts or refuses it as set. Each test loads
// defaults from the empty hive, changes a field and applies it. An ordinary change should arrive
// as CTL_CONFIG_CHANGED, and a record whose Frag holds SPECIAL_CONFIG_MARKER as
// CTL_CONFIG_SPECIAL. StartDriver must run before Received, which reads driver_.
class ApplyOverSocket : public ::testing::Test {
  protected:
    // Serves "SSI1:", recording each request and accepting or refusing it.
    void StartDriver(bool accept) {
        // Built on device_'s root, so it needs the platform first; until StartDriver runs, driver_
        // is null and nothing is recorded.
        driver_ = std::make_unique<test::RecordingDriver>(device_.root());
        driver_->SetAccept(accept);
    }
    std::vector<DeviceRequest> Received() { return driver_->Requests(); }
    GlobalConfigRecord Defaults() {
        GlobalConfigRecord record;
        // EXPECT rather than ASSERT, because ASSERT cannot return from a function with a value: a
        // failed load is reported and the record still returned.
        EXPECT_EQ(LoadGlobalConfig(device_.platform(), &record), 0);
        return record;
    }

    test::VirtualClock clock_;
    // Declared after clock_ so the clock exists when the platform takes its address.
    test::TestPlatform device_{{.clock = &clock_}};
    std::unique_ptr<test::RecordingDriver> driver_;
};

TEST_F(ApplyOverSocket, BothNotificationsArriveAsTheDriverExpectsThem) {
    StartDriver(true);
    GlobalConfigRecord record = Defaults();
    record.SetFCCtest(1);
    ASSERT_EQ(ApplyGlobalConfig(device_.platform(), &record), 0);
    record.SetFrag(SPECIAL_CONFIG_MARKER);
    // FCCtest stays 1 from the first apply, so the two requests should differ only in code and in
    // their last four bytes.
    ASSERT_EQ(ApplyGlobalConfig(device_.platform(), &record), 0);

    const auto received = Received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].code, CTL_CONFIG_CHANGED);
    EXPECT_EQ(received[0].buffer,
              (std::vector<uint8_t>{0x46, 0xDA, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(received[1].code, CTL_CONFIG_SPECIAL);
    EXPECT_EQ(received[1].buffer,
              (std::vector<uint8_t>{0x46, 0xDA, 0xFE, 0xFF, 0xAD, 0xBE, 0xBA, 0xFA}));
}

TEST_F(ApplyOverSocket, ARefusingOrMissingDriverFailsOnlyTheSpecialRequest) {
    GlobalConfigRecord record = Defaults();
    GlobalConfigRecord special = record;
    special.SetFrag(SPECIAL_CONFIG_MARKER);

    // With no listener an ordinary apply still gives 0, while the special one gives 1: only the
    // special request's answer decides the result.
    EXPECT_EQ(ApplyGlobalConfig(device_.platform(), &record), 0);  // nobody listening
    EXPECT_EQ(ApplyGlobalConfig(device_.platform(), &special), 1);

    StartDriver(false);
    EXPECT_EQ(ApplyGlobalConfig(device_.platform(), &record), 0);
    EXPECT_EQ(ApplyGlobalConfig(device_.platform(), &special), 1);
    // Only the two applies made after StartDriver are counted, and a refusing driver still records
    // what it refused.
    EXPECT_EQ(Received().size(), 2u);
}

}  // namespace
}  // namespace ktp
