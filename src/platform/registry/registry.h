#pragma once
// HKEY_LOCAL_MACHINE of one device root, held in an SQLite hive (registry.db).
//
// The calls have the shapes and result codes of the Win32 registry calls the system was
// written against. Keys and value names compare case-insensitively and keep their case.
// Value data are raw bytes with their type, exactly as the handheld stores them (REG_SZ:
// UTF-16LE code units with their terminator). Every set is its own transaction, so
// several processes can share one hive and a killed writer never leaves a torn value.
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

#include "platform/win32.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ktp {

// An open key. A closed handle's number is not handed out again (until 2^31 opens later),
// so a handle closed twice is simply unknown.
using HKEY = uint32_t;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

class Registry {
  public:
    // Opens (creating if needed) the hive file. On failure returns null and says why.
    static std::unique_ptr<Registry> Open(const std::filesystem::path& hiveFile,
                                          std::string* error);
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // Opens an existing key below parent. ERROR_FILE_NOT_FOUND when any part is missing.
    LONG RegOpenKeyExW(HKEY parent, std::u16string_view subKey, HKEY* result);
    // Opens or creates the key and every missing key above it.
    LONG RegCreateKeyExW(HKEY parent, std::u16string_view subKey, HKEY* result,
                         DWORD* disposition = nullptr);
    // type, data and cbData may each be null. *cbData is the room in, the size out.
    // ERROR_MORE_DATA (with the needed size in *cbData) when the room is too small.
    LONG RegQueryValueExW(HKEY key, std::u16string_view valueName, DWORD* type, uint8_t* data,
                          DWORD* cbData);
    // Replaces or creates the value.
    LONG RegSetValueExW(HKEY key, std::u16string_view valueName, DWORD type, const uint8_t* data,
                        DWORD cbData);
    LONG RegDeleteValueW(HKEY key, std::u16string_view valueName);
    // Deletes the key with everything below it, as the handheld's RegDeleteKey does.
    // Handles still open on deleted keys answer ERROR_KEY_DELETED from then on.
    LONG RegDeleteKeyW(HKEY parent, std::u16string_view subKey);
    // Sub-keys in name order; ERROR_NO_MORE_ITEMS past the last.
    LONG RegEnumKeyExW(HKEY key, DWORD index, std::u16string* name);
    // Values in the order they were first set; ERROR_NO_MORE_ITEMS past the last.
    LONG RegEnumValueW(HKEY key, DWORD index, std::u16string* name, DWORD* type,
                       std::vector<uint8_t>* data);
    LONG RegCloseKey(HKEY key);

    // Groups many calls into one all-or-nothing transaction (used by .reg import).
    // Calls made meanwhile from this object join it. Nesting is refused.
    LONG BeginTransaction();
    LONG CommitTransaction();
    void RollbackTransaction();

    // One read snapshot of the hive for the calls made from this object while it lives, so
    // that a run of reads sees one state of the hive and pays for taking it once. Other
    // threads' calls on this object wait until it ends. A write inside it ends the snapshot
    // first and is committed at once, as ever; the reads after it take a fresh one. Inside
    // a transaction (BeginTransaction) it simply joins that. Scopes nest. Hold one only
    // around registry work, never across a wait on another thread that uses this object.
    // The keys and values a snapshot has read serve the next one too, for as long as no
    // other connection commits and this object writes nothing.
    class ReadScope {
      public:
        explicit ReadScope(Registry& registry);
        ~ReadScope();
        ReadScope(const ReadScope&) = delete;
        ReadScope& operator=(const ReadScope&) = delete;

      private:
        Registry& registry_;
        std::unique_lock<std::recursive_mutex> lock_;
    };

    const std::filesystem::path& HiveFile() const { return hiveFile_; }

    // Called on the waiting thread when a call has waited a while (a quarter second) for
    // another writer, so that a tool can say why it waits; once per wait.
    void SetBusyNotice(std::function<void()> notice);

  private:
    Registry(sqlite3* db, std::filesystem::path hiveFile);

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
    // The key at subKey below the key `parent`: ERROR_FILE_NOT_FOUND when it is missing,
    // ERROR_KEY_DELETED when `parent` is gone.
    LONG Find(int64_t parent, std::u16string_view subKey, int64_t* id);
    // The same, creating what is missing; the caller holds the write lock.
    LONG FindOrCreate(int64_t parent, std::u16string_view subKey, int64_t* id, bool* created);
    HKEY NewHandle(int64_t id);
    std::vector<std::pair<HKEY, int64_t>>::const_iterator FindHandle(HKEY key) const;
    bool Exec(const char* sql);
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
    std::string scratch_;  // key paths being looked up
    HKEY nextHandle_ = kFirstHandle;
    bool inTransaction_ = false;
    int readScopes_ = 0;         // ReadScopes alive on this object
    bool readSnapshot_ = false;  // their snapshot (a deferred transaction) is open
    // What read snapshots have read is kept from one to the next while the data version
    // stays this one (-1: nothing kept).
    int64_t keptVersion_ = -1;
    // What read snapshots have read, valid for the current one: keys looked up by path from
    // the root (folded path and key id, 0 for a path with no key), and all the values of
    // each key queried. A run of reads opens the same few keys again and again.
    std::vector<std::pair<std::string, int64_t>> snapshotKeys_;
    std::vector<SnapshotKey> snapshotValues_;
    std::function<void()> busyNotice_;

    static constexpr HKEY kFirstHandle = 0x1000;
};

// Splits "HKLM\A\B" or "HKEY_LOCAL_MACHINE\A\B" into its sub-key path "A\B".
// Returns false for any other root.
bool SplitLocalMachinePath(std::u16string_view fullPath, std::u16string* subKey);

}  // namespace ktp
