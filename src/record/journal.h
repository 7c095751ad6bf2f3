#pragma once
// The running test's journal: once a second while a test runs, one JSON line with what the
// generator offered and what reached the air, so that a lab can plot a test second by
// second. Appended to beside the test record; plain files and standard C++ only.
#include <filesystem>
#include <string>

namespace ktp {

// <device root>/test-journal.jsonl
std::filesystem::path TestJournalPath(const std::filesystem::path& deviceRoot);

class TestJournal {
  public:
    explicit TestJournal(std::filesystem::path path) : path_(std::move(path)) {}
    const std::filesystem::path& path() const { return path_; }
    // One line (without its newline); a new file is made readable by its owner only.
    bool Append(const std::string& line);

  private:
    std::filesystem::path path_;
};

}  // namespace ktp
