#pragma once
// The Linux registry: HKEY_LOCAL_MACHINE of one device root held in an SQLite hive
// (registry.db). Every set is its own transaction, so several processes can share one hive
// and a killed writer never leaves a torn value. This class holds the registry calls; the
// hive's files are HiveFile's, the SQLite plumbing HiveStatements', and what reads keep for
// the next SnapshotCache's and EnumerationCache's.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/handle_table.h"
#include "platform/registry/linux/enumeration_cache.h"
#include "platform/registry/linux/hive_file.h"
#include "platform/registry/linux/hive_statements.h"
#include "platform/registry/linux/snapshot_cache.h"
#include "platform/registry/registry.h"

namespace ktp {

class SqliteRegistry final : public Registry {
  public:
    enum class Access {
        kReadWrite,  // creates and lays out the hive when it is missing
        kReadOnly,   // for reading tools on a root they cannot write (read-only media)
    };
    // Opens and checks the hive file (HiveFile::Open). On failure returns null and says why.
    static std::unique_ptr<SqliteRegistry> Open(const std::filesystem::path& hiveFile,
                                                std::string* error,
                                                Access access = Access::kReadWrite);
    // The longest absolute path a hive file may have (HiveFile::MaxPathLength).
    static size_t MaxPathLength() { return ktp::HiveFile::MaxPathLength(); }
    // A hive held in memory only, made from a copy of a hive's bytes (Image) and checked as
    // Open checks a file: a scratch registry that costs no file system work, for trying
    // imports on a copy.
    static std::unique_ptr<SqliteRegistry> OpenImage(std::string_view image, std::string* error);
    // The hive's bytes as they stand (a file hive's with its write-ahead log folded in).
    bool Image(std::string* bytes);
    ~SqliteRegistry() override = default;

    LONG RegOpenKeyExW(HKEY parent, std::u16string_view subKey, HKEY* result) override;
    LONG RegCreateKeyExW(HKEY parent, std::u16string_view subKey, HKEY* result,
                         DWORD* disposition = nullptr) override;
    LONG RegQueryValueExW(HKEY key, std::u16string_view valueName, DWORD* type, uint8_t* data,
                          DWORD* cbData) override;
    LONG RegSetValueExW(HKEY key, std::u16string_view valueName, DWORD type, const uint8_t* data,
                        DWORD cbData) override;
    LONG RegDeleteValueW(HKEY key, std::u16string_view valueName) override;
    LONG RegDeleteKeyW(HKEY parent, std::u16string_view subKey) override;
    LONG RegEnumKeyExW(HKEY key, DWORD index, std::u16string* name) override;
    LONG RegEnumValueW(HKEY key, DWORD index, std::u16string* name, DWORD* type,
                       std::vector<uint8_t>* data) override;
    LONG RegQueryInfoKeyW(HKEY key, DWORD* subKeys, DWORD* values) override;
    LONG RegCloseKey(HKEY key) override;
    // Sub-keys come from the index on their folded names in UTF-8: LessFolded's order but for
    // names beyond U+FFFF, which UTF-16 puts before U+E000 to U+FFFF.
    bool ListsSubKeysInFoldedOrder() const override { return true; }
    // Known from the enumeration window that listed it.
    LONG EnumSubKeyTellingEmpty(HKEY key, DWORD index, std::u16string* name,
                                bool* holdsNothing) override;

    // One SQLite transaction (BEGIN IMMEDIATE): other writers wait until it ends.
    LONG BeginTransaction() override;
    LONG CommitTransaction() override;
    void RollbackTransaction() override;

    const std::filesystem::path& HiveFile() const { return file_->path(); }
    // Keeps at most this much of the hive in SQLite's page cache (2 MB unless told): a
    // program that only reads walks the hive once, and a walk gains nothing from more.
    bool LimitPageCache(int kib);

    void SetBusyNotice(std::function<void()> notice) override;

    // Where handle numbers go on from: lets a test start them near their wrap.
    void ContinueHandlesAt(HKEY next);

  protected:
    // A read scope holds this object's mutex and one read snapshot (SnapshotCache).
    void BeginReadScope() override;
    void EndReadScope() override;

  private:
    explicit SqliteRegistry(std::unique_ptr<class HiveFile> file);

    // The key id behind a handle, or ERROR_INVALID_HANDLE.
    LONG Lookup(HKEY key, int64_t* id) const;
    // The key at subKey below the key `parent`: ERROR_FILE_NOT_FOUND when it is missing,
    // ERROR_KEY_DELETED when `parent` is gone.
    LONG Find(int64_t parent, std::u16string_view subKey, int64_t* id);
    // The same, creating what is missing; the caller holds the write lock.
    LONG FindOrCreate(int64_t parent, std::u16string_view subKey, int64_t* id, bool* created);
    // Ends the read snapshot and every enumeration run, before any write.
    void BeforeWrite();

    std::unique_ptr<class HiveFile> file_;
    HiveStatements& hive_;
    SnapshotCache snapshot_;
    EnumerationCache enumeration_;
    // Recursive so that a ReadScope can hold it for its whole life while the calls inside
    // take it again.
    std::recursive_mutex mutex_;
    // Open handles with their key ids; clear of 0 and of the predefined keys (0x80000000
    // and up).
    HandleTable<HKEY, int64_t> handles_{0x1000, 0x7FFFFFFF};
    std::string scratch_;  // key paths being looked up
};

}  // namespace ktp
