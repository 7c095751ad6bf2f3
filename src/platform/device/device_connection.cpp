#include "platform/device/device_connection.h"

#include <vector>

namespace ktp {
namespace {

void SetError(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

}  // namespace

std::unique_ptr<DeviceConnection> DeviceConnection::Open(const std::filesystem::path& devicePath,
                                                         std::chrono::milliseconds timeout,
                                                         std::string* error, bool* busy) {
    const Deadline deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_ptr<MessageChannel> channel =
        ConnectMessageChannel(devicePath, deadline, error, busy);
    if (!channel) return nullptr;
    std::vector<uint8_t> greeting;
    bool closed = false;  // without a greeting: the device is open elsewhere
    if (!channel->Receive(1, deadline, &greeting, &closed) || greeting.size() != 1 ||
        greeting[0] != kDeviceGreeting) {
        if (busy != nullptr) *busy = closed;
        SetError(error, "device " + devicePath.string() + " is busy or does not answer");
        return nullptr;
    }
    return std::unique_ptr<DeviceConnection>(new DeviceConnection(std::move(channel), timeout));
}

bool DeviceConnection::Request(uint32_t code, std::span<const uint8_t> buffer, uint32_t capacity,
                               DeviceReply* reply) {
    std::lock_guard lock(mutex_);
    if (!channel_) return false;
    if (buffer.size() > kMaxDeviceBuffer || capacity > kMaxDeviceBuffer) return false;
    if (!Exchange(code, buffer, capacity, reply)) {
        // A reply that comes late would otherwise answer the next request.
        channel_.reset();
        return false;
    }
    return true;
}

bool DeviceConnection::Exchange(uint32_t code, std::span<const uint8_t> buffer, uint32_t capacity,
                                DeviceReply* reply) {
    const Deadline deadline = std::chrono::steady_clock::now() + timeout_;
    if (!channel_->Send(EncodeDeviceRequest(code, buffer), deadline)) return false;
    std::vector<uint8_t> message;
    if (!channel_->Receive(kDeviceFrameHeader + capacity, deadline, &message)) return false;
    return DecodeDeviceReply(message, capacity, reply);
}

}  // namespace ktp
