/*
 * Wraps each socket the inner factory makes in a CountingSocket, which forwards Bind and SendTo
 * unchanged and, on the way back, adds to the factory's relaxed atomic counters. Every wrapper
 * holds a reference to the factory, so the factory must outlive the sockets it hands out.
 */
#include "traffic/counting_sockets.h"

#include <cerrno>

namespace ktp {

class CountingSocketFactory::CountingSocket final : public DatagramSocket {
  public:
    CountingSocket(CountingSocketFactory& counts, std::unique_ptr<DatagramSocket> inner)
        : counts_(counts), inner_(std::move(inner)) {}

    int Bind(const Ipv4Endpoint& local) override {
        const int result = inner_->Bind(local);
        // Only binds that succeed are counted, so a bind that fails three times and then succeeds
        // adds one.
        if (result == 0) counts_.binds_.fetch_add(1, std::memory_order_relaxed);
        return result;
    }

    long SendTo(const uint8_t* data, size_t length, const Ipv4Endpoint& destination) override {
        const long result = inner_->SendTo(data, length, destination);
        if (result < 0) {
            // errno is read right after the inner send has reported its failure, before anything
            // else can change it.
            counts_.lastSendError_.store(errno, std::memory_order_relaxed);
            counts_.sendFailures_.fetch_add(1, std::memory_order_relaxed);
        } else {
            counts_.sent_.fetch_add(1, std::memory_order_relaxed);
            counts_.bytesSent_.fetch_add(static_cast<uint64_t>(result), std::memory_order_relaxed);
        }
        return result;
    }

  private:
    CountingSocketFactory& counts_;
    std::unique_ptr<DatagramSocket> inner_;
};

std::unique_ptr<DatagramSocket> CountingSocketFactory::CreateUdpSocket() {
    auto inner = inner_.CreateUdpSocket();
    if (!inner) return nullptr;
    // Counted only when the inner factory actually gave a socket.
    socketsCreated_.fetch_add(1, std::memory_order_relaxed);
    return std::make_unique<CountingSocket>(*this, std::move(inner));
}

}  // namespace ktp
