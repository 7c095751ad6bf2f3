// The serving end of a device on Linux: a SOCK_SEQPACKET listener at the device's path,
// waited on with poll, an eventfd for the stop.
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/device/device_frame.h"
#include "platform/device/device_transport.h"
#include "platform/device/linux/unix_socket.h"

namespace ktp {
namespace {

std::string Errno(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// True when something accepts connections at path right now.
bool SomeoneListens(const sockaddr_un& address, socklen_t length) {
    UniqueFd probe(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!probe.valid()) return false;
    const int rc = ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), length);
    return rc == 0 || errno == EAGAIN;
}

// Sends without ever blocking: a client that does not read its replies is dropped.
bool SendNow(int fd, std::span<const uint8_t> message) {
    const ssize_t n = ::send(fd, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    return n == static_cast<ssize_t>(message.size());
}

class UnixDeviceTransport final : public DeviceTransport {
  public:
    explicit UnixDeviceTransport(std::filesystem::path socketPath)
        : socketPath_(std::move(socketPath)) {}
    ~UnixDeviceTransport() override;
    UnixDeviceTransport(const UnixDeviceTransport&) = delete;
    UnixDeviceTransport& operator=(const UnixDeviceTransport&) = delete;

    bool Start(std::string* error);

    void PrepareServingThread() override;
    Ready Wait(int timeoutMs) override;
    void RequestStop() override;
    bool HasClient() const override { return client_.valid(); }
    bool Accept() override;
    void TurnAway() override { incoming_.Reset(); }
    void Admit() override { client_ = std::move(incoming_); }
    Read ReadRequest(std::span<const uint8_t>* message) override;
    bool Send(std::span<const uint8_t> message) override { return SendNow(client_.get(), message); }
    void AwaitNextRequest() override {}  // poll sees the next one
    void DropClient() override { client_.Reset(); }

  private:
    std::filesystem::path socketPath_;
    UniqueFd listener_;
    UniqueFd incoming_;
    UniqueFd client_;
    UniqueFd wake_;
    std::vector<uint8_t> inbox_;
    ino_t boundInode_ = 0;
};

bool UnixDeviceTransport::Start(std::string* error) {
    sockaddr_un address;
    socklen_t length = 0;
    if (!MakeUnixAddress(socketPath_, &address, &length)) {
        *error = "socket path too long: " + socketPath_.string();
        return false;
    }
    struct stat existing;
    if (::lstat(socketPath_.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) {
            *error = socketPath_.string() + " exists and is not a socket";
            return false;
        }
        if (SomeoneListens(address, length)) {
            *error = socketPath_.string() + " is already being served";
            return false;
        }
        ::unlink(socketPath_.c_str());
    }
    UniqueFd listener(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener.valid()) {
        *error = Errno("socket");
        return false;
    }
    // Bound under a name of its own and put in place once only the user may connect,
    // whatever the umask: whoever reaches the device can take the card out of test mode or
    // plant requests. (dev/ is private too.)
    const std::filesystem::path binding = socketPath_.string() + "~";
    sockaddr_un bindAddress;
    socklen_t bindLength = 0;
    if (!MakeUnixAddress(binding, &bindAddress, &bindLength)) {
        *error = "socket path too long: " + binding.string();
        return false;
    }
    ::unlink(binding.c_str());
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&bindAddress), bindLength) != 0) {
        *error = Errno(("bind " + binding.string()).c_str());
        return false;
    }
    struct stat bound;
    if (::chmod(binding.c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(listener.get(), 8) != 0 ||
        ::rename(binding.c_str(), socketPath_.c_str()) != 0 ||
        ::stat(socketPath_.c_str(), &bound) != 0) {
        *error = Errno(("listen " + socketPath_.string()).c_str());
        ::unlink(binding.c_str());
        return false;
    }
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.valid()) {
        *error = Errno("eventfd");
        ::unlink(socketPath_.c_str());
        return false;
    }
    boundInode_ = bound.st_ino;
    listener_ = std::move(listener);
    wake_ = std::move(wake);
    // One spare byte shows a request longer than any legal one.
    inbox_.resize(kDeviceFrameHeader + kMaxDeviceBuffer + 1);
    return true;
}

UnixDeviceTransport::~UnixDeviceTransport() {
    if (!listener_.valid()) return;
    client_.Reset();
    incoming_.Reset();
    listener_.Reset();
    wake_.Reset();
    // Remove the socket file only if it is still ours (a later server may have replaced it).
    struct stat current;
    if (::stat(socketPath_.c_str(), &current) == 0 && current.st_ino == boundInode_) {
        ::unlink(socketPath_.c_str());
    }
}

void UnixDeviceTransport::PrepareServingThread() {
    // A device answers; it never needs the processor before the client that woke it is done
    // with it. Woken at a connection, it would otherwise take the processor at once (a
    // client and its device often share one), before the request that comes with the
    // connection is there: two switches more for every request, and two more at the
    // hang-up. Batch threads do not preempt on wake-up; their share stays the same. Where
    // the policy cannot be set, serving goes on as before.
    const sched_param none{};
    ::sched_setscheduler(0, SCHED_BATCH, &none);
}

DeviceTransport::Ready UnixDeviceTransport::Wait(int timeoutMs) {
    pollfd fds[3] = {{wake_.get(), POLLIN, 0},
                     {listener_.get(), POLLIN, 0},
                     {client_.get(), POLLIN, 0}};  // fd -1 is ignored by poll
    Ready ready;
    if (::poll(fds, 3, timeoutMs) < 0) {
        ready.failed = errno != EINTR;
        return ready;
    }
    ready.stop = fds[0].revents != 0;
    ready.incoming = fds[1].revents != 0;
    ready.request = fds[2].revents != 0;
    return ready;
}

void UnixDeviceTransport::RequestStop() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_.get(), &one, sizeof(one));
}

bool UnixDeviceTransport::Accept() {
    incoming_ =
        UniqueFd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    return incoming_.valid();
}

DeviceTransport::Read UnixDeviceTransport::ReadRequest(std::span<const uint8_t>* message) {
    const ssize_t n = ::recv(client_.get(), inbox_.data(), inbox_.size(), MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return Read::kNothing;
    if (n <= 0) return Read::kClosed;
    *message = std::span<const uint8_t>(inbox_.data(), static_cast<size_t>(n));
    return Read::kMessage;
}

}  // namespace

std::unique_ptr<DeviceTransport> ListenAsDevice(const std::filesystem::path& socketPath,
                                                std::string* error) {
    auto transport = std::make_unique<UnixDeviceTransport>(socketPath);
    if (!transport->Start(error)) return nullptr;
    return transport;
}

}  // namespace ktp
