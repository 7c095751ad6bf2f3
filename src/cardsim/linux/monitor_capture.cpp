/*
 * Captures every frame that arrives on one interface through a raw packet socket and hands each
 * one to the handler on a thread of its own. Start first stops any earlier capture, so it may be
 * called again. Stop joins the thread before it closes the socket, so the thread never polls a
 * closed descriptor.
 */
#include "cardsim/linux/monitor_capture.h"

#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace ktp::cardsim {

bool MonitorCapture::Start(unsigned ifindex, Handler handler, std::string* error) {
    Stop();
    fd_.Reset(::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL)));
    if (!fd_.valid()) {
        *error = std::string("packet socket: ") + std::strerror(errno);
        return false;
    }
    // A flood arrives faster than a thread wakes: room for seconds of it, so that the
    // counts are the air's and not the socket's drops.
    const int room = 16 << 20;
    // SO_RCVBUFFORCE can exceed the system's buffer ceiling but needs privilege. Without that
    // privilege, SO_RCVBUF asks for the same size, which the kernel caps.
    if (::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room) != 0) {
        ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    }
    sockaddr_ll link{};
    link.sll_family = AF_PACKET;
    link.sll_protocol = htons(ETH_P_ALL);
    link.sll_ifindex = static_cast<int>(ifindex);
    if (::bind(fd_.get(), reinterpret_cast<const sockaddr*>(&link), sizeof link) != 0) {
        *error = std::string("bind the packet socket: ") + std::strerror(errno);
        fd_.Reset();
        return false;
    }
    // The thread holds the descriptor's number, not fd_ itself, so it relies on Stop joining it
    // before fd_ is reset.
    thread_ = std::jthread([fd = fd_.get(), handler = std::move(handler)](std::stop_token stop) {
        std::vector<uint8_t> buffer(65536);
        while (!stop.stop_requested()) {
            pollfd ready{fd, POLLIN, 0};
            // Woken at least this often to see a stop.
            if (::poll(&ready, 1, 100) <= 0) continue;
            sockaddr_ll from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n = ::recvfrom(fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                         reinterpret_cast<sockaddr*>(&from), &fromLength);
            // Outgoing frames are the host's own sends handed back to the socket, not received
            // ones. MSG_DONTWAIT keeps the read from blocking if poll's readiness has gone by the
            // time it runs.
            if (n <= 0 || from.sll_pkttype == PACKET_OUTGOING) continue;
            handler(std::span(buffer.data(), static_cast<size_t>(n)),
                    std::chrono::system_clock::now());
        }
    });
    return true;
}

void MonitorCapture::Stop() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
    fd_.Reset();
}

}  // namespace ktp::cardsim
