/*
 * Builds and checks device messages: Encode writes a leading word, the buffer length and the
 * buffer, and Decode accepts a message only when its announced length matches the bytes after the
 * header and stays within a limit. Requests and replies share both helpers. Only the limit
 * differs: kMaxDeviceBuffer for requests, the caller's capacity for replies.
 */
#include "platform/device/device_frame.h"

#include <algorithm>

#include "base/bytes.h"

namespace ktp {
namespace {

std::vector<uint8_t> Encode(uint32_t first, std::span<const uint8_t> buffer) {
    std::vector<uint8_t> message(kDeviceFrameHeader + buffer.size());
    StoreLe32(message.data(), first);
    StoreLe32(message.data() + 4, static_cast<uint32_t>(buffer.size()));
    std::copy(buffer.begin(), buffer.end(), message.begin() + kDeviceFrameHeader);
    return message;
}

// The announced length must account for every byte of the message, no more, no less.
bool Decode(std::span<const uint8_t> message, uint32_t limit, uint32_t* first,
            std::vector<uint8_t>* buffer) {
    if (message.size() < kDeviceFrameHeader) return false;
    const uint32_t length = LoadLe32(message.data() + 4);
    // Subtracting the header only after the size check keeps this from wrapping. For example, a
    // 10-byte message announcing 2 passes, while one announcing 3 fails.
    if (length > limit || message.size() - kDeviceFrameHeader != length) return false;
    *first = LoadLe32(message.data());
    buffer->assign(message.begin() + kDeviceFrameHeader, message.end());
    return true;
}

}  // namespace

std::vector<uint8_t> EncodeDeviceRequest(uint32_t code, std::span<const uint8_t> buffer) {
    return Encode(code, buffer);
}

bool DecodeDeviceRequest(std::span<const uint8_t> message, DeviceRequest* request) {
    return Decode(message, kMaxDeviceBuffer, &request->code, &request->buffer);
}

std::vector<uint8_t> EncodeDeviceReply(uint32_t result, std::span<const uint8_t> buffer) {
    return Encode(result, buffer);
}

bool DecodeDeviceReply(std::span<const uint8_t> message, uint32_t capacity, DeviceReply* reply) {
    return Decode(message, capacity, &reply->result, &reply->buffer);
}

}  // namespace ktp
