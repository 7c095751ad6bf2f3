#pragma once
// Small pieces of the Unix-socket plumbing shared by device clients and servers.
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <filesystem>

#include "platform/device/message_channel.h"
#include "platform/linux/unique_fd.h"

namespace ktp {

// Fills a socket address for path; false when the path does not fit sun_path.
bool MakeUnixAddress(const std::filesystem::path& path, sockaddr_un* address, socklen_t* length);

// Waits until fd is ready for events (POLLIN/POLLOUT) or the deadline passes. False on
// time-out or a poll error. Hang-up and errors count as ready: the next call reports them.
bool WaitReady(int fd, short events, Deadline deadline);

}  // namespace ktp
