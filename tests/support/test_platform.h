#pragma once
// A Platform on a fresh temporary device root: the root's real registry (root_registry.h)
// and the handheld's C runtime, with the parts a test passes in and,
// for the others, the real stream-device client on <root>/dev, an empty scripted adapter
// list, no sockets and the system clock. No test framework in it: benchmarks use it too.
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/clock/clock.h"
#include "platform/crt/crt.h"
#include "platform/device/channel_stream_devices.h"
#include "platform/device_root/device_root.h"
#include "platform/platform.h"
#include "support/fake_net.h"
#include "support/root_registry.h"
#include "support/temp_dir.h"

namespace ktp::test {

class TestPlatform {
  public:
    // The test's own parts; they must outlive the platform.
    struct Parts {
        StreamDevices* devices = nullptr;
        AdapterList* adapters = nullptr;
        SocketFactory* sockets = nullptr;
        Clock* clock = nullptr;
        bool seeded = false;  // a new handheld's root: the default device registry
    };

    TestPlatform() : TestPlatform(Parts{}) {}
    explicit TestPlatform(Parts parts) {
        std::string error;
        if (parts.seeded && !PrepareDeviceRoot(root(), &error)) {
            throw std::runtime_error("device root: " + error);
        }
        std::filesystem::create_directories(root() / "dev");
        Clock& clock = parts.clock != nullptr ? *parts.clock : clock_;
        devices_ = std::make_unique<ChannelStreamDevices>(root() / "dev", clock);
        registry_ = OpenRootRegistry(root(), &error);
        if (!registry_) throw std::runtime_error("registry: " + error);
        platform_ = std::make_unique<Platform>(
            Platform{*registry_, parts.devices != nullptr ? *parts.devices : *devices_,
                     parts.adapters != nullptr ? *parts.adapters : adapters_,
                     parts.sockets != nullptr ? *parts.sockets : sockets_, clock, crt_});
    }
    TestPlatform(const TestPlatform&) = delete;
    TestPlatform& operator=(const TestPlatform&) = delete;

    const std::filesystem::path& root() const { return dir_.path(); }
    Platform& platform() { return *platform_; }
    Registry& registry() { return *registry_; }
    // The default adapter list, for the test to script.
    ScriptedAdapterList& scriptedAdapters() { return adapters_; }

  private:
    TempDir dir_;
    RootRegistryCleanup registryCleanup_{dir_.path()};
    std::unique_ptr<Registry> registry_;
    SystemClock clock_;
    std::unique_ptr<ChannelStreamDevices>
        devices_;  // waits out a busy device on the platform's clock
    ScriptedAdapterList adapters_;
    NoSockets sockets_;
    Crt crt_;
    std::unique_ptr<Platform> platform_;
};

}  // namespace ktp::test
