#include "platform/device/linux/device_connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace ktp {
namespace {

void SetError(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

// Bounds the next blocking receive on fd by the time left until deadline. False when none is.
bool LimitReceiveWait(int fd, Deadline deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    timeval wait{};
    wait.tv_sec = static_cast<time_t>(left.count() / 1'000'000);
    wait.tv_usec = static_cast<suseconds_t>(left.count() % 1'000'000);
    return ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) == 0;
}

// Receives one whole message of at most limit bytes, sleeping in the receive itself (the
// socket blocks, bounded by its receive time-out) rather than in a poll before it. False
// on time-out, error, end of stream (*closed, if given, says so), or a message longer than
// limit (it is detected, never cut silently).
bool ReceiveMessage(int fd, size_t limit, Deadline deadline, std::vector<uint8_t>* message,
                    bool* closed = nullptr) {
    message->resize(limit + 1);  // one spare byte makes a too-long message visible
    for (;;) {
        if (!LimitReceiveWait(fd, deadline)) return false;
        iovec part{message->data(), message->size()};
        msghdr header{};
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        const ssize_t n = ::recvmsg(fd, &header, 0);
        if (n < 0 && errno == EINTR) continue;  // wait on for the time that is left
        if (n == 0 && closed != nullptr) *closed = true;
        if (n <= 0 || (header.msg_flags & MSG_TRUNC) != 0 || static_cast<size_t>(n) > limit) {
            return false;
        }
        message->resize(static_cast<size_t>(n));
        return true;
    }
}

bool SendMessage(int fd, std::span<const uint8_t> message, Deadline deadline) {
    for (;;) {
        // Tried at once: a device that reads its requests has room; wait only when it has not.
        const ssize_t n = ::send(fd, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!WaitReady(fd, POLLOUT, deadline)) return false;
            continue;
        }
        return n == static_cast<ssize_t>(message.size());
    }
}

}  // namespace

std::unique_ptr<DeviceConnection> DeviceConnection::Open(const std::filesystem::path& socketPath,
                                                         std::chrono::milliseconds timeout,
                                                         std::string* error, bool* busy) {
    if (busy != nullptr) *busy = false;
    sockaddr_un address;
    socklen_t length = 0;
    if (!MakeUnixAddress(socketPath, &address, &length)) {
        SetError(error, "device path too long: " + socketPath.string());
        return nullptr;
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) {
        SetError(error, std::string("socket: ") + std::strerror(errno));
        return nullptr;
    }
    // Non-blocking: a listener whose backlog is full answers EAGAIN instead of stalling us.
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        if (busy != nullptr) *busy = errno == EAGAIN;
        SetError(error, "no device at " + socketPath.string() + ": " + std::strerror(errno));
        return nullptr;
    }
    // Connected; from here on the socket blocks, each receive bounded by a receive
    // time-out, so that a wait sleeps in the receive itself.
    if (::fcntl(fd.get(), F_SETFL, 0) != 0) {  // it has no other status flags
        SetError(error, std::string("socket: ") + std::strerror(errno));
        return nullptr;
    }
    const Deadline deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<uint8_t> greeting;
    bool closed = false;  // without a greeting: the device is open elsewhere
    if (!ReceiveMessage(fd.get(), 1, deadline, &greeting, &closed) || greeting.size() != 1 ||
        greeting[0] != kDeviceGreeting) {
        if (busy != nullptr) *busy = closed;
        SetError(error, "device " + socketPath.string() + " is busy or does not answer");
        return nullptr;
    }
    return std::unique_ptr<DeviceConnection>(new DeviceConnection(std::move(fd), timeout));
}

bool DeviceConnection::Request(uint32_t code, std::span<const uint8_t> buffer, uint32_t capacity,
                               DeviceReply* reply) {
    std::lock_guard lock(mutex_);
    if (broken_) return false;
    if (buffer.size() > kMaxDeviceBuffer || capacity > kMaxDeviceBuffer) return false;
    if (!Exchange(code, buffer, capacity, reply)) {
        // A reply that comes late would otherwise answer the next request.
        broken_ = true;
        fd_.Reset();
        return false;
    }
    return true;
}

bool DeviceConnection::Exchange(uint32_t code, std::span<const uint8_t> buffer, uint32_t capacity,
                                DeviceReply* reply) {
    const Deadline deadline = std::chrono::steady_clock::now() + timeout_;
    if (!SendMessage(fd_.get(), EncodeDeviceRequest(code, buffer), deadline)) return false;
    std::vector<uint8_t> message;
    if (!ReceiveMessage(fd_.get(), kDeviceFrameHeader + capacity, deadline, &message)) {
        return false;
    }
    return DecodeDeviceReply(message, capacity, reply);
}

}  // namespace ktp
