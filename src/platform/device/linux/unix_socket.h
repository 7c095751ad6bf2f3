#pragma once
// Small pieces of the Unix-socket plumbing shared by device clients and servers.
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <filesystem>
#include <utility>

#include "platform/device/message_channel.h"

namespace ktp {

// Owns one file descriptor.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void Reset();

  private:
    int fd_ = -1;
};

// Fills a socket address for path; false when the path does not fit sun_path.
bool MakeUnixAddress(const std::filesystem::path& path, sockaddr_un* address, socklen_t* length);

// Waits until fd is ready for events (POLLIN/POLLOUT) or the deadline passes. False on
// time-out or a poll error. Hang-up and errors count as ready: the next call reports them.
bool WaitReady(int fd, short events, Deadline deadline);

}  // namespace ktp
