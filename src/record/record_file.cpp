#include "record/record_file.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/json_object.h"
#include "record/record.h"
#include "record/schema.h"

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

// A line beside the record is either a whole test that ended (its end part holds "end")
// or the open test's commit part. A quote inside a JSON string is always escaped, so the
// key cannot be met anywhere else.
bool HasEnd(const std::string& line) {
    static const std::string key = JsonQuote(record_field::kEnd) + ": ";
    return line.find(key) != std::string::npos;
}

bool IsObject(const std::string& line) {
    return line.size() >= 2 && line.front() == '{' && line.back() == '}';
}

std::string Tests(size_t count) {
    return count == 1 ? "1 test" : std::to_string(count) + " tests";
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
    // Taken first: what follows may change errno.
    const int reason = errno;
    error_ = what + " " + path_.string();
    if (reason != 0) error_ += " (" + std::generic_category().message(reason) + ")";
    return false;
}

bool TestRecordFile::Open(const std::string& commitFields) {
    open_ = commitFields;
    FileWaiting();
    return KeepBeside();
}

bool TestRecordFile::Close(const std::string& endFields) {
    if (open_.empty()) return false;
    const std::string commitFields = std::move(open_);
    open_.clear();
    return Finish(JoinFields(commitFields, endFields));
}

bool TestRecordFile::AppendClosed(const std::string& commitFields, const std::string& endFields) {
    return Finish(JoinFields(commitFields, endFields));
}

bool TestRecordFile::Finish(const std::string& line) {
    if (line.empty()) {
        errno = 0;
        Fail("cannot file a test that is not a JSON object in");
    } else {
        unfiled_.push_back(line);
    }
    const bool filed = FileWaiting();
    KeepBeside();
    return filed && !line.empty();
}

bool TestRecordFile::CloseLeftOpen(const std::string& endFields) {
    std::ifstream file(openPath(), std::ios::binary);
    if (!file) return false;
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    file.close();
    beside_ = text;
    // Every line but what follows the last newline; a file without any is one cut short.
    bool dropped = text.empty();
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // One cut short (by a full disk, say) is dropped rather than filed as a test
        // nobody can read.
        const std::string whole =
            HasEnd(line) ? (IsObject(line) ? line : std::string()) : JoinFields(line, endFields);
        if (whole.empty()) {
            dropped = true;
        } else {
            unfiled_.push_back(whole);
        }
    }
    if (dropped) {
        errno = 0;
        Fail("dropped an unreadable test beside");
    }
    const bool any = !unfiled_.empty();
    const bool filed = FileWaiting();
    KeepBeside();
    return any && filed;
}

bool TestRecordFile::FileWaiting() {
    size_t filed = 0;
    while (filed < unfiled_.size() && Append(unfiled_[filed])) ++filed;
    unfiled_.erase(unfiled_.begin(), unfiled_.begin() + static_cast<std::ptrdiff_t>(filed));
    return unfiled_.empty();
}

std::string TestRecordFile::Beside() const {
    std::string text;
    for (const std::string& line : unfiled_) text += line + '\n';
    if (!open_.empty()) text += open_ + '\n';
    return text;
}

bool TestRecordFile::KeepBeside() {
    const std::string text = Beside();
    if (text == beside_.value_or("")) return true;
    std::error_code error;
    if (text.empty()) {
        std::filesystem::remove(openPath(), error);
        if (error) {
            errno = error.value();
            return Fail("cannot remove the test filed from beside");
        }
        beside_ = text;
        return true;
    }
    // Written aside and renamed over, so that a kill or a full disk mid-write never leaves
    // half of it, and what was beside before stays until the new text is whole.
    std::filesystem::path partial = openPath();
    partial += ".new";
    CreatePrivate(partial);
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.flush();
    if (!file) {
        Fail("cannot write the open test beside");
        file.close();
        std::filesystem::remove(partial, error);
        return false;
    }
    file.close();
    std::filesystem::rename(partial, openPath(), error);
    if (error) {
        errno = error.value();
        Fail("cannot write the open test beside");
        std::filesystem::remove(partial, error);
        return false;
    }
    beside_ = text;
    return true;
}

std::string TestRecordFile::UnfiledReport() const {
    if (filed()) return {};
    std::string text = Tests(unfiled_.size()) + " that ended could not be appended to the test " +
                       "record " + path_.string();
    if (beside_ == Beside()) {
        return text + "; kept in " + openPath().string() + ", to be filed at the next start";
    }
    return text + "; and could not be kept in " + openPath().string() + " either: lost";
}

bool TestRecordFile::Append(const std::string& line) {
    CreatePrivate(path_);
    std::error_code sizeError;
    const uintmax_t before = std::filesystem::file_size(path_, sizeError);
    std::ofstream file(path_, std::ios::binary | std::ios::app);
    // One write of the whole line: readers never see half of it.
    const std::string text = line + "\n";
    errno = 0;
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.flush();
    if (file) return true;
    Fail("cannot append to the test record");
    file.close();
    // Half a line would spoil the next one appended after it.
    std::error_code ignored;
    if (!sizeError) std::filesystem::resize_file(path_, before, ignored);
    return false;
}

}  // namespace ktp
