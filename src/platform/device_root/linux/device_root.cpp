#include "platform/device_root/device_root.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/registry/linux/hive_file.h"
#include "platform/registry/linux/sqlite_registry.h"
#include "platform/registry/reg_file.h"

namespace ktp {

namespace {

constexpr const char* kHiveName = "registry.db";

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::filesystem::path HomeDirectory() {
    const std::string home = Env("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        return pw->pw_dir;
    }
    return std::filesystem::temp_directory_path();
}

std::string Mode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// A file of the root that the user alone may change: owned by the user and not writable by
// group or others. Another user who could change it could plant a fake device or a hive
// that points elsewhere. `what` names it in the message.
bool CheckPrivate(const std::filesystem::path& path, const struct stat& info,
                  const std::string& what, std::string* error) {
    if (info.st_uid != geteuid()) {
        *error = what + " " + path.string() + " belongs to another user (uid " +
                 std::to_string(info.st_uid) +
                 "); use a device root of your own (--root or KTP_ROOT)";
        return false;
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        *error = what + " " + path.string() + " can be changed by other users (mode " +
                 Mode(info.st_mode) + "); make it private: chmod go-w " + path.string();
        return false;
    }
    return true;
}

// Creates the directory, mode 0700 whatever the umask, or checks the one that is there.
bool PrivateDirectory(const std::filesystem::path& dir, const std::string& what, bool followLink,
                      std::string* error) {
    if (mkdir(dir.c_str(), 0700) == 0) {
        if (chmod(dir.c_str(), 0700) == 0) return true;
    } else if (errno != EEXIST) {
        *error = "cannot create " + what + " " + dir.string() + ": " + std::strerror(errno);
        return false;
    }
    struct stat info;
    if ((followLink ? stat(dir.c_str(), &info) : lstat(dir.c_str(), &info)) != 0) {
        *error = "cannot examine " + what + " " + dir.string() + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        *error = what + " " + dir.string() + " is not a directory; remove it";
        return false;
    }
    return CheckPrivate(dir, info, what, error);
}

// The hive, if there is one: a regular file of the user's own (never followed through a
// link). *exists tells whether there is one.
bool CheckHiveFile(const std::filesystem::path& hive, bool* exists, std::string* error) {
    struct stat info;
    *exists = lstat(hive.c_str(), &info) == 0;
    if (!*exists) {
        if (errno == ENOENT) return true;
        *error = "cannot examine registry hive " + hive.string() + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = "registry hive " + hive.string() + " is not a regular file (" +
                 (S_ISLNK(info.st_mode) ? "a symbolic link" : "something else") +
                 "); remove it to have the device root seeded anew";
        return false;
    }
    return CheckPrivate(hive, info, "registry hive", error);
}

// Where the root really is, for the hive: the hive is never opened through a symbolic link
// (one planted where another user can write would lead our writes anywhere), so a root
// reached through links is used at the path they lead to, once every link on the way is
// known to be the user's own or the system's (another user's could be pointed elsewhere
// at any moment).
bool RealRoot(const std::filesystem::path& root, std::filesystem::path* real, std::string* error) {
    std::error_code ec;
    std::filesystem::path walked;
    for (const std::filesystem::path& part : std::filesystem::absolute(root, ec)) {
        walked /= part;
        struct stat info;
        if (lstat(walked.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) continue;
        if (info.st_uid != 0 && info.st_uid != geteuid()) {
            *error = "device root " + root.string() + " is reached through the symbolic link " +
                     walked.string() + ", which belongs to another user (uid " +
                     std::to_string(info.st_uid) +
                     ") and could be pointed elsewhere; use a device root of your own (--root "
                     "or KTP_ROOT)";
            return false;
        }
    }
    *real = std::filesystem::canonical(root, ec);
    if (ec) {
        *error = "cannot find where device root " + root.string() + " leads: " + ec.message();
        return false;
    }
    return true;
}

// Imports the default registry into a fresh hive file, closed again when it is complete.
bool FillWithDefaultRegistry(const std::filesystem::path& file, std::string* error) {
    auto reg = SqliteRegistry::Open(file, error);
    if (!reg) return false;
    if (!ImportRegFile(*reg, DefaultDeviceRegFile(), error)) {
        *error = "default device registry: " + *error;
        return false;
    }
    return true;
}

// Why a hive that is missing or empty is not seeded now; empty when it may be.
std::string NotSeeded(const std::filesystem::path& root, const std::filesystem::path& hive,
                      bool exists, RootUse use) {
    const std::string state =
        "registry hive " + hive.string() + (exists ? " is empty" : " is missing");
    if (use == RootUse::kRead) {
        return state +
               "; a program that only reads never seeds one (restore it from a copy; a "
               "program that changes the registry seeds a new device root)";
    }
    const std::filesystem::path held = DeviceRootHistoryHeld(root);
    if (held.empty()) return {};
    return state + ", and device root " + root.string() + " is in use (it holds " + held.string() +
           "): the default registry would pass for this handheld's own; restore the hive "
           "from a copy, or move the root's files aside to have it seeded anew";
}

// Whether this process may write in the directory or file.
bool Writable(const std::filesystem::path& path) {
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// A registry for a program that only reads: a listing or an export of a large key walks the
// hive once, so a small page cache keeps its memory the same for a hive of any size.
std::unique_ptr<Registry> Reader(std::unique_ptr<SqliteRegistry> registry) {
    constexpr int kReaderPageCacheKiB = 256;
    if (registry) registry->LimitPageCache(kReaderPageCacheKiB);
    return registry;
}

}  // namespace

std::filesystem::path DefaultDeviceRoot() {
    std::filesystem::path state = Env("XDG_STATE_HOME");
    // Relative paths in the XDG variables are to be ignored.
    if (state.empty() || state.is_relative()) state = HomeDirectory() / ".local" / "state";
    return state / "ktp";
}

std::string_view DeviceRootVariable() {
    return "$KTP_ROOT";
}

bool PrepareDeviceRoot(const std::filesystem::path& root, std::string* error, RootUse use) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    std::error_code ec;
    // The longest name the root holds is a hive being seeded; past the storage's bound every
    // open would fail with nothing better than "unable to open database file".
    const size_t length = std::filesystem::absolute(root, ec).string().size();
    const size_t longest = MaxHiveDirectoryLength(kHiveName);
    if (length > longest) {
        *error = "device root " + root.string() + " is too long (" + std::to_string(length) +
                 " characters as an absolute path); the registry hive takes a root of at most " +
                 std::to_string(longest) + ", so use a shorter one";
        return false;
    }
    if (root.has_parent_path()) std::filesystem::create_directories(root.parent_path(), ec);
    if (ec) {
        *error = "cannot create device root " + root.string() + ": " + ec.message();
        return false;
    }
    // The root may be a link to a directory elsewhere; what it leads to must be private.
    std::filesystem::path real;
    if (!PrivateDirectory(root, "device root", true, error) ||
        !PrivateDirectory(root / "dev", "device directory", false, error) ||
        !RealRoot(root, &real, error)) {
        return false;
    }
    if (real.string().size() > longest) {
        *error = "device root " + root.string() + " leads to " + real.string() +
                 ", which is too long (" + std::to_string(real.string().size()) +
                 " characters); the registry hive takes a root of at most " +
                 std::to_string(longest) + ", so use a shorter one";
        return false;
    }

    // Seeding, and removing what an interrupted one left, happen under a lock of dev/, so
    // that two programs starting together seed once. (The root directory's own lock is the
    // one a program that stages holds for its run: see device_root_lock.cpp.)
    const int dirFd = open((root / "dev").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0 || flock(dirFd, LOCK_EX) != 0) {
        *error = "cannot lock device root " + root.string() + ": " + std::strerror(errno);
        if (dirFd >= 0) close(dirFd);
        return false;
    }
    const bool writable = Writable(root);
    const std::filesystem::path hive = real / kHiveName;
    if (writable) RemoveUnfinishedSeeds(hive);
    bool exists = false;
    bool ok = CheckHiveFile(hive, &exists, error);
    // An empty or schema-less file is what an interrupted first use leaves: nobody has
    // stored anything in it.
    const bool unseeded = ok && (!exists || HiveFile::HoldsNoHive(hive));
    if (unseeded) {
        if (std::string refusal = NotSeeded(root, hive, exists, use); !refusal.empty()) {
            *error = std::move(refusal);
            ok = false;
        } else if (!writable) {
            *error = "device root " + root.string() + " has no registry hive and cannot be written";
            ok = false;
        } else {
            if (exists) RemoveHiveFiles(hive);
            ok = SeedHive(hive, FillWithDefaultRegistry, error);
        }
    }
    close(dirFd);  // also gives the lock back
    return ok;
}

std::unique_ptr<Registry> OpenDeviceRegistry(const std::filesystem::path& root, RootUse use,
                                             std::string* error) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    if (use == RootUse::kRead && !RootToReadExists(root, error)) return nullptr;
    std::filesystem::path real;
    if (!PrepareDeviceRoot(root, error, use) || !RealRoot(root, &real, error)) return nullptr;
    const std::filesystem::path hive = real / kHiveName;
    if (!Writable(root) || !Writable(hive)) {
        // Read-only media, or a root lent without write permission: readers read it as it
        // is; a program that would change the handheld cannot run on it.
        if (use != RootUse::kRead) {
            *error = "device root " + root.string() +
                     " is read-only; only reading (ktp-reg query and export, ktp-diag status "
                     "and load-config) works on it";
            return nullptr;
        }
        return Reader(SqliteRegistry::Open(hive, error, SqliteRegistry::Access::kReadOnly));
    }
    auto registry = SqliteRegistry::Open(hive, error);
    return use == RootUse::kRead ? Reader(std::move(registry)) : std::move(registry);
}

}  // namespace ktp
