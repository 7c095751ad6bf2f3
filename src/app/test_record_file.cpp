#include "app/test_record_file.h"

#include <fstream>
#include <system_error>

#include "app/test_record.h"

namespace ktp {

namespace {

// Makes the file, empty and for the user alone, when it is not there yet: the record says
// what was tested on the handheld and when, and is the user's as the rest of the root is.
// (An empty file shows nothing in the moment before its mode is set.)
void CreatePrivate(const std::filesystem::path& file) {
    std::error_code ignored;
    if (std::filesystem::exists(file, ignored)) return;
    std::ofstream(file, std::ios::binary | std::ios::app).close();
    std::filesystem::permissions(
        file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
        std::filesystem::perm_options::replace, ignored);
}

}  // namespace

std::filesystem::path TestRecordPath(const std::filesystem::path& deviceRoot) {
    return deviceRoot / "test-record.jsonl";
}

TestRecordFile::TestRecordFile(std::filesystem::path path) : path_(std::move(path)) {}

std::filesystem::path TestRecordFile::openPath() const {
    std::filesystem::path open = path_;
    open += ".open";
    return open;
}

bool TestRecordFile::Fail(const std::string& what) {
    error_ = what + " " + path_.string();
    return false;
}

bool TestRecordFile::Open(const std::string& commitFields) {
    open_ = commitFields;
    // Written aside and renamed over, so that a kill mid-write never leaves half a record.
    std::filesystem::path partial = openPath();
    partial += ".new";
    CreatePrivate(partial);
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file << commitFields << '\n';
        file.flush();
        if (!file) return Fail("cannot write the open test beside");
    }
    std::error_code ignored;
    std::filesystem::rename(partial, openPath(), ignored);
    if (ignored) return Fail("cannot write the open test beside");
    return true;
}

bool TestRecordFile::Close(const std::string& endFields) {
    if (open_.empty()) return false;
    const bool appended = Append(JoinFields(open_, endFields));
    open_.clear();
    std::error_code ignored;
    std::filesystem::remove(openPath(), ignored);
    return appended;
}

bool TestRecordFile::AppendClosed(const std::string& commitFields, const std::string& endFields) {
    return Append(JoinFields(commitFields, endFields));
}

bool TestRecordFile::CloseLeftOpen(const std::string& endFields) {
    std::ifstream file(openPath(), std::ios::binary);
    if (!file) return false;
    std::string commitFields;
    std::getline(file, commitFields);
    file.close();
    // A record that cannot be read back (cut short by a full disk, say) is dropped
    // rather than filed as a test nobody can read.
    const std::string line = JoinFields(commitFields, endFields);
    const bool appended = !line.empty() && Append(line);
    if (line.empty()) Fail("dropped an unreadable open test beside");
    std::error_code ignored;
    std::filesystem::remove(openPath(), ignored);
    return appended;
}

bool TestRecordFile::Append(const std::string& line) {
    if (line.empty()) return false;
    CreatePrivate(path_);
    std::ofstream file(path_, std::ios::binary | std::ios::app);
    // One write of the whole line: readers never see half of it.
    const std::string text = line + "\n";
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.flush();
    if (!file) return Fail("cannot append to the test record");
    return true;
}

}  // namespace ktp
