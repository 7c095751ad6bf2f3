#pragma once
// The stamp beside a hive (registry.db-checked): the state of the hive's files (identity,
// size, modification and change times of the file; those of its write-ahead log) as the
// registry last left them, after it checked the whole file or wrote to it. An open that
// finds the files as stamped skips the full check, whose cost grows with the hive: nothing
// but the registry has touched them since. Anything else (a damaged page, a copy put in
// place, a write by another program, a writer killed between its commit and its stamp)
// changes a change time or size and brings the full check back. The stamp is a hint only:
// without it, or with one that cannot be read, the hive is checked in full.
#include <filesystem>
#include <string>

namespace ktp {

class HiveStamp {
  public:
    explicit HiveStamp(std::filesystem::path hiveFile);

    // Whether the hive's files are as the stamp says.
    bool Matches() const;
    // Stamps the files as they are now: the caller vouches for them.
    void Write() const;
    // No stamp: the next open checks the whole hive.
    void Remove() const;

    // A write by the registry: Before, under the write lock, notes whether the files were
    // as stamped; After, once committed, stamps them again if they were, else removes the
    // stamp (something else changed them, and the next open must check them in full).
    void BeforeWrite();
    void AfterWrite();

  private:
    std::string FilesState() const;

    std::filesystem::path hiveFile_;
    std::filesystem::path stampFile_;
    bool writeNoted_ = false;
    bool stampedBeforeWrite_ = false;
};

}  // namespace ktp
