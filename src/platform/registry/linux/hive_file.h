#pragma once
// The hive file and the files SQLite keeps beside it (its write-ahead log "-wal", shared
// memory "-shm", rollback journal "-journal", and the registry's stamp "-checked"): opening
// a hive and checking it before use, and seeding a new one so that it appears under its
// name only when it is complete.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/registry/linux/hive_stamp.h"
#include "platform/registry/linux/hive_statements.h"

namespace ktp {

class HiveFile {
  public:
    // Opens the hive file, never through a symbolic link, and checks it: a damaged hive or
    // one with tables, views or triggers of its own is refused. A writable hive that is
    // missing or empty is laid out. On failure returns null and says why. The whole file is
    // checked only when it is not as the registry last left it (HiveStamp); otherwise its
    // layout version and schema are, at a cost that does not grow with the hive.
    static std::unique_ptr<HiveFile> Open(const std::filesystem::path& hiveFile, bool readOnly,
                                          std::string* error);
    // A hive held in memory only, made from a copy of a hive's bytes and checked in full.
    static std::unique_ptr<HiveFile> OpenImage(std::string_view image, std::string* error);
    // Closes the connection; the last one to close folds the write-ahead log into the file,
    // and files that were as stamped stay stamped.
    ~HiveFile();
    HiveFile(const HiveFile&) = delete;
    HiveFile& operator=(const HiveFile&) = delete;

    HiveStatements& statements() { return *statements_; }
    const std::filesystem::path& path() const { return path_; }
    bool readOnly() const { return readOnly_; }
    // The hive's bytes as they stand (a file hive's with its write-ahead log folded in).
    bool Image(std::string* bytes);

    // Whether the file holds no hive at all yet: empty, or a database without any schema
    // (an interrupted first use). False for a hive, and for a file that is not a database.
    static bool HoldsNoHive(const std::filesystem::path& hiveFile);
    // The longest absolute path a hive file may have: the storage takes paths of a bounded
    // length, and keeps a journal beside the hive under its name and a suffix.
    static size_t MaxPathLength();

  private:
    HiveFile(sqlite3* db, std::filesystem::path path, bool readOnly);
    bool CreateSchema(std::string* error);
    // The layout version is ours and the file holds exactly our schema; with `whole`, also
    // that every page of the file is sound (a cost that grows with the hive).
    bool CheckHive(bool whole, std::string* error);

    std::filesystem::path path_;
    bool readOnly_;
    std::unique_ptr<HiveStatements> statements_;
    // The stamp beside a file hive that this connection may write; none in memory or
    // read-only.
    std::unique_ptr<HiveStamp> stamp_;
};

// Removes the hive file and every file SQLite or the registry keeps beside it.
void RemoveHiveFiles(const std::filesystem::path& hiveFile);

// Makes the hive at hiveFile from a fresh file of its own beside it (fill writes it as a
// hive and closes it again), put in place only when it is complete. A hive that appeared at
// hiveFile meanwhile stays, and so is success. The caller holds a lock that every seeder of
// that directory holds.
bool SeedHive(
    const std::filesystem::path& hiveFile,
    const std::function<bool(const std::filesystem::path& seed, std::string* error)>& fill,
    std::string* error);
// Removes what seeds of hiveFile left that never finished (their seeder was killed). Only
// under the lock SeedHive's callers hold.
void RemoveUnfinishedSeeds(const std::filesystem::path& hiveFile);
// The longest directory that a hive named hiveName may lie in: its seed's name is the
// longest of its files.
size_t MaxHiveDirectoryLength(std::string_view hiveName);

}  // namespace ktp
