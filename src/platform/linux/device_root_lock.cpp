#include "platform/device_root_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ktp {

namespace {

constexpr const char* kLockName = "ktp.lock";

// The holder's own words in the lock file ("ktp-term (pid 1234)"), for the message of the
// program that is turned away.
std::string Holder(int fd) {
    char text[128] = {};
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    std::string holder(text, n > 0 ? static_cast<size_t>(n) : 0);
    while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\0')) holder.pop_back();
    return holder;
}

}  // namespace

std::unique_ptr<DeviceRootLock> DeviceRootLock::Take(const std::filesystem::path& root,
                                                     std::string* error) {
    const std::filesystem::path file = root / kLockName;
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = errno == ELOOP
                     ? file.string() + " is a symbolic link; remove it"
                     : "cannot open the lock of device root " + root.string() + ": " +
                           std::strerror(errno);
        return nullptr;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int lockErrno = errno;
        const std::string holder = Holder(fd);
        close(fd);
        *error = lockErrno == EWOULDBLOCK
                     ? "device root " + root.string() + " is in use by " +
                           (holder.empty() ? std::string("another program") : holder) +
                           "; only one program at a time may stage tests on a handheld, so "
                           "close that one first"
                     : "cannot lock device root " + root.string() + ": " +
                           std::strerror(lockErrno);
        return nullptr;
    }
    const std::string me = std::string(program_invocation_short_name) + " (pid " +
                           std::to_string(getpid()) + ")\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, me.data(), me.size(), 0) < 0) {
        // Only the next one's message loses the holder's name.
    }
    return std::unique_ptr<DeviceRootLock>(new DeviceRootLock(fd));
}

DeviceRootLock::~DeviceRootLock() {
    // Still held here, so no later holder's name is wiped.
    const int fd = static_cast<int>(handle_);
    if (ftruncate(fd, 0) != 0) {
        // A stale name in the file only colours the next refusal's message.
    }
    close(fd);
}

}  // namespace ktp
