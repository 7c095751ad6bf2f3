#pragma once
// The test record of one handheld: a file of JSON lines, one a finished test, only ever
// appended to. The test in progress waits beside it in a file of its own (the same name
// with ".open"), so that a run that dies during a test leaves a record of it for the next
// start to file as killed. Plain files and standard C++ only: the record is the same on
// the handheld.
#include <filesystem>
#include <string>
#include <string_view>

namespace ktp {

// <device root>/test-record.jsonl
std::filesystem::path TestRecordPath(const std::filesystem::path& deviceRoot);

class TestRecordFile {
  public:
    explicit TestRecordFile(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path openPath() const;

    // The commit part of a test that has begun; replaces any other open one.
    bool Open(const std::string& commitFields);
    // Appends the open test with this end part, and it is no longer open. False (and
    // nothing written) when no test is open.
    bool Close(const std::string& endFields);
    // A test that was never open (a refused commit): appended whole, the open one left be.
    bool AppendClosed(const std::string& commitFields, const std::string& endFields);
    // A test left open by an earlier run: appended with the end part given. False when
    // there was none (or it could not be filed: see error()).
    bool CloseLeftOpen(const std::string& endFields);

    // The last failure to read or write, for the program to report; empty when none.
    const std::string& error() const { return error_; }

  private:
    bool Append(const std::string& line);
    bool Fail(const std::string& what);

    std::filesystem::path path_;
    std::string open_;  // the commit part of the open test; empty when none
    std::string error_;
};

}  // namespace ktp
