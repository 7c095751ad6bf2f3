/*
 * Supplies the Windows adapter list and Winsock sockets, the build-time choices HostPlatform wires
 * in on this system.
 */
#include "platform/host_platform/host_platform.h"

#include "platform/net/windows/windows_adapters.h"
#include "platform/net/windows/winsock_socket.h"

namespace ktp {

std::unique_ptr<AdapterList> HostPlatform::NewAdapterList() {
    return std::make_unique<WindowsAdapterList>();
}

std::unique_ptr<SocketFactory> HostPlatform::NewSocketFactory() {
    return std::make_unique<WinsockSocketFactory>();
}

}  // namespace ktp
