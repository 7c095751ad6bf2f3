#include "platform/device/linux/unix_socket.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ktp {

bool MakeUnixAddress(const std::filesystem::path& path, sockaddr_un* address, socklen_t* length) {
    const std::string& text = path.native();
    std::memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    // Leave room for the terminator; a silently cut path would name another socket.
    if (text.empty() || text.size() >= sizeof(address->sun_path)) return false;
    std::memcpy(address->sun_path, text.data(), text.size());
    *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + text.size() + 1);
    return true;
}

bool WaitReady(int fd, short events, Deadline deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd entry{fd, events, 0};
        // Round up so that a sub-millisecond remainder still waits rather than spins.
        const auto slice = std::min<long long>(left.count(), 60'000) + 1;
        const int rc = ::poll(&entry, 1, static_cast<int>(slice));
        if (rc > 0) return true;
        if (rc < 0 && errno != EINTR) return false;
    }
}

}  // namespace ktp
