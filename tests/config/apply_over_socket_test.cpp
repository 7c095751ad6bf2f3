// ApplyGlobalConfig's notifications travel through the stream device stand-in to a real
// SOCK_SEQPACKET listener at <root>/dev/SSI1, as the card simulator would receive them.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "config/global_config.h"
#include "config_fixture.h"
#include "platform/device/device_server.h"
#include "platform/device/unix_stream_devices.h"

namespace ktp {
namespace {

class ApplyOverSocket : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        registry_ = Registry::Open(root_.path() / "registry.db", &error);
        ASSERT_NE(registry_, nullptr) << error;
        platform_ = std::make_unique<Platform>(
            Platform{*registry_, devices_, adapters_, sockets_, clock_, crt_});
        std::filesystem::create_directories(root_.path() / "dev");
    }

    // Serves "SSI1:", recording each request and answering with `result`.
    void StartDriver(uint32_t result) {
        server_ = std::make_unique<DeviceServer>(
            root_.path() / "dev" / "SSI1", [this, result](const DeviceRequest& request) {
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
        EXPECT_EQ(LoadGlobalConfig(*platform_, &record), 0);
        return record;
    }

    test::TempDir root_;
    std::unique_ptr<Registry> registry_;
    UnixStreamDevices devices_{root_.path() / "dev"};
    test::NoAdapters adapters_;
    test::NoSockets sockets_;
    test::VirtualClock clock_;
    Crt crt_;
    std::unique_ptr<Platform> platform_;
    std::mutex mutex_;
    std::vector<DeviceRequest> received_;
    std::unique_ptr<DeviceServer> server_;  // stopped before what its handler uses goes
};

TEST_F(ApplyOverSocket, BothNotificationsArriveAsTheDriverExpectsThem) {
    StartDriver(1);
    GlobalConfigRecord record = Defaults();
    record.SetFCCtest(1);
    ASSERT_EQ(ApplyGlobalConfig(*platform_, &record), 0);
    record.SetFrag(SPECIAL_CONFIG_MARKER);
    ASSERT_EQ(ApplyGlobalConfig(*platform_, &record), 0);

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

    EXPECT_EQ(ApplyGlobalConfig(*platform_, &record), 0);  // nobody listening
    EXPECT_EQ(ApplyGlobalConfig(*platform_, &special), 1);

    StartDriver(0);
    EXPECT_EQ(ApplyGlobalConfig(*platform_, &record), 0);
    EXPECT_EQ(ApplyGlobalConfig(*platform_, &special), 1);
    EXPECT_EQ(Received().size(), 2u);
}

}  // namespace
}  // namespace ktp
