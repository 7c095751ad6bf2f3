#pragma once
// A socket factory that hands out another factory's sockets and counts what they do, so a
// technician's tool can watch the flood without touching the generator's send loop.
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/net/datagram_socket.h"

namespace ktp {

class CountingSocketFactory final : public SocketFactory {
  public:
    explicit CountingSocketFactory(SocketFactory& inner) : inner_(inner) {}

    int Startup() override { return inner_.Startup(); }
    // Null when the inner factory gives none; the sockets must not outlive this factory.
    std::unique_ptr<DatagramSocket> CreateUdpSocket() override;

    uint64_t socketsCreated() const { return socketsCreated_.load(std::memory_order_relaxed); }
    // Binds that succeeded (the generator retries a failed one until an adapter holds the
    // address).
    uint64_t binds() const { return binds_.load(std::memory_order_relaxed); }
    uint64_t datagramsSent() const { return sent_.load(std::memory_order_relaxed); }
    // The payload bytes of the datagrams sent (what each send reported).
    uint64_t bytesSent() const { return bytesSent_.load(std::memory_order_relaxed); }
    uint64_t sendFailures() const { return sendFailures_.load(std::memory_order_relaxed); }
    // errno of the most recent failed send, 0 when none failed.
    int lastSendError() const { return lastSendError_.load(std::memory_order_relaxed); }

  private:
    class CountingSocket;

    SocketFactory& inner_;
    // Relaxed: these are figures to read now and then, not a handshake.
    std::atomic<uint64_t> socketsCreated_{0};
    std::atomic<uint64_t> binds_{0};
    std::atomic<uint64_t> sent_{0};
    std::atomic<uint64_t> bytesSent_{0};
    std::atomic<uint64_t> sendFailures_{0};
    std::atomic<int> lastSendError_{0};
};

}  // namespace ktp
