#pragma once
// Production wiring: every stand-in on one device root.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/crt.h"
#include "platform/device/unix_stream_devices.h"
#include "platform/net/linux_adapters.h"
#include "platform/net/raw_udp_socket.h"
#include "platform/platform.h"
#include "platform/registry/registry.h"

namespace ktp {

class LinuxPlatform {
public:
    // Prepares the root (created and seeded on first use) and opens its hive.
    static std::unique_ptr<LinuxPlatform> Open(const std::filesystem::path& root,
                                               std::string* error);

    Platform& platform() { return platform_; }
    const std::filesystem::path& root() const { return root_; }

private:
    LinuxPlatform(std::filesystem::path root, std::unique_ptr<Registry> registry);

    std::filesystem::path root_;
    std::unique_ptr<Registry> registry_;
    UnixStreamDevices devices_;
    LinuxAdapterList adapters_;
    RawUdpSocketFactory sockets_;
    SystemClock clock_;
    Crt crt_;
    Platform platform_;
};

}  // namespace ktp
