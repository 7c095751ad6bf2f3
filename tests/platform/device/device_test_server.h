#pragma once
// A device root with a scripted "SSI1:" served on a thread, for the client-side tests.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/device/device_server.h"
#include "support/temp_dir.h"

namespace ktp::test {

// A device's reply deadline in these tests, and a generous bound for "did not hang": the
// deadline plus scheduling slack.
constexpr std::chrono::milliseconds kTimeout{300};
constexpr std::chrono::milliseconds kNoHang = kTimeout + std::chrono::milliseconds(1500);

// A device that answers every request with its own buffer.
inline DeviceResponse Echo(const DeviceRequest& request) {
    return DeviceResponse::Reply(1, request.buffer);
}

class DeviceRoot {
  public:
    DeviceRoot() { std::filesystem::create_directories(dev()); }
    std::filesystem::path dev() const { return root_.path() / "dev"; }
    std::filesystem::path ssi1() const { return dev() / "SSI1"; }

    // Serves "SSI1:" with handler until the returned server is destroyed.
    std::unique_ptr<DeviceServer> Serve(DeviceServer::Handler handler) const {
        auto server = std::make_unique<DeviceServer>(ssi1(), std::move(handler));
        std::string error;
        EXPECT_TRUE(server->Start(&error)) << error;
        return server;
    }

  private:
    TempDir root_;
};

}  // namespace ktp::test
