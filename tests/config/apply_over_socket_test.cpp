// ApplyGlobalConfig's notifications travel through the stream device stand-in to a real
// SOCK_SEQPACKET listener at <root>/dev/SSI1, as the card simulator would receive them.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "config/global_config.h"
#include "driver/control_codes.h"
#include "platform/device/device_server.h"
#include "support/test_platform.h"
#include "support/virtual_clock.h"

namespace ktp {
namespace {

class ApplyOverSocket : public ::testing::Test {
  protected:
    // Serves "SSI1:", recording each request and answering with `result`.
    void StartDriver(uint32_t result) {
        server_ = std::make_unique<DeviceServer>(
            device_.root() / "dev" / "SSI1", [this, result](const DeviceRequest& request) {
                std::lock_guard lock(mutex_);
                received_.push_back(request);
                return DeviceResponse::Reply(result, request.buffer);
            });
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
    }
    std::vector<DeviceRequest> Received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    GlobalConfigRecord Defaults() {
        GlobalConfigRecord record;
        EXPECT_EQ(LoadGlobalConfig(device_.platform(), &record), 0);
        return record;
    }

    test::VirtualClock clock_;
    test::TestPlatform device_{{.clock = &clock_}};
    std::mutex mutex_;
    std::vector<DeviceRequest> received_;
    std::unique_ptr<DeviceServer> server_;  // stopped before what its handler uses goes
};

TEST_F(ApplyOverSocket, BothNotificationsArriveAsTheDriverExpectsThem) {
    StartDriver(1);
    GlobalConfigRecord record = Defaults();
    record.SetFCCtest(1);
    ASSERT_EQ(ApplyGlobalConfig(device_.platform(), &record), 0);
    record.SetFrag(SPECIAL_CONFIG_MARKER);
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

    EXPECT_EQ(ApplyGlobalConfig(device_.platform(), &record), 0);  // nobody listening
    EXPECT_EQ(ApplyGlobalConfig(device_.platform(), &special), 1);

    StartDriver(0);
    EXPECT_EQ(ApplyGlobalConfig(device_.platform(), &record), 0);
    EXPECT_EQ(ApplyGlobalConfig(device_.platform(), &special), 1);
    EXPECT_EQ(Received().size(), 2u);
}

}  // namespace
}  // namespace ktp
