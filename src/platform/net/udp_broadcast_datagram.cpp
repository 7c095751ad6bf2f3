#include "platform/net/udp_broadcast_datagram.h"

#include <cerrno>
#include <cstring>

namespace ktp {

namespace {

constexpr uint16_t kDontFragment = 0x4000;
constexpr uint8_t kUdpProtocol = 17;

void Store16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

void Store32(uint8_t* at, uint32_t value) {
    Store16(at, value >> 16);
    Store16(at + 2, value);
}

uint16_t Ipv4HeaderChecksum(const uint8_t* header) {
    uint32_t sum = 0;
    for (size_t i = 0; i < kIpv4HeaderSize; i += 2) {
        sum += static_cast<uint32_t>(header[i] << 8 | header[i + 1]);
    }
    while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

}  // namespace

void NumberDatagram(uint16_t identification, uint8_t headers[kIpUdpHeadersSize]) {
    Store16(headers + 4, identification);
    Store16(headers + 10, 0);
    Store16(headers + 10, Ipv4HeaderChecksum(headers));
}

void BuildUdpBroadcastHeaders(const UdpBroadcastHeaders& h, size_t payloadLength,
                              uint16_t identification, uint8_t out[kIpUdpHeadersSize]) {
    uint8_t* ip = out;
    ip[0] = 0x45;  // version 4, five words of header
    ip[1] = 0;     // type of service
    Store16(ip + 2, static_cast<uint32_t>(kIpUdpHeadersSize + payloadLength));
    Store16(ip + 6, kDontFragment);
    ip[8] = h.ttl;
    ip[9] = kUdpProtocol;
    Store32(ip + 12, h.source);
    Store32(ip + 16, 0xFFFFFFFFu);
    NumberDatagram(identification, out);

    uint8_t* udp = ip + kIpv4HeaderSize;
    Store16(udp + 0, h.sourcePort);
    Store16(udp + 2, h.destinationPort);
    Store16(udp + 4, static_cast<uint32_t>(kUdpHeaderSize + payloadLength));
    Store16(udp + 6, 0);
}

UdpBroadcastDatagram::UdpBroadcastDatagram(size_t linkHeaderSize, uint16_t firstIdentification)
    : linkHeaderSize_(linkHeaderSize),
      identification_(firstIdentification),
      buffer_(linkHeaderSize + kIpUdpHeadersSize) {}

void UdpBroadcastDatagram::SetSource(uint32_t address, uint16_t port, uint8_t ttl) {
    headers_.source = address;
    headers_.sourcePort = port;
    headers_.ttl = ttl;
    payloadLength_ = SIZE_MAX;
    hasSource_ = true;
}

int UdpBroadcastDatagram::Prepare(const uint8_t* data, size_t length,
                                  const Ipv4Endpoint& destination) {
    if (!hasSource_) return EDESTADDRREQ;
    // Only the limited broadcast: the utility sends nothing else.
    if (destination.address != kIpv4Broadcast) return ENETUNREACH;
    if (!Fill(data, length, destination.port)) return EMSGSIZE;
    return 0;
}

bool UdpBroadcastDatagram::Fill(const uint8_t* data, size_t length, uint16_t destinationPort) {
    if (length > kMaxUdpPayload) return false;
    uint8_t* headers = buffer_.data() + linkHeaderSize_;
    if (length != payloadLength_ || destinationPort != headers_.destinationPort) {
        headers_.destinationPort = destinationPort;
        payloadLength_ = length;
        buffer_.resize(headersSize() + length);  // allocates only for a longer datagram
        headers = buffer_.data() + linkHeaderSize_;
        BuildUdpBroadcastHeaders(headers_, length, identification_, headers);
    } else {
        NumberDatagram(identification_, headers);
    }
    // One buffer: a copy of the payload costs less than the system's taking a vector of
    // pieces apart.
    if (length > 0) std::memcpy(buffer_.data() + headersSize(), data, length);
    return true;
}

}  // namespace ktp
