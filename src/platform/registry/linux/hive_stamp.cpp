#include "platform/registry/linux/hive_stamp.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace ktp {
namespace {

constexpr const char* kStampFormat = "ktp-hive-stamp 1";

// One file's identity, size and times; a missing or empty write-ahead log is "empty" whatever
// its identity, since every first open makes one anew. The log's change time is left out:
// SQLite, run as root, gives the log its owner again on every open (which moves it on), and
// the log's frames carry checksums of their own.
void AppendFileState(std::string* out, const std::string& file, bool isLog) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        *out += errno == ENOENT ? " empty" : " unknown";
        return;
    }
    if (isLog && info.st_size == 0) {
        *out += " empty";
        return;
    }
    char text[256];
    std::snprintf(text, sizeof text, " %llu:%llu %lld %lld.%09ld",
                  static_cast<unsigned long long>(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino),
                  static_cast<long long>(info.st_size), static_cast<long long>(info.st_mtim.tv_sec),
                  info.st_mtim.tv_nsec);
    *out += text;
    if (!isLog) {
        std::snprintf(text, sizeof text, " %lld.%09ld", static_cast<long long>(info.st_ctim.tv_sec),
                      info.st_ctim.tv_nsec);
        *out += text;
    }
}

bool ReadSmallFile(const std::filesystem::path& file, std::string* text) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    char buffer[512];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof buffer)) return false;
    text->assign(buffer, static_cast<size_t>(n));
    return true;
}

}  // namespace

HiveStamp::HiveStamp(std::filesystem::path hiveFile)
    : hiveFile_(std::move(hiveFile)), stampFile_(hiveFile_.string() + "-checked") {}

std::string HiveStamp::FilesState() const {
    std::string state = kStampFormat;
    AppendFileState(&state, hiveFile_.string(), false);
    AppendFileState(&state, hiveFile_.string() + "-wal", true);
    state += '\n';
    return state;
}

bool HiveStamp::Matches() const {
    std::string stamped;
    if (!ReadSmallFile(stampFile_, &stamped)) return false;
    const std::string now = FilesState();
    return stamped == now && now.find(" unknown") == std::string::npos;
}

void HiveStamp::Write() const {
    const std::string state = FilesState();
    if (state.find(" unknown") != std::string::npos) return Remove();
    // Written aside and renamed into place, so that a reader never sees half a stamp.
    std::string temporary = stampFile_.string() + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return Remove();
    const bool written =
        ::write(fd, state.data(), state.size()) == static_cast<ssize_t>(state.size());
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), stampFile_.c_str()) != 0) {
        ::unlink(temporary.c_str());
        Remove();
    }
}

void HiveStamp::Remove() const {
    ::unlink(stampFile_.c_str());
}

void HiveStamp::BeforeWrite() {
    if (writeNoted_) return;
    writeNoted_ = true;
    stampedBeforeWrite_ = Matches();
}

void HiveStamp::AfterWrite() {
    if (!writeNoted_) return;
    writeNoted_ = false;
    if (stampedBeforeWrite_) {
        if (!Matches()) Write();
    } else {
        Remove();
    }
}

}  // namespace ktp
