/*
 * Assembles the production HostPlatform. Open opens the device root, its registry and, depending
 * on the use, its lock. On then adds a clock, the dev/ devices on that clock, and the build's
 * adapters and sockets. The constructor binds Platform to references into the services it owns.
 */
#include "platform/host_platform/host_platform.h"

#include "platform/device/channel_stream_devices.h"

namespace ktp {

std::unique_ptr<HostPlatform> HostPlatform::Open(const std::filesystem::path& root, RootUse use,
                                                 std::string* error) {
    auto opened = OpenedDeviceRoot::Open(root, use, error);
    if (!opened) return nullptr;
    return On(std::move(opened));
}

std::unique_ptr<HostPlatform> HostPlatform::On(std::unique_ptr<OpenedDeviceRoot> opened) {
    auto clock = std::make_unique<SystemClock>();
    // The devices keep a reference to this clock, so the clock is made first; moving its
    // unique_ptr into Services later leaves the object in place.
    auto devices = std::make_unique<ChannelStreamDevices>(opened->root / "dev", *clock);
    Services services{std::move(opened), std::move(devices), NewAdapterList(), NewSocketFactory(),
                      std::move(clock)};
    return std::unique_ptr<HostPlatform>(new HostPlatform(std::move(services)));
}

// Safe because services_ and crt_ are declared before platform_, so both exist before their
// references are taken.
HostPlatform::HostPlatform(Services services)
    : services_(std::move(services)), platform_{*services_.opened->registry,
                                                *services_.devices,
                                                *services_.adapters,
                                                *services_.sockets,
                                                *services_.clock,
                                                crt_} {}

}  // namespace ktp
