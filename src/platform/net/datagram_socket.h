#pragma once
// The transmit generator's datagram socket (the Windows Sockets calls it was written
// against: start-up, UDP socket, bind, send to). Addresses are plain IPv4 endpoints in host
// order, so callers need no system socket header; each platform converts them itself.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace ktp {

struct Ipv4Endpoint {
    uint32_t address = 0;  // host order: 10.0.0.255 is 0x0A0000FF
    uint16_t port = 0;     // host order

    friend bool operator==(const Ipv4Endpoint&, const Ipv4Endpoint&) = default;
};

// The limited broadcast, 255.255.255.255.
inline constexpr uint32_t kIpv4Broadcast = 0xFFFFFFFFu;

class DatagramSocket {
public:
    virtual ~DatagramSocket() = default;
    // 0 on success, -1 on failure with errno set (for example EADDRNOTAVAIL: the address is
    // not held by any adapter).
    virtual int Bind(const Ipv4Endpoint& local) = 0;
    // Bytes sent, or -1 with errno set.
    virtual long SendTo(const uint8_t* data, size_t length, const Ipv4Endpoint& destination) = 0;
};

class SocketFactory {
public:
    virtual ~SocketFactory() = default;
    // The sockets library's start-up (WSAStartup): 0 on success.
    virtual int Startup() = 0;
    // A UDP socket, or null when none can be made.
    virtual std::unique_ptr<DatagramSocket> CreateUdpSocket() = 0;
};

}  // namespace ktp
