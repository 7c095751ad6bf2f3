#include "platform/host_platform/host_platform.h"

#include "platform/device/channel_stream_devices.h"

namespace ktp {

std::unique_ptr<HostPlatform> HostPlatform::Open(const std::filesystem::path& root, RootUse use,
                                                 std::string* error) {
    auto registry = OpenDeviceRegistry(root, use, error);
    if (!registry) return nullptr;
    std::unique_ptr<DeviceRootLock> lock;
    if (use == RootUse::kExclusive) {
        lock = DeviceRootLock::Take(root, error);
        if (!lock) return nullptr;
    }
    auto clock = std::make_unique<SystemClock>();
    auto devices = std::make_unique<ChannelStreamDevices>(root / "dev", *clock);
    Services services{std::move(lock),  std::move(registry), std::move(devices),
                      NewAdapterList(), NewSocketFactory(),  std::move(clock)};
    return std::unique_ptr<HostPlatform>(new HostPlatform(root, std::move(services)));
}

HostPlatform::HostPlatform(std::filesystem::path root, Services services)
    : root_(std::move(root)), services_(std::move(services)), platform_{*services_.registry,
                                                                        *services_.devices,
                                                                        *services_.adapters,
                                                                        *services_.sockets,
                                                                        *services_.clock,
                                                                        crt_} {}

}  // namespace ktp
