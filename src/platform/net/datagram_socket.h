#pragma once
// The transmit generator's datagram socket (the Windows Sockets calls it was written
// against: start-up, UDP socket, bind, send to).
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ktp {

class DatagramSocket {
public:
    virtual ~DatagramSocket() = default;
    // 0 on success, -1 on failure (for example: the address is not held by any adapter).
    virtual int Bind(const sockaddr_in& local) = 0;
    // Bytes sent, or -1.
    virtual long SendTo(const uint8_t* data, size_t length, const sockaddr_in& destination) = 0;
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
