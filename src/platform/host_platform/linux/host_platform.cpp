/*
 * Supplies the Linux adapter list and raw UDP sockets, the build-time choices HostPlatform wires
 * in on this system.
 */
#include "platform/host_platform/host_platform.h"

#include "platform/net/linux/linux_adapters.h"
#include "platform/net/linux/raw_udp_socket.h"

namespace ktp {

std::unique_ptr<AdapterList> HostPlatform::NewAdapterList() {
    return std::make_unique<LinuxAdapterList>();
}

std::unique_ptr<SocketFactory> HostPlatform::NewSocketFactory() {
    return std::make_unique<RawUdpSocketFactory>();
}

}  // namespace ktp
