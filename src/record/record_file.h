#pragma once
// The test record of one handheld: a file of JSON lines, one a finished test, only ever
// appended to. The test in progress waits beside it in a file of its own (the same name
// with ".open"), so that a run that dies during a test leaves a record of it for the next
// start to file as killed. A finished test that cannot be appended (a full disk) stays
// beside too, whole, until an append succeeds: in this run or at the next start. Plain
// files and standard C++ only: the record is the same on the handheld.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ktp {

// <device root>/test-record.jsonl
std::filesystem::path TestRecordPath(const std::filesystem::path& deviceRoot);

class TestRecordFile {
  public:
    explicit TestRecordFile(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path openPath() const;

    // The commit part of a test that has begun; replaces any other open one. False when it
    // could not be written beside (see error()).
    bool Open(const std::string& commitFields);
    // Appends the open test with this end part, and it is no longer open. False when no
    // test is open (nothing written), or when the record could not take it: then it is
    // kept to be appended later (see filed()).
    bool Close(const std::string& endFields);
    // A test that was never open (a refused commit): appended whole, the open one left be;
    // kept for later as Close keeps one.
    bool AppendClosed(const std::string& commitFields, const std::string& endFields);
    // What an earlier run left beside: its open test appended with the end part given,
    // and the tests it could not append as they ended. False when there was none, or when
    // it could not all be appended (kept for later, as Close keeps a test).
    bool CloseLeftOpen(const std::string& endFields);

    // Every test that ended is in the record: none is waiting for an append.
    bool filed() const { return unfiled_.empty(); }
    // When not filed(): how many tests wait, and whether they wait beside the record (for
    // the next start) or only in this process. Empty when filed().
    std::string UnfiledReport() const;
    // The last failure to read or write, for the program to report; empty when none.
    const std::string& error() const { return error_; }

  private:
    bool Append(const std::string& line);
    // A test that ended: appended after those still waiting, or kept waiting itself.
    bool Finish(const std::string& line);
    // Appends the tests waiting, oldest first; false when any still waits.
    bool FileWaiting();
    // What belongs beside the record: the tests waiting, then the open one's commit part.
    std::string Beside() const;
    // Puts it there (removes the file when nothing belongs there); false when it could not.
    bool KeepBeside();
    // Sets error() to `what`, the record's path and errno's meaning; false.
    bool Fail(const std::string& what);

    std::filesystem::path path_;
    std::string open_;                   // the commit part of the open test; empty when none
    std::vector<std::string> unfiled_;   // ended tests the record could not take yet
    std::optional<std::string> beside_;  // what this process last left in openPath()
    std::string error_;
};

}  // namespace ktp
