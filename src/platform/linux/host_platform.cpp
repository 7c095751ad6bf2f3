/*
 * Opens a HostPlatform on Linux. It opens the device registry, takes the root's lock only for
 * exclusive use, and bundles the lock, the registry, the dev/ devices, the Linux adapters, the raw
 * sockets and a clock into the platform's services.
 */
#include "platform/host_platform.h"

#include "platform/device/channel_stream_devices.h"
#include "platform/device_root.h"
#include "platform/net/linux/linux_adapters.h"
#include "platform/net/linux/raw_udp_socket.h"

namespace ktp {

std::unique_ptr<HostPlatform> HostPlatform::Open(const std::filesystem::path& root, RootUse use,
                                                 std::string* error) {
    auto registry = OpenDeviceRegistry(root, use, error);
    if (!registry) return nullptr;
    std::unique_ptr<DeviceRootLock> lock;
    // For any other use the lock stays null and nothing stops other programs sharing the root.
    if (use == RootUse::kExclusive) {
        lock = DeviceRootLock::Take(root, error);
        if (!lock) return nullptr;
    }
    Services services{std::move(lock), std::move(registry),
                      std::make_unique<ChannelStreamDevices>(root / "dev"),
                      std::make_unique<LinuxAdapterList>(),
                      std::make_unique<RawUdpSocketFactory>(), std::make_unique<SystemClock>()};
    return std::unique_ptr<HostPlatform>(new HostPlatform(root, std::move(services)));
}

}  // namespace ktp
