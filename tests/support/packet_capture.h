#pragma once
// Captures the frames that arrive on one interface (a packet socket), and checks a frame
// against the test datagram the generator's socket must put on the wire: every byte but the
// IP identification, which the sender chooses.
#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace ktp::test {

class PacketCapture {
  public:
    explicit PacketCapture(const char* interfaceName) {
        fd_ = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
        if (fd_ < 0) return;
        sockaddr_ll address{};
        address.sll_family = AF_PACKET;
        address.sll_protocol = htons(ETH_P_ALL);
        address.sll_ifindex = static_cast<int>(::if_nametoindex(interfaceName));
        if (address.sll_ifindex == 0 ||
            ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~PacketCapture() {
        if (fd_ >= 0) ::close(fd_);
    }
    PacketCapture(const PacketCapture&) = delete;
    PacketCapture& operator=(const PacketCapture&) = delete;

    bool ok() const { return fd_ >= 0; }

    // The next frame that arrives on the interface (frames it sends are skipped), or
    // nothing within the limit.
    std::optional<std::vector<uint8_t>> Next(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::vector<uint8_t> frame(65536);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{fd_, POLLIN, 0};
            if (left.count() < 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
                return std::nullopt;
            }
            sockaddr_ll from{};
            socklen_t fromLength = sizeof from;
            const ssize_t length = ::recvfrom(fd_, frame.data(), frame.size(), 0,
                                              reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (length < 0) return std::nullopt;
            if (from.sll_pkttype == PACKET_OUTGOING) continue;
            frame.resize(static_cast<size_t>(length));
            return frame;
        }
    }

    // How many frames arrive within the span.
    size_t CountFor(std::chrono::milliseconds span) {
        const auto deadline = std::chrono::steady_clock::now() + span;
        size_t frames = 0;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !Next(left)) return frames;
            ++frames;
        }
    }

    // Discards the frames already queued.
    void Drain() {
        while (Next(std::chrono::milliseconds(0))) {
        }
    }

    // True once a whole quiet span passes without a frame, within `tries` spans. Frames
    // already in flight through the veth pair may still arrive late on a loaded machine;
    // a flood that goes on never falls quiet.
    bool FallsQuiet(std::chrono::milliseconds quietSpan, int tries = 10) {
        for (int i = 0; i < tries; ++i) {
            if (CountFor(quietSpan) == 0) return true;
        }
        return false;
    }

  private:
    int fd_ = -1;
};

// The ones' complement sum of 16-bit big-endian words, as IP and UDP checksums use it.
inline uint32_t OnesComplementSum(const uint8_t* data, size_t length, uint32_t sum = 0) {
    for (size_t i = 0; i + 1 < length; i += 2)
        sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    if (length % 2 != 0) sum += static_cast<uint32_t>(data[length - 1] << 8);
    while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
    return sum;
}

using MacAddress = std::array<uint8_t, 6>;

// The interface's Ethernet address (all zero when it cannot be read).
inline MacAddress InterfaceMac(const char* interfaceName) {
    MacAddress mac{};
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, interfaceName, IFNAMSIZ - 1);
    if (fd >= 0 && ::ioctl(fd, SIOCGIFHWADDR, &request) == 0) {
        std::memcpy(mac.data(), request.ifr_hwaddr.sa_data, mac.size());
    }
    if (fd >= 0) ::close(fd);
    return mac;
}

// The IP identification of an Ethernet frame carrying IPv4.
inline uint16_t IpIdentification(const std::vector<uint8_t>& frame) {
    return frame.size() < 20 ? 0 : static_cast<uint16_t>(frame[18] << 8 | frame[19]);
}

// The UDP source port of an Ethernet frame carrying IPv4 and UDP.
inline uint16_t UdpSourcePort(const std::vector<uint8_t>& frame) {
    return frame.size() < 36 ? 0 : static_cast<uint16_t>(frame[34] << 8 | frame[35]);
}

// Empty when the Ethernet frame is exactly one UDP datagram from 10.0.0.255, from a port
// the system assigned (not 0), to 255.255.255.255 port 0 carrying the payload, as the IP
// path sends it from a socket bound to port 0 on the adapter
// with the given address (Ethernet broadcast, type of service 0, don't-fragment, TTL 64,
// no UDP checksum or a right one); otherwise what is wrong with it.
inline std::string UdpBroadcastFault(const std::vector<uint8_t>& frame,
                                     const std::vector<uint8_t>& payload,
                                     const MacAddress& sourceMac) {
    constexpr size_t kEthernet = 14, kIp = 20, kUdp = 8;
    const size_t ipLength = kIp + kUdp + payload.size();
    if (frame.size() != kEthernet + ipLength) {
        return "frame of " + std::to_string(frame.size()) + " bytes, expected " +
               std::to_string(kEthernet + ipLength);
    }
    auto be16 = [&](size_t at) { return static_cast<uint32_t>(frame[at] << 8 | frame[at + 1]); };
    const std::vector<uint8_t> broadcastMac(6, 0xFF);
    if (!std::equal(broadcastMac.begin(), broadcastMac.end(), frame.begin())) {
        return "not sent to the broadcast MAC";
    }
    if (!std::equal(sourceMac.begin(), sourceMac.end(), frame.begin() + 6)) {
        return "not sent from the adapter's own address";
    }
    if (be16(12) != ETH_P_IP) return "not IPv4";
    const uint8_t* ip = frame.data() + kEthernet;
    if (ip[0] != 0x45) return "IP version/header length byte is not 0x45";
    if (ip[1] != 0) return "IP type of service " + std::to_string(ip[1]);
    if (be16(kEthernet + 2) != ipLength) return "IP total length " + std::to_string(be16(16));
    if (be16(kEthernet + 6) != 0x4000) return "IP flags/fragment not don't-fragment alone";
    if (ip[8] != 64) return "IP TTL " + std::to_string(ip[8]);
    if (ip[9] != IPPROTO_UDP) return "IP protocol is not UDP";
    if (OnesComplementSum(ip, kIp) != 0xFFFF) return "bad IP header checksum";
    const std::vector<uint8_t> source{10, 0, 0, 255}, destination{255, 255, 255, 255};
    if (!std::equal(source.begin(), source.end(), ip + 12)) return "source is not 10.0.0.255";
    if (!std::equal(destination.begin(), destination.end(), ip + 16)) {
        return "destination is not 255.255.255.255";
    }
    const size_t udp = kEthernet + kIp;
    if (be16(udp) == 0) return "UDP source port 0, not one the system assigned";
    if (be16(udp + 2) != 0) return "UDP destination port " + std::to_string(be16(udp + 2));
    if (be16(udp + 4) != kUdp + payload.size())
        return "UDP length " + std::to_string(be16(udp + 4));
    if (be16(udp + 6) != 0) {  // 0 means "no checksum"; any other value must be right
        // Pseudo-header: the two addresses, the protocol and the UDP length.
        const auto extra = static_cast<uint32_t>(IPPROTO_UDP + kUdp + payload.size());
        const uint32_t sum = OnesComplementSum(ip + 12, 8) + extra;
        if (OnesComplementSum(frame.data() + udp, kUdp + payload.size(), sum) != 0xFFFF) {
            return "bad UDP checksum";
        }
    }
    if (!std::equal(payload.begin(), payload.end(), frame.begin() + udp + kUdp)) {
        return "payload differs";
    }
    return "";
}

}  // namespace ktp::test
