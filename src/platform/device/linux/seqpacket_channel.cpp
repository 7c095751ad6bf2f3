// The device message channel on Linux: a SOCK_SEQPACKET Unix socket at the device's path.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/device/linux/unix_socket.h"
#include "platform/device/message_channel.h"

namespace ktp {
namespace {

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

class SeqpacketChannel final : public MessageChannel {
  public:
    explicit SeqpacketChannel(UniqueFd fd) : fd_(std::move(fd)) {}

    bool Send(std::span<const uint8_t> message, Deadline deadline) override {
        for (;;) {
            // Tried at once: a device that reads its requests has room; wait only when it
            // has not.
            const ssize_t n =
                ::send(fd_.get(), message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                if (!WaitReady(fd_.get(), POLLOUT, deadline)) return false;
                continue;
            }
            return n == static_cast<ssize_t>(message.size());
        }
    }

    // Sleeps in the receive itself (the socket blocks, bounded by its receive time-out)
    // rather than in a poll before it.
    bool Receive(size_t limit, Deadline deadline, std::vector<uint8_t>* message,
                 bool* closed) override {
        message->resize(limit + 1);  // one spare byte makes a too-long message visible
        for (;;) {
            if (!LimitReceiveWait(fd_.get(), deadline)) return false;
            iovec part{message->data(), message->size()};
            msghdr header{};
            header.msg_iov = &part;
            header.msg_iovlen = 1;
            const ssize_t n = ::recvmsg(fd_.get(), &header, 0);
            if (n < 0 && errno == EINTR) continue;  // wait on for the time that is left
            // A peer that closes with our message unread resets the connection: closed too.
            if ((n == 0 || (n < 0 && errno == ECONNRESET)) && closed != nullptr) *closed = true;
            if (n <= 0 || (header.msg_flags & MSG_TRUNC) != 0 || static_cast<size_t>(n) > limit) {
                return false;
            }
            message->resize(static_cast<size_t>(n));
            return true;
        }
    }

  private:
    UniqueFd fd_;
};

}  // namespace

std::unique_ptr<MessageChannel> ConnectMessageChannel(const std::filesystem::path& devicePath,
                                                      Deadline /*deadline*/, std::string* error,
                                                      bool* busy) {
    if (busy != nullptr) *busy = false;
    const auto fail = [error](std::string text) {
        if (error != nullptr) *error = std::move(text);
        return nullptr;
    };
    sockaddr_un address;
    socklen_t length = 0;
    if (!MakeUnixAddress(devicePath, &address, &length)) {
        return fail("device path too long: " + devicePath.string());
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) return fail(std::string("socket: ") + std::strerror(errno));
    // Non-blocking: a listener whose backlog is full answers EAGAIN instead of stalling us.
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        if (busy != nullptr) *busy = errno == EAGAIN;
        return fail("no device at " + devicePath.string() + ": " + std::strerror(errno));
    }
    // Connected; from here on the socket blocks, each receive bounded by a receive
    // time-out, so that a wait sleeps in the receive itself.
    if (::fcntl(fd.get(), F_SETFL, 0) != 0) {  // it has no other status flags
        return fail(std::string("socket: ") + std::strerror(errno));
    }
    return std::make_unique<SeqpacketChannel>(std::move(fd));
}

}  // namespace ktp
