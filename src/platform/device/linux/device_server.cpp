#include "platform/device/device_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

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

}  // namespace

// A SOCK_SEQPACKET listener at the device's path, served on a thread of its own.
class UnixDeviceEndpoint final : public DeviceEndpoint {
  public:
    UnixDeviceEndpoint(std::filesystem::path socketPath, const DeviceServer::Handler& handler,
                       std::chrono::milliseconds idleTimeout)
        : socketPath_(std::move(socketPath)), handler_(handler), turn_(idleTimeout) {}
    ~UnixDeviceEndpoint() override;
    bool Start(std::string* error);

  private:
    void Serve();
    void AcceptClient();
    void ServeClient();

    std::filesystem::path socketPath_;
    const DeviceServer::Handler& handler_;
    ClientTurn turn_;  // of the client that has the device
    UniqueFd listener_;
    UniqueFd client_;
    UniqueFd wake_;
    std::vector<uint8_t> inbox_;
    ino_t boundInode_ = 0;
    std::thread thread_;
};

std::unique_ptr<DeviceEndpoint> ServeDevice(const std::filesystem::path& socketPath,
                                            const DeviceServer::Handler& handler,
                                            std::chrono::milliseconds idleTimeout,
                                            std::string* error) {
    auto endpoint = std::make_unique<UnixDeviceEndpoint>(socketPath, handler, idleTimeout);
    if (!endpoint->Start(error)) return nullptr;
    return endpoint;
}

bool UnixDeviceEndpoint::Start(std::string* error) {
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
    thread_ = std::thread([this] { Serve(); });
    return true;
}

UnixDeviceEndpoint::~UnixDeviceEndpoint() {
    if (!thread_.joinable()) return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_.get(), &one, sizeof(one));
    thread_.join();
    client_.Reset();
    listener_.Reset();
    wake_.Reset();
    // Remove the socket file only if it is still ours (a later server may have replaced it).
    struct stat current;
    if (::stat(socketPath_.c_str(), &current) == 0 && current.st_ino == boundInode_) {
        ::unlink(socketPath_.c_str());
    }
}

void UnixDeviceEndpoint::Serve() {
    for (;;) {
        pollfd fds[3] = {{wake_.get(), POLLIN, 0},
                         {listener_.get(), POLLIN, 0},
                         {client_.get(), POLLIN, 0}};  // fd -1 is ignored by poll
        const int wait = turn_.WaitMs(client_.valid(), std::chrono::steady_clock::now());
        if (wait == 0) {
            // Silent for the idle time-out, or its turn is over while others wait (checked
            // before polling, so that opens knocking all the time cannot keep it).
            client_.Reset();
            continue;
        }
        const int ready = ::poll(fds, 3, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents != 0) return;
        // The client first: a client that has just hung up frees the device for the
        // connection that may be waiting behind it.
        if (fds[2].revents != 0) ServeClient();
        if (fds[1].revents != 0) AcceptClient();
    }
}

void UnixDeviceEndpoint::AcceptClient() {
    UniqueFd incoming(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!incoming.valid()) return;
    if (client_.valid()) {  // open elsewhere: closed without the greeting
        turn_.OtherTurnedAway(std::chrono::steady_clock::now());
        return;
    }
    const uint8_t greeting = kDeviceGreeting;
    if (SendNow(incoming.get(), std::span<const uint8_t>(&greeting, 1))) {
        client_ = std::move(incoming);
        turn_.Begin(std::chrono::steady_clock::now());
    }
}

void UnixDeviceEndpoint::ServeClient() {
    // One spare byte shows a request longer than any legal one.
    inbox_.resize(kDeviceFrameHeader + kMaxDeviceBuffer + 1);
    const ssize_t n = ::recv(client_.get(), inbox_.data(), inbox_.size(), MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
        client_.Reset();  // closed by the client, or broken
        return;
    }
    const DeviceResponse response = AnswerDeviceRequest(
        handler_, std::span<const uint8_t>(inbox_.data(), static_cast<size_t>(n)));
    turn_.Heard(std::chrono::steady_clock::now());  // the idle time starts after the answer
    switch (response.action) {
        case DeviceResponse::Action::kSend:
            if (!SendNow(client_.get(), response.message)) client_.Reset();
            break;
        case DeviceResponse::Action::kSilent:
            break;
        case DeviceResponse::Action::kClose:
            client_.Reset();
            break;
    }
}

}  // namespace ktp
