#pragma once
// The Linux registry: HKEY_LOCAL_MACHINE of one device root held in an SQLite hive
// (registry.db). Every set is its own transaction, so several processes can share one hive
// and a killed writer never leaves a torn value.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/registry/linux/hive_stamp.h"
#include "platform/registry/registry.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ktp {

class SqliteRegistry final : public Registry {
  public:
    enum class Access {
        kReadWrite,  // creates and lays out the hive when it is missing
        kReadOnly,   // for reading tools on a root they cannot write (read-only media)
    };
    // Opens the hive file, never through a symbolic link, and checks it: a damaged hive or
    // one with tables, views or triggers of its own is refused. On failure returns null and
    // says why. The whole file is checked only when it is not as the registry last left it
    // (HiveStamp); otherwise its layout version and schema are, at a cost that does not grow
    // with the hive.
    static std::unique_ptr<SqliteRegistry> Open(const std::filesystem::path& hiveFile,
                                                std::string* error,
                                                Access access = Access::kReadWrite);
    // Whether the file holds no hive at all yet: empty, or a database without any schema
    // (an interrupted first use). False for a hive, and for a file that is not a database.
    static bool HoldsNoHive(const std::filesystem::path& hiveFile);
    // The longest absolute path a hive file may have: the storage takes paths of a bounded
    // length, and keeps a journal beside the hive under its name and a suffix.
    static size_t MaxPathLength();
    // A hive held in memory only, made from a copy of a hive's bytes (Image) and checked as
    // Open checks a file: a scratch registry that costs no file system work, for trying
    // imports on a copy.
    static std::unique_ptr<SqliteRegistry> OpenImage(std::string_view image, std::string* error);
    // The hive's bytes as they stand (a file hive's with its write-ahead log folded in).
    bool Image(std::string* bytes);
    ~SqliteRegistry() override;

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

    // One SQLite transaction (BEGIN IMMEDIATE): other writers wait until it ends.
    LONG BeginTransaction() override;
    LONG CommitTransaction() override;
    void RollbackTransaction() override;

    const std::filesystem::path& HiveFile() const { return hiveFile_; }
    // Keeps at most this much of the hive in SQLite's page cache (2 MB unless told): a
    // program that only reads walks the hive once, and a walk gains nothing from more.
    bool LimitPageCache(int kib);

    void SetBusyNotice(std::function<void()> notice) override;

  protected:
    // A read scope holds this object's mutex and one deferred transaction. The keys and
    // values a snapshot has read serve the next one too, for as long as no other connection
    // commits and this object writes nothing.
    void BeginReadScope() override;
    void EndReadScope() override;

  private:
    SqliteRegistry(sqlite3* db, std::filesystem::path hiveFile, bool readOnly);

    // BEGIN IMMEDIATE, noting the hive's stamp under the write lock.
    int BeginWrite();
    // After a write that this object began (or SQLite committed on its own) ends, outside a
    // transaction: stamps the hive's files again, or removes a stamp that no longer held.
    void WriteEnded();
    static int OnCommit(void* self);
    // Ends a write call: WriteEnded on every way out.
    struct WriteCall {
        SqliteRegistry* reg;
        ~WriteCall() { reg->WriteEnded(); }
    };

