#pragma once
// The messages a stream device and its client exchange over a SOCK_SEQPACKET socket, one
// message each way per control request:
//   request = code (u32 LE), buffer length (u32 LE), buffer bytes
//   reply   = result (u32 LE, non-zero success), bytes returned (u32 LE), buffer bytes
// Both sides encode and decode through these functions only.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ktp {

constexpr size_t kDeviceFrameHeader = 8;
// Largest buffer a control request may carry; the driver's records are far smaller.
constexpr uint32_t kMaxDeviceBuffer = 64 * 1024;
// The one-byte message a device sends to a client it accepts, unless the client's first
// request came with the connection: then the reply to it is the first word instead. A device
// already open elsewhere closes the new connection without either (share mode 0).
constexpr uint8_t kDeviceGreeting = 0x01;

struct DeviceRequest {
    uint32_t code = 0;
    std::vector<uint8_t> buffer;
};

struct DeviceReply {
    uint32_t result = 0;
    std::vector<uint8_t> buffer;
};

std::vector<uint8_t> EncodeDeviceRequest(uint32_t code, std::span<const uint8_t> buffer);
// False for a message that is not exactly header + the length it announces, or whose
// buffer exceeds kMaxDeviceBuffer.
bool DecodeDeviceRequest(std::span<const uint8_t> message, DeviceRequest* request);

std::vector<uint8_t> EncodeDeviceReply(uint32_t result, std::span<const uint8_t> buffer);
// False for a message that is not exactly header + bytes returned, or that returns more
// bytes than the caller has room for.
bool DecodeDeviceReply(std::span<const uint8_t> message, uint32_t capacity, DeviceReply* reply);

}  // namespace ktp
