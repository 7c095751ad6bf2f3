/*
 * Implements the client end of a stream device over a MessageChannel. Open connects and waits for
 * a one-byte greeting. OpenWhenFree repeats Open while the device reports busy, sleeping on the
 * given clock between tries. RequestOnce sends its request right behind the connect and takes
 * either the reply or the greeting first. Request lets one caller at a time use the channel, and
 * drops the channel after any failed Exchange, so the connection then fails every request without
 * touching the device.
 */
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
    // One deadline covers both the connect and the greeting, so timeout bounds the whole open.
    const Deadline deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_ptr<MessageChannel> channel =
        ConnectMessageChannel(devicePath, deadline, error, busy);
    if (!channel) return nullptr;
    std::vector<uint8_t> greeting;
    // Closed without a greeting: the device is open elsewhere.
    MessageChannel::NoMessage why = MessageChannel::NoMessage::kTimedOut;
    // The first argument caps the message at one byte, so a longer first message fails like a
    // missing greeting.
    if (!channel->Receive(1, deadline, &greeting, &why) || greeting[0] != kDeviceGreeting) {
        // Only a close before any greeting counts as busy; a time-out does not, so OpenWhenFree
        // will not wait on it.
        if (busy != nullptr) *busy = why == MessageChannel::NoMessage::kClosed;
        SetError(error, "device " + devicePath.string() + " is busy or does not answer");
        return nullptr;
    }
    return std::unique_ptr<DeviceConnection>(new DeviceConnection(std::move(channel), timeout));
}

std::unique_ptr<DeviceConnection> DeviceConnection::OpenWhenFree(
    const std::filesystem::path& devicePath, std::chrono::milliseconds timeout,
    std::chrono::milliseconds busyWait, Clock& clock, std::string* error, bool* busy) {
    const uint64_t start = clock.NowMs();
    for (;;) {
        bool openElsewhere = false;
        auto connection = Open(devicePath, timeout, error, &openElsewhere);
        // *busy always reflects the last attempt.
        if (busy != nullptr) *busy = openElsewhere;
        if (connection || !openElsewhere) return connection;
        // Example: with busyWait 2000 ms and instant refusals, attempts come at 0, 50, ..., 2000
        // ms on clock, 41 in all, before null is returned.
        if (clock.NowMs() - start >= static_cast<uint64_t>(busyWait.count())) return nullptr;
        clock.Sleep(kBusyRetryMs);
    }
}

bool DeviceConnection::RequestOnce(const std::filesystem::path& devicePath,
                                   std::chrono::milliseconds timeout,
                                   std::chrono::milliseconds busyWait, Clock& clock, uint32_t code,
                                   std::span<const uint8_t> buffer, uint32_t capacity,
                                   DeviceReply* reply, bool* opened) {
    *opened = false;
    if (buffer.size() > kMaxDeviceBuffer || capacity > kMaxDeviceBuffer) {
        // Opened and closed at once, as the open followed by a refused request was.
        *opened = OpenWhenFree(devicePath, timeout, busyWait, clock) != nullptr;
        return false;
    }
    // The request is encoded once and sent again on every attempt.
    const std::vector<uint8_t> request = EncodeDeviceRequest(code, buffer);
    const uint64_t start = clock.NowMs();
    for (;;) {
        // Each attempt gets a fresh deadline, so timeout bounds each attempt, not the whole call.
        const Deadline greetingDeadline = std::chrono::steady_clock::now() + timeout;
        bool busy = false;
        std::unique_ptr<MessageChannel> channel =
            ConnectMessageChannel(devicePath, greetingDeadline, nullptr, &busy);
        if (channel) {
            // A send that fails finds the connection closed: the first word tells why.
            const bool sent = channel->Send(request, greetingDeadline);
            std::vector<uint8_t> message;
            // Closed without a word: the device is open elsewhere.
            MessageChannel::NoMessage why = MessageChannel::NoMessage::kTimedOut;
            const bool received =
                channel->Receive(kDeviceFrameHeader + capacity, greetingDeadline, &message, &why);
            // Any first word but a wrong greeting comes from a device that let us in: a reply
            // too long for the room fails after the open, as it did after a greeting.
            if (received ? message.size() != 1 || message[0] == kDeviceGreeting
                         : why == MessageChannel::NoMessage::kTooLong) {
                *opened = true;
                if (!sent || !received) return false;
                // Greeted before the request came: the reply follows.
                if (message.size() == 1) {
                    const Deadline deadline = std::chrono::steady_clock::now() + timeout;
                    if (!channel->Receive(kDeviceFrameHeader + capacity, deadline, &message)) {
                        return false;
                    }
                }
                return DecodeDeviceReply(message, capacity, reply);
            }
            // Only a close without a word is retried; a failed connect that is not busy, or a
            // time-out, ends the call.
            busy = !received && why == MessageChannel::NoMessage::kClosed;
        }
        if (!busy) return false;
        if (clock.NowMs() - start >= static_cast<uint64_t>(busyWait.count())) return false;
        clock.Sleep(kBusyRetryMs);
    }
}

bool DeviceConnection::Request(uint32_t code, std::span<const uint8_t> buffer, uint32_t capacity,
                               DeviceReply* reply) {
    // Callers sharing one connection (ChannelStreamDevices hands out copies) take turns, so each
    // reply meets its own request.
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
    // One deadline covers both the send and the receive, so timeout_ bounds the whole exchange.
    const Deadline deadline = std::chrono::steady_clock::now() + timeout_;
    if (!channel_->Send(EncodeDeviceRequest(code, buffer), deadline)) return false;
    std::vector<uint8_t> message;
    if (!channel_->Receive(kDeviceFrameHeader + capacity, deadline, &message)) return false;
    return DecodeDeviceReply(message, capacity, reply);
}

}  // namespace ktp