    sqlite3_stmt* Prepare(const char* sql);
    // The key id behind a handle, or ERROR_INVALID_HANDLE.
    LONG Lookup(HKEY key, int64_t* id) const;
    // Whether the key still exists (another call or process may have deleted it):
    // ERROR_SUCCESS, ERROR_KEY_DELETED, or a database error.
    LONG CheckExists(int64_t id);
    // What a read snapshot has read of one key: all its values, by folded name.
    struct SnapshotValue {
        std::string folded;
        DWORD type;
        std::vector<uint8_t> data;
    };
    struct SnapshotKey {
        int64_t id;
        std::vector<SnapshotValue> values;
    };
    // The values of the key `id` as the current snapshot holds them, read on first use.
    // ERROR_KEY_DELETED when the key is gone. The caller holds mutex_ in a snapshot.
    LONG SnapshotValues(int64_t id, const SnapshotKey** values);
    // One enumeration run over a key: its sub-keys or its values, in index order, a window
    // of them at a time (read by one statement, served by index from then on), so that a
    // walk costs one statement per window, not one per item, and holds no more than a window
    // of a key of any size. A run holds for as long as the hive is as it was read: any write
    // through this object ends every run, and so does a commit by another connection (the
    // data version moves on); the next call then reads the key as it stands, as the
    // handheld answers every call from the live key.
    // A listed sub-key. Names are kept in the run's text, end to end, so that a window is a
    // few blocks of memory, not one per sub-key.
    struct SubKeyItem {
        uint32_t nameAt, nameSize;  // in the run's names
        int64_t id;
        bool hasValues, hasSubKeys;  // what enumerating the sub-key would find
    };
    struct ValueItem {
        std::u16string name;
        DWORD type;
        std::vector<uint8_t> data;
    };
    enum class EnumKind { kSubKeys, kValues };
    struct EnumRun {
        int64_t id = 0;
        EnumKind kind = EnumKind::kSubKeys;
        int64_t view = -1;   // the view it was read in (ViewToken)
        size_t first = 0;    // the index of the window's first item
        bool read = false;   // a window has been read
        bool atEnd = false;  // the window ends with the key's last item
        // Where the next window starts: after this folded name, or this row of values up to
        // the key's last row (0 until known).
        std::string afterFolded;
        int64_t afterRow = 0, lastRow = 0;
        std::vector<SubKeyItem> subKeys;
        std::u16string names;
        std::vector<ValueItem> values;
        size_t nextOpen = 0;  // where the next open of a listed sub-key is looked for first
        size_t size() const { return kind == EnumKind::kSubKeys ? subKeys.size() : values.size(); }
        bool Holds(size_t index) const { return index >= first && index - first < size(); }
        std::u16string_view Name(const SubKeyItem& item) const {
            return std::u16string_view(names).substr(item.nameAt, item.nameSize);
        }
        // Holds nothing from now on; the lists keep their storage for the next read.
        void End() {
            subKeys.clear();
            names.clear();
            values.clear();
            nextOpen = 0;
            view = -1;
            first = 0;
            read = atEnd = false;
            afterFolded.clear();
            afterRow = lastRow = 0;
        }
    };
    // The key's run of that kind, holding the item at index if there is one (reading the
    // window that holds it when no run holds it yet). ERROR_NO_MORE_ITEMS for a key just
    // opened from its parent's run that has nothing of that kind, ERROR_KEY_DELETED when the
    // key is gone. The caller holds mutex_.
    LONG Enumerate(int64_t id, EnumKind kind, size_t index, EnumRun** run);
    // Reads windows of the run until one holds index or the key ends.
    LONG ReadEnumRunTo(EnumRun* run, size_t index);
    LONG ReadEnumWindow(EnumRun* run);
    // Sets each sub-key's hasValues and hasSubKeys.
    LONG ReadWhatSubKeysHold(std::vector<SubKeyItem>* subKeys);
    // The least key id at or after `from` that the statement `nextHolder` finds holding
    // something, or 0 when there is none.
    LONG NextHolder(const char* nextHolder, int64_t from, int64_t* holder);
    // Which of the keys `ids` (ascending) hold something, starting from the first holder.
    LONG FindHolders(const char* nextHolder, const std::vector<int64_t>& ids, int64_t holder,
                     std::vector<bool>* holds);
    // The key's run of that kind if it holds in the view.
    EnumRun* HeldRun(int64_t id, EnumKind kind, int64_t view);
    // The state of the hive this call sees: the data version, or the open transaction or
    // read snapshot (negative). Runs read in one view serve calls in the same view only.
    int64_t ViewToken();
    // The sub-key named subKey (one component) of parent as a held run of parent's
    // sub-keys knows it: *rc is ERROR_SUCCESS (with *id) or ERROR_FILE_NOT_FOUND. False
    // when no run holds; then the hive must be asked.
    bool FindInEnumRun(int64_t parent, std::u16string_view subKey, int64_t* id, LONG* rc);
    // The key at subKey below the key `parent`: ERROR_FILE_NOT_FOUND when it is missing,
    // ERROR_KEY_DELETED when `parent` is gone.
    LONG Find(int64_t parent, std::u16string_view subKey, int64_t* id);
    // The same, creating what is missing; the caller holds the write lock.
    LONG FindOrCreate(int64_t parent, std::u16string_view subKey, int64_t* id, bool* created);
    HKEY NewHandle(int64_t id);
    std::vector<std::pair<HKEY, int64_t>>::const_iterator FindHandle(HKEY key) const;
    bool Exec(const char* sql);
    // The same with SQLite's result.
    int Run(const char* sql);
    // The Win32 result of a failed write, as the registry reports a full disk, read-only
    // media or a damaged hive; any other failure is ERROR_CANTWRITE.
    LONG WriteError(int rc) const;
    // Whether the hive's file system is full or its files have reached the size limit.
    bool OutOfSpace() const;
    // Runs a statement without results through the statement cache (no retries).
    bool Step(const char* sql);
    // Inside a ReadScope, starts its snapshot before the first read. The caller holds
    // mutex_.
    void JoinReadSnapshot();
    // The hive's data version as this connection sees it: it changes when another
    // connection commits. -1 when it cannot be read.
    int64_t DataVersion();
    // Ends a ReadScope's snapshot, at the scope's end. The caller holds mutex_.
    void EndReadSnapshot();
    // Ends the snapshot and forgets what it read, before any write. The caller holds mutex_.
    void BeforeWrite();
    bool CreateSchema(std::string* error);
    // The layout version is ours and the file holds exactly our schema; with `whole`, also
    // that every page of the file is sound (a cost that grows with the hive).
    bool CheckHive(bool whole, std::string* error);
    // SQLite's busy handler: sleeps a little longer each time, up to the busy timeout.
    static int OnBusy(void* self, int count);

