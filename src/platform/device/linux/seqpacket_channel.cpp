// The device message channel on Linux: a SOCK_SEQPACKET Unix socket at the device's path.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/device/linux/unix_socket.h"
#include "platform/device/message_channel.h"

namespace ktp {
namespace {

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

    bool Receive(size_t limit, Deadline deadline, std::vector<uint8_t>* message,
                 NoMessage* why) override {
        message->resize(limit + 1);  // one spare byte makes a too-long message visible
        NoMessage failure = NoMessage::kTimedOut;
        // One wait and one read: the socket never blocks, so no time-out has to be set on
        // it before each receive.
        while (WaitReady(fd_.get(), POLLIN, deadline)) {
            iovec part{message->data(), message->size()};
            msghdr header{};
            header.msg_iov = &part;
            header.msg_iovlen = 1;
            const ssize_t n = ::recvmsg(fd_.get(), &header, MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n > 0 && (header.msg_flags & MSG_TRUNC) == 0 && static_cast<size_t>(n) <= limit) {
                message->resize(static_cast<size_t>(n));
                return true;
            }
            // A peer that closes with our message unread resets the connection: closed too.
            if (n == 0 || (n < 0 && errno == ECONNRESET)) failure = NoMessage::kClosed;
            if (n > 0) failure = NoMessage::kTooLong;
            break;
        }
        if (why != nullptr) *why = failure;
        return false;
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
    return std::make_unique<SeqpacketChannel>(std::move(fd));
}

}  // namespace ktp
