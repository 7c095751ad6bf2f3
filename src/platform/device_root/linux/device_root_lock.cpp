#include "platform/device_root/device_root_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ktp {

namespace {

constexpr const char* kLockName = "ktp.lock";

std::string Errno(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The holder's own words in the lock file ("ktp-term (pid 1234)"), for the message of the
// program that is turned away; never waits on what is not a regular file.
std::string Holder(const std::filesystem::path& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return "";
    struct stat info {};
    char text[128] = {};
    const ssize_t n =
        fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? pread(fd, text, sizeof text - 1, 0) : 0;
    close(fd);
    std::string holder(text, n > 0 ? static_cast<size_t>(n) : 0);
    while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\0')) holder.pop_back();
    return holder;
}

}  // namespace

// The lock is held on the root directory itself, by its inode: a lock file can be deleted
// while it is held (taken for a stale one), and the next program would lock a new file of the
// same name and be let in beside the holder. The directory cannot go while it holds the
// handheld's hive. ktp.lock only names the holder.
std::unique_ptr<DeviceRootLock> DeviceRootLock::Take(const std::filesystem::path& root,
                                                     std::string* error) {
    const int dirFd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        *error = Errno("cannot open device root " + root.string());
        return nullptr;
    }
    const auto fail = [&](std::string message) {
        close(dirFd);
        *error = std::move(message);
        return nullptr;
    };
    const std::filesystem::path file = root / kLockName;
    if (flock(dirFd, LOCK_EX | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK ? fail(InUseMessage(root, Holder(file)))
                                    : fail(Errno("cannot lock device root " + root.string()));
    }
    // The path must still name the directory just locked: one moved away and put back
    // anew between the open and the lock would be another handheld's.
    struct stat locked {};
    struct stat named {};
    if (fstat(dirFd, &locked) != 0 || stat(root.c_str(), &named) != 0 || !SameFile(locked, named)) {
        return fail("device root " + root.string() +
                    " was replaced while it was being locked; "
                    "try again");
    }
    const int nameFd =
        open(file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (nameFd < 0) {
        return fail(errno == ELOOP ? file.string() + " is a symbolic link; remove it"
                                   : Errno("cannot open the lock of device root " + root.string()));
    }
    struct stat nameInfo {};
    if (fstat(nameFd, &nameInfo) != 0 || !S_ISREG(nameInfo.st_mode)) {
        close(nameFd);
        return fail(file.string() + " is not a regular file; remove it");
    }
    const std::string me =
        std::string(program_invocation_short_name) + " (pid " + std::to_string(getpid()) + ")\n";
    if (ftruncate(nameFd, 0) != 0 || pwrite(nameFd, me.data(), me.size(), 0) < 0) {
        // Only the next one's message loses the holder's name.
    }
    return std::unique_ptr<DeviceRootLock>(new DeviceRootLock(dirFd, nameFd));
}

DeviceRootLock::~DeviceRootLock() {
    // Still held here, so no later holder's name is wiped.
    const int nameFd = static_cast<int>(nameHandle_);
    if (ftruncate(nameFd, 0) != 0) {
        // A stale name in the file only colours the next refusal's message.
    }
    close(nameFd);
    close(static_cast<int>(handle_));  // also gives the lock back
}

}  // namespace ktp
