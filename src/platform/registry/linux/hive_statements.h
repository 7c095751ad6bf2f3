#pragma once
// The SQLite plumbing under the registry: one connection to a hive, its prepared statements
// (each prepared once), waits on other processes' locks, write transactions with the stamp
// beside the hive kept up to date, and the Win32 result of a write that failed.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/win32.h"

namespace ktp {

class HiveStamp;

class HiveStatements {
  public:
    // Takes the open connection; hiveFile is where its files lie (for telling a full disk).
    HiveStatements(sqlite3* db, std::filesystem::path hiveFile);
    ~HiveStatements();  // finalizes the statements and closes the connection
    HiveStatements(const HiveStatements&) = delete;
    HiveStatements& operator=(const HiveStatements&) = delete;

    sqlite3* db() const { return db_; }

    // The statement for this SQL text, prepared on first use; keyed by the text's address,
    // which is always a literal's. Null when it cannot be prepared.
    sqlite3_stmt* Prepare(const char* sql);
    // Runs SQL without results, retrying the waits SQLite does not cover: SQLite's result.
    int Run(const char* sql);
    bool Exec(const char* sql) { return Run(sql) == SQLITE_OK; }
    // Runs a statement without results through the statement cache (no retries).
    bool Step(const char* sql);
    // The hive's data version as this connection sees it: it changes when another
    // connection commits. -1 when it cannot be read.
    int64_t DataVersion();

    // The Win32 result of a failed write, as the registry reports a full disk, read-only
    // media or a damaged hive; any other failure is ERROR_CANTWRITE.
    LONG WriteError(int rc) const;

    // Called once a wait on another process has lasted a while (set under the caller's lock).
    void SetBusyNotice(std::function<void()> notice) { busyNotice_ = std::move(notice); }

    // Keeps the stamp beside the hive as writes go: every write through this connection, in
    // a transaction or committed on its own, notes it under the write lock.
    void StampWrites(HiveStamp* stamp);

    // The caller's own transaction (BeginTransaction to CommitTransaction).
    bool InTransaction() const { return inTransaction_; }
    // BEGIN IMMEDIATE (a plain BEGIN on a read-only hive, which still gives the transaction
    // its one snapshot).
    LONG BeginTransaction(bool readOnly);
    LONG CommitTransaction();
    void RollbackTransaction();

    // Runs body, which returns a Win32 result, inside a write transaction: the caller's own
    // when one is open, else one that commits when body succeeds and is rolled back when
    // body or the commit fails.
    template <typename Body>
    LONG InWriteTransaction(Body body) {
        if (inTransaction_) return body();
        if (LONG rc = BeginOwnWrite(); rc != ERROR_SUCCESS) return rc;
        return EndOwnWrite(body());
    }

    // Marks a write call: when it ends, outside a transaction, the hive's files are stamped
    // again, or a stamp that no longer held is removed.
    struct WriteCall {
        HiveStatements& hive;
        ~WriteCall() { hive.WriteEnded(); }
    };

  private:
    // BEGIN IMMEDIATE, noting the hive's stamp under the write lock.
    int BeginWrite();
    LONG BeginOwnWrite();
    LONG EndOwnWrite(LONG rc);
    void WriteEnded();
    // Whether the hive's file system is full or its files have reached the size limit.
    bool OutOfSpace() const;
    static int OnCommit(void* self);
    // SQLite's busy handler: sleeps a little longer each time, up to the busy timeout.
    static int OnBusy(void* self, int count);

    sqlite3* db_;
    std::filesystem::path hiveFile_;
    std::unordered_map<const char*, sqlite3_stmt*> statements_;
    std::function<void()> busyNotice_;
    HiveStamp* stamp_ = nullptr;
    bool inTransaction_ = false;
};

// Resets a cached statement when it goes out of scope. Every use binds all its parameters,
// so the bindings need no clearing.
struct StatementUse {
    sqlite3_stmt* stmt;
    ~StatementUse() {
        if (stmt != nullptr) sqlite3_reset(stmt);
    }
};

// Not copied: the text must outlive the statement's use (declare it before the StatementUse).
inline void BindText(sqlite3_stmt* s, int index, std::string_view text) {
    sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

inline std::string_view ColumnText(sqlite3_stmt* s, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(s, column)));
}

}  // namespace ktp
