#pragma once
// A Platform on a fresh temporary device root: the real registry hive and the real stream
// device client on <root>/dev, with the adapter list chosen by the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/crt.h"
#include "platform/device/unix_stream_devices.h"
#include "platform/net/adapters.h"
#include "platform/net/datagram_socket.h"
#include "platform/platform.h"
#include "platform/registry/registry.h"
#include "support/temp_dir.h"

namespace ktp::test {

// The adapter list a test scripts: these entries, or a failure code.
class ScriptedAdapterList final : public AdapterList {
  public:
    DWORD GetAdaptersInfo(std::vector<AdapterInfo>* adapters) override {
        if (result != static_cast<DWORD>(ERROR_SUCCESS)) return result;
        *adapters = entries;
        return result;
    }
    std::vector<AdapterInfo> entries;
    DWORD result = static_cast<DWORD>(ERROR_SUCCESS);
};

// The driver operations never make datagram sockets.
class NoSockets final : public SocketFactory {
  public:
    int Startup() override { return -1; }
    std::unique_ptr<DatagramSocket> CreateUdpSocket() override { return nullptr; }
};

class DriverTestPlatform {
  public:
    explicit DriverTestPlatform(AdapterList* adapters = nullptr)
        : devices_(root_.path() / "dev"), adapters_(adapters != nullptr ? *adapters : scripted_) {
        std::filesystem::create_directories(root_.path() / "dev");
        std::string error;
        registry_ = Registry::Open(root_.path() / "registry.db", &error);
        if (!registry_) throw std::runtime_error("registry: " + error);
        platform_ = std::make_unique<Platform>(
            Platform{*registry_, devices_, adapters_, sockets_, clock_, crt_});
    }

    Platform& platform() { return *platform_; }
    Registry& registry() { return *registry_; }
    ScriptedAdapterList& scriptedAdapters() { return scripted_; }
    const std::filesystem::path& root() const { return root_.path(); }

  private:
    TempDir root_;
    std::unique_ptr<Registry> registry_;
    UnixStreamDevices devices_;
    ScriptedAdapterList scripted_;
    AdapterList& adapters_;
    NoSockets sockets_;
    SystemClock clock_;
    Crt crt_;
    std::unique_ptr<Platform> platform_;
};

}  // namespace ktp::test
