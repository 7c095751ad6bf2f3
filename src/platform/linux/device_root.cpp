#include "platform/device_root.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/registry/reg_file.h"
#include "platform/registry/linux/sqlite_registry.h"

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

// Imports the default registry into a fresh hive file of its own, so that the hive appears
// under its real name only when it is complete.
bool SeedHive(const std::filesystem::path& file, std::string* error) {
    auto reg = SqliteRegistry::Open(file, error);
    if (!reg) return false;
    if (!ImportRegFile(*reg, DefaultDeviceRegFile(), error)) {
        *error = "default device registry: " + *error;
        return false;
    }
    reg.reset();  // the last connection folds the write-ahead log into the file
    if (std::filesystem::exists(file.string() + "-wal")) {
        *error = "seeded hive " + file.string() + " kept its write-ahead log";
        return false;
    }
    return true;
}

void RemoveHiveFiles(const std::filesystem::path& file) {
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::filesystem::remove(file.string() + suffix, ignored);
    }
}

}  // namespace

std::filesystem::path DefaultDeviceRoot() {
    std::filesystem::path state = Env("XDG_STATE_HOME");
    // Relative paths in the XDG variables are to be ignored.
    if (state.empty() || state.is_relative()) state = HomeDirectory() / ".local" / "state";
    return state / "ktp";
}

bool PrepareDeviceRoot(const std::filesystem::path& root, std::string* error) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    std::error_code ec;
    std::filesystem::create_directories(root / "dev", ec);
    if (ec) {
        *error = "cannot create device root " + root.string() + ": " + ec.message();
        return false;
    }
    const std::filesystem::path hive = root / kHiveName;
    if (std::filesystem::exists(hive, ec)) return true;

    // A name of our own (mkstemp), so that concurrent seeders never share a file.
    std::string pattern = (root / (std::string(kHiveName) + ".seed-XXXXXX")).string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        *error = "cannot create a hive file in " + root.string() + ": " + std::strerror(errno);
        return false;
    }
    close(fd);
    const std::filesystem::path seed = pattern;
    if (!SeedHive(seed, error)) {
        RemoveHiveFiles(seed);
        return false;
    }
    // link() never replaces: if another process seeded first, its hive stays (it may be in
    // use already) and ours is dropped.
    const bool linked = link(seed.c_str(), hive.c_str()) == 0;
    const int linkErrno = errno;
    RemoveHiveFiles(seed);
    if (!linked && linkErrno != EEXIST) {
        *error = "cannot put the seeded hive in place as " + hive.string() + ": " +
                 std::strerror(linkErrno);
        return false;
    }
    return true;
}

std::unique_ptr<Registry> OpenDeviceRegistry(const std::filesystem::path& root,
                                             std::string* error) {
    if (!PrepareDeviceRoot(root, error)) return nullptr;
    return SqliteRegistry::Open(root / kHiveName, error);
}

}  // namespace ktp
