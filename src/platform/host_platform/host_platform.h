#pragma once
// Production wiring: every service of this operating system on one device root. The
// adapter list and the sockets are chosen at build time (linux/host_platform.cpp,
// windows/host_platform.cpp); the devices are the root's dev/ on both.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/clock/clock.h"
#include "platform/crt/crt.h"
#include "platform/device/stream_device.h"
#include "platform/device_root/device_root.h"
#include "platform/device_root/opened_device_root.h"
#include "platform/net/adapters.h"
#include "platform/net/datagram_socket.h"
#include "platform/platform.h"
#include "platform/registry/registry.h"

namespace ktp {

class HostPlatform {
  public:
    // Prepares the root (created and seeded on first use) and opens its registry; for a
    // program that stages or commands, takes the root's lock for as long as this lives.
    static std::unique_ptr<HostPlatform> Open(const std::filesystem::path& root, RootUse use,
                                              std::string* error);
    // The same on a root already opened (OpenedDeviceRoot::Open).
    static std::unique_ptr<HostPlatform> On(std::unique_ptr<OpenedDeviceRoot> opened);

    Platform& platform() { return platform_; }
    const std::filesystem::path& root() const { return services_.opened->root; }

    // The operating system's own adapter list and sockets (linux/host_platform.cpp,
    // windows/...), also for tests that run the logic above them on either system.
    static std::unique_ptr<AdapterList> NewAdapterList();
    static std::unique_ptr<SocketFactory> NewSocketFactory();

  private:
    struct Services {
        std::unique_ptr<OpenedDeviceRoot> opened;  // the registry, and the lock if held
        std::unique_ptr<StreamDevices> devices;
        std::unique_ptr<AdapterList> adapters;
        std::unique_ptr<SocketFactory> sockets;
        std::unique_ptr<Clock> clock;
    };
    explicit HostPlatform(Services services);

    Services services_;
    Crt crt_;
    Platform platform_;
};

}  // namespace ktp