    sqlite3* db_;
    std::filesystem::path hiveFile_;
    // Recursive so that a ReadScope can hold it for its whole life while the calls inside
    // take it again.
    std::recursive_mutex mutex_;
    // Open handles with their key ids, in handle order: handles are few and mostly handed
    // out in rising order, so a sorted vector beats a hash map here.
    std::vector<std::pair<HKEY, int64_t>> handles_;
    // Prepared once; keyed by the address of the SQL text, which is always a literal.
    std::unordered_map<const char*, sqlite3_stmt*> statements_;
    std::string scratch_;        // key paths being looked up
    std::string scratchListed_;  // a listed sub-key's name, folded
    HKEY nextHandle_ = kFirstHandle;
    bool readOnly_;
    bool inTransaction_ = false;
    int readScopes_ = 0;         // ReadScopes alive on this object
    bool readSnapshot_ = false;  // their snapshot (a deferred transaction) is open
    // Snapshots opened so far: what a run read in one is good for in that one only.
    int64_t snapshotSerial_ = 0;
    // What read snapshots have read is kept from one to the next while the data version
    // stays this one (-1: nothing kept).
    int64_t keptVersion_ = -1;
    // What read snapshots have read, valid for the current one: keys looked up by path from
    // the root (folded path and key id, 0 for a path with no key), and all the values of
    // each key queried. A run of reads opens the same few keys again and again.
    std::vector<std::pair<std::string, int64_t>> snapshotKeys_;
    std::vector<SnapshotKey> snapshotValues_;
    // Runs of enumerations, the most recently used last; a few at most (a walk of a tree
    // enumerates one key at a time on each level), the oldest going first.
    std::vector<EnumRun> enumRuns_;
    // The sub-key opened last from a run of its parent, in that run's view: a walk of a tree
    // opens each sub-key and enumerates it at once, and most keys have nothing to list.
    struct OpenedFromRun {
        int64_t id = 0;
        int64_t view = -1;
        bool hasValues = true, hasSubKeys = true;
    } lastOpened_;
    std::function<void()> busyNotice_;
    // The stamp beside a file hive that this object may write; none in memory or read-only.
    std::unique_ptr<HiveStamp> stamp_;

    static constexpr HKEY kFirstHandle = 0x1000;
};

}  // namespace ktp
