/*
 * Keeps a registry tree in an SQLite database file. Keys are rows of the keys table, linked to
 * their parent by id. Each key and value row stores its name as given and also in folded form, and
 * the UNIQUE and PRIMARY KEY constraints on the folded columns make lookups ignore case. Open sets
 * up the connection and schema. The Reg* methods then lock mutex_, and most of them turn a handle
 * into a key id through KeyOf before running cached prepared statements. Handles live only in this
 * process, in handles_, and HKEY_LOCAL_MACHINE stands for id 1 without one. BeginTransaction,
 * CommitTransaction and RollbackTransaction group several calls into one write.
 */
#include "platform/registry/registry.h"

#include <sqlite3.h>

#include <cstring>

#include "platform/text.h"

namespace ktp {

namespace {

// Must match the id of the row that the schema's INSERT OR IGNORE creates, since KeyOf maps
// HKEY_LOCAL_MACHINE to it without any lookup.
constexpr int64_t kRootKeyId = 1;  // HKEY_LOCAL_MACHINE itself
// How long SQLite waits on a database locked by another connection before it reports busy.
constexpr int kBusyTimeoutMs = 10000;

// Key ids are never reused (AUTOINCREMENT): a handle on a deleted key must never land on a
// key created later under the same name.
const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  folded TEXT NOT NULL,
  UNIQUE(parent, folded));
CREATE TABLE IF NOT EXISTS "values"(
  key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  folded TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY(key, folded));
INSERT OR IGNORE INTO keys(id, parent, name, folded) VALUES(1, NULL, 'HKEY_LOCAL_MACHINE', '');
)sql";

// Names that FoldCase maps to the same text bind to the same folded column value, so they find,
// replace or delete the same row.
std::string Folded(std::u16string_view name) {
    return ToUtf8(FoldCase(name));
}

// Resets and clears a cached statement when it goes out of scope.
struct StatementUse {
    sqlite3_stmt* stmt;
    ~StatementUse() {
        if (stmt != nullptr) {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        }
    }
};

// SQLITE_TRANSIENT makes SQLite copy the bytes, so callers may pass a temporary such as the result
// of ToUtf8.
void BindText(sqlite3_stmt* s, int index, const std::string& text) {
    sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

}  // namespace

// Returns null on failure and writes the reason to error when one is given. On success the
// Registry owns the connection.
std::unique_ptr<Registry> Registry::Open(const std::filesystem::path& hiveFile,
                                         std::string* error) {
    sqlite3* db = nullptr;
    // SQLite's own locking is off for this connection; the Reg* calls and transaction calls
    // serialize on mutex_ instead.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(hiveFile.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        if (error != nullptr) {
            *error = "cannot open registry hive " + hiveFile.string() + ": " +
                     (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
        }
        // sqlite3_open_v2 may hand back a connection even when it fails, and that connection must
        // still be closed.
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    std::unique_ptr<Registry> reg(new Registry(db, hiveFile));
    // WAL lets readers go on while another process writes; NORMAL sync is still crash-safe
    // in WAL mode (a power loss may drop the last commits, never tear one).
    if (!reg->Exec("PRAGMA journal_mode=WAL") || !reg->Exec("PRAGMA synchronous=NORMAL") ||
        !reg->Exec("PRAGMA foreign_keys=ON") || !reg->Exec(kSchema)) {
        if (error != nullptr) {
            *error =
                "cannot prepare registry hive " + hiveFile.string() + ": " + sqlite3_errmsg(db);
        }
        // Returning here destroys reg, whose destructor closes db. The message above is built
        // first, while db is still open.
        return nullptr;
    }
    return reg;
}

Registry::Registry(sqlite3* db, std::filesystem::path hiveFile)
    : db_(db), hiveFile_(std::move(hiveFile)) {}

Registry::~Registry() {
    // Every cached statement is finalized before the close, because SQLite will not release a
    // connection that still has unfinalized statements.
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
}

// Tries at most three times, and each try already waits up to the busy timeout. Any error other
// than busy or locked fails at once.
bool Registry::Exec(const char* sql) {
    // A schema or pragma statement may meet a writer in another process: retry while busy.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) return true;
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) return false;
    }
    return false;
}

// Each SQL text is prepared once and kept until the destructor runs. A failed prepare is not
// cached and returns null, which callers report as ERROR_BADDB.
sqlite3_stmt* Registry::Prepare(const char* sql) {
    auto it = statements_.find(sql);
    if (it != statements_.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        return nullptr;
    }
    statements_.emplace(sql, stmt);
    return stmt;
}

// Checks on every call that the key's row still exists. A handle whose key was deleted yields
// ERROR_KEY_DELETED. The root skips the check because RegDeleteKeyW refuses to delete it.
LONG Registry::KeyOf(HKEY key, int64_t* id) {
    if (key == HKEY_LOCAL_MACHINE) {
        *id = kRootKeyId;
        return ERROR_SUCCESS;
    }
    auto it = handles_.find(key);
    if (it == handles_.end()) return ERROR_INVALID_HANDLE;
    // The key may have been deleted since it was opened, by us or by another process.
    sqlite3_stmt* s = Prepare("SELECT 1 FROM keys WHERE id = ?1");
    if (s == nullptr) return ERROR_BADDB;
    StatementUse use{s};
    sqlite3_bind_int64(s, 1, it->second);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) return ERROR_KEY_DELETED;
    if (rc != SQLITE_ROW) return ERROR_BADDB;
    *id = it->second;
    return ERROR_SUCCESS;
}

// Returns the child's id, 0 when there is no such child, or -1 on a database error. AUTOINCREMENT
// ids start at 1, so 0 is never a real key.
int64_t Registry::FindChild(int64_t parent, const std::u16string& folded) {
    sqlite3_stmt* s = Prepare("SELECT id FROM keys WHERE parent = ?1 AND folded = ?2");
    if (s == nullptr) return -1;
    StatementUse use{s};
    sqlite3_bind_int64(s, 1, parent);
    BindText(s, 2, ToUtf8(folded));
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) return sqlite3_column_int64(s, 0);
    return rc == SQLITE_DONE ? 0 : -1;
}

// Takes the components between backslashes one at a time. For example, "A\\\\B\\" walks only A and
// then B. An empty subKey leaves id equal to start. created becomes true if any component had to
// be inserted.
LONG Registry::Walk(int64_t start, std::u16string_view subKey, bool create, int64_t* id,
                    bool* created) {
    int64_t current = start;
    if (created != nullptr) *created = false;
    size_t pos = 0;
    while (pos <= subKey.size()) {
        size_t end = subKey.find(u'\\', pos);
        if (end == std::u16string_view::npos) end = subKey.size();
        const std::u16string_view part = subKey.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty()) continue;  // tolerate doubled and trailing separators
        const std::u16string folded = FoldCase(part);
        int64_t child = FindChild(current, folded);
        if (child < 0) return ERROR_BADDB;
        if (child == 0) {
            if (!create) return ERROR_FILE_NOT_FOUND;
            // If another connection inserted the same key first, DO NOTHING avoids a constraint
            // error, and the FindChild that follows picks up that row.
            sqlite3_stmt* s = Prepare(
                "INSERT INTO keys(parent, name, folded) VALUES(?1, ?2, ?3) "
                "ON CONFLICT(parent, folded) DO NOTHING");
            if (s == nullptr) return ERROR_BADDB;
            StatementUse use{s};
            sqlite3_bind_int64(s, 1, current);
            BindText(s, 2, ToUtf8(part));
            BindText(s, 3, ToUtf8(folded));
            if (sqlite3_step(s) != SQLITE_DONE) return ERROR_CANTWRITE;
            // Another process may have created it first; either way it exists now.
            child = FindChild(current, folded);
            if (child <= 0) return ERROR_BADDB;
            if (created != nullptr) *created = true;
        }
        current = child;
    }
    *id = current;
    return ERROR_SUCCESS;
}

// Every open gives a new handle, even for a key that is already open. Handles come from a counter
// and are never reused by this object.
HKEY Registry::NewHandle(int64_t id) {
    const HKEY h = nextHandle_++;
    handles_.emplace(h, id);
    return h;
}

LONG Registry::RegOpenKeyExW(HKEY parent, std::u16string_view subKey, HKEY* result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(mutex_);
    int64_t start = 0;
    if (LONG rc = KeyOf(parent, &start); rc != ERROR_SUCCESS) return rc;
    int64_t id = 0;
    if (LONG rc = Walk(start, subKey, false, &id, nullptr); rc != ERROR_SUCCESS) return rc;
    *result = NewHandle(id);
    return ERROR_SUCCESS;
}

LONG Registry::RegCreateKeyExW(HKEY parent, std::u16string_view subKey, HKEY* result,
                               DWORD* disposition) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(mutex_);
    int64_t start = 0;
    if (LONG rc = KeyOf(parent, &start); rc != ERROR_SUCCESS) return rc;
    // All missing components appear together or not at all.
    const bool own = !inTransaction_;
    if (own && !Exec("BEGIN IMMEDIATE")) return ERROR_BUSY;
    int64_t id = 0;
    bool created = false;
    LONG rc = Walk(start, subKey, true, &id, &created);
    if (own) {
        if (rc == ERROR_SUCCESS && !Exec("COMMIT")) rc = ERROR_CANTWRITE;
        // Rolls back any components created before the failure, so none of the path is left
        // behind.
        if (rc != ERROR_SUCCESS) Exec("ROLLBACK");
    }
    if (rc != ERROR_SUCCESS) return rc;
    *result = NewHandle(id);
    if (disposition != nullptr) {
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    return ERROR_SUCCESS;
}

LONG Registry::RegQueryValueExW(HKEY key, std::u16string_view valueName, DWORD* type, uint8_t* data,
                                DWORD* cbData) {
    // When data is null, only the type and size are reported, which lets a caller find the size
    // first and then read into a buffer of that size.
    if (data != nullptr && cbData == nullptr) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(mutex_);
    int64_t id = 0;
    if (LONG rc = KeyOf(key, &id); rc != ERROR_SUCCESS) return rc;
    sqlite3_stmt* s = Prepare("SELECT type, data FROM \"values\" WHERE key = ?1 AND folded = ?2");
    if (s == nullptr) return ERROR_BADDB;
    StatementUse use{s};
    sqlite3_bind_int64(s, 1, id);
    BindText(s, 2, Folded(valueName));
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
    if (rc != SQLITE_ROW) return ERROR_CANTREAD;
    const auto storedType = static_cast<DWORD>(sqlite3_column_int64(s, 0));
    const void* blob = sqlite3_column_blob(s, 1);
    const auto size = static_cast<DWORD>(sqlite3_column_bytes(s, 1));
    if (type != nullptr) *type = storedType;
    if (data == nullptr) {
        if (cbData != nullptr) *cbData = size;
        return ERROR_SUCCESS;
    }
    // Example: with *cbData 4 and a 10-byte blob, *cbData becomes 10, the result is
    // ERROR_MORE_DATA and nothing is copied.
    if (*cbData < size) {
        *cbData = size;
        return ERROR_MORE_DATA;
    }
    if (size > 0) std::memcpy(data, blob, size);
    *cbData = size;
    return ERROR_SUCCESS;
}

LONG Registry::RegSetValueExW(HKEY key, std::u16string_view valueName, DWORD type,
                              const uint8_t* data, DWORD cbData) {
    if (data == nullptr && cbData != 0) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(mutex_);
    int64_t id = 0;
    if (LONG rc = KeyOf(key, &id); rc != ERROR_SUCCESS) return rc;
    // The upsert keeps an existing row, with its rowid and first name spelling, so overwriting a
    // value leaves its place in RegEnumValueW order unchanged.
    sqlite3_stmt* s = Prepare(
        "INSERT INTO \"values\"(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
    if (s == nullptr) return ERROR_BADDB;
    StatementUse use{s};
    sqlite3_bind_int64(s, 1, id);
    BindText(s, 2, ToUtf8(valueName));
    BindText(s, 3, Folded(valueName));
    sqlite3_bind_int64(s, 4, type);
    // An empty blob, not NULL: a zero-length value is still a value.
    sqlite3_bind_blob(s, 5, cbData > 0 ? static_cast<const void*>(data) : "",
                      static_cast<int>(cbData), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) return ERROR_BUSY;
    return rc == SQLITE_DONE ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

LONG Registry::RegDeleteValueW(HKEY key, std::u16string_view valueName) {
    std::lock_guard lock(mutex_);
    int64_t id = 0;
    if (LONG rc = KeyOf(key, &id); rc != ERROR_SUCCESS) return rc;
    sqlite3_stmt* s = Prepare("DELETE FROM \"values\" WHERE key = ?1 AND folded = ?2");
    if (s == nullptr) return ERROR_BADDB;
    StatementUse use{s};
    sqlite3_bind_int64(s, 1, id);
    BindText(s, 2, Folded(valueName));
    if (sqlite3_step(s) != SQLITE_DONE) return ERROR_CANTWRITE;
    // The DELETE succeeds even when no row matched, so the change count is what tells a missing
    // value apart.
    return sqlite3_changes(db_) > 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LONG Registry::RegDeleteKeyW(HKEY parent, std::u16string_view subKey) {
    std::lock_guard lock(mutex_);
    int64_t start = 0;
    if (LONG rc = KeyOf(parent, &start); rc != ERROR_SUCCESS) return rc;
    int64_t id = 0;
    if (LONG rc = Walk(start, subKey, false, &id, nullptr); rc != ERROR_SUCCESS) return rc;
    // id == start happens when subKey is empty or only separators, which would make this call
    // delete the key that the handle itself names.
    if (id == kRootKeyId || id == start) return ERROR_ACCESS_DENIED;  // never the root itself
    sqlite3_stmt* s = Prepare("DELETE FROM keys WHERE id = ?1");      // cascades to the subtree
    if (s == nullptr) return ERROR_BADDB;
    StatementUse use{s};
    sqlite3_bind_int64(s, 1, id);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) return ERROR_BUSY;
    return rc == SQLITE_DONE ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

// Each index runs a new query that skips index rows in folded order. Keys added or deleted between
// calls shift the later indexes.
LONG Registry::RegEnumKeyExW(HKEY key, DWORD index, std::u16string* name) {
    if (name == nullptr) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(mutex_);
    int64_t id = 0;
    if (LONG rc = KeyOf(key, &id); rc != ERROR_SUCCESS) return rc;
    sqlite3_stmt* s =
        Prepare("SELECT name FROM keys WHERE parent = ?1 ORDER BY folded LIMIT 1 OFFSET ?2");
    if (s == nullptr) return ERROR_BADDB;
    StatementUse use{s};
    sqlite3_bind_int64(s, 1, id);
    sqlite3_bind_int64(s, 2, index);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW) return ERROR_CANTREAD;
    *name = FromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    return ERROR_SUCCESS;
}

LONG Registry::RegEnumValueW(HKEY key, DWORD index, std::u16string* name, DWORD* type,
                             std::vector<uint8_t>* data) {
    std::lock_guard lock(mutex_);
    int64_t id = 0;
    if (LONG rc = KeyOf(key, &id); rc != ERROR_SUCCESS) return rc;
    // Ordering by rowid gives insertion order, and the upsert in RegSetValueExW keeps each value's
    // rowid when it is overwritten.
    sqlite3_stmt* s = Prepare(
        "SELECT name, type, data FROM \"values\" WHERE key = ?1 ORDER BY rowid LIMIT 1 OFFSET ?2");
    if (s == nullptr) return ERROR_BADDB;
    StatementUse use{s};
    sqlite3_bind_int64(s, 1, id);
    sqlite3_bind_int64(s, 2, index);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW) return ERROR_CANTREAD;
    if (name != nullptr) {
        *name = FromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    }
    if (type != nullptr) *type = static_cast<DWORD>(sqlite3_column_int64(s, 1));
    if (data != nullptr) {
        const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(s, 2));
        const auto size = static_cast<size_t>(sqlite3_column_bytes(s, 2));
        data->assign(blob, blob + size);
    }
    return ERROR_SUCCESS;
}

// Closing HKEY_LOCAL_MACHINE does nothing. A handle that is unknown or already closed gives
// ERROR_INVALID_HANDLE.
LONG Registry::RegCloseKey(HKEY key) {
    std::lock_guard lock(mutex_);
    if (key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
    return handles_.erase(key) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// Only one transaction may be open at a time. BEGIN IMMEDIATE takes the write lock at once, so
// writes inside the transaction do not meet a busy database partway through.
LONG Registry::BeginTransaction() {
    std::lock_guard lock(mutex_);
    if (inTransaction_) return ERROR_BUSY;
    if (!Exec("BEGIN IMMEDIATE")) return ERROR_BUSY;
    inTransaction_ = true;
    return ERROR_SUCCESS;
}

LONG Registry::CommitTransaction() {
    std::lock_guard lock(mutex_);
    if (!inTransaction_) return ERROR_INVALID_PARAMETER;
    // After a failed COMMIT the transaction may still be open, and the ROLLBACK ends it before the
    // flag is cleared.
    if (!Exec("COMMIT")) {
        Exec("ROLLBACK");
        inTransaction_ = false;
        return ERROR_CANTWRITE;
    }
    inTransaction_ = false;
    return ERROR_SUCCESS;
}

void Registry::RollbackTransaction() {
    std::lock_guard lock(mutex_);
    if (!inTransaction_) return;
    Exec("ROLLBACK");
    inTransaction_ = false;
}

// Example: "HKLM\\Software\\X" gives "Software\\X", while "HKEY_LOCAL_MACHINE" alone gives an
// empty subKey. The root is compared after FoldCase, and any other root returns false.
bool SplitLocalMachinePath(std::u16string_view fullPath, std::u16string* subKey) {
    const size_t sep = fullPath.find(u'\\');
    const std::u16string root = FoldCase(fullPath.substr(0, sep));
    if (root != u"HKLM" && root != u"HKEY_LOCAL_MACHINE") return false;
    *subKey = sep == std::u16string_view::npos ? std::u16string()
                                               : std::u16string(fullPath.substr(sep + 1));
    return true;
}

}  // namespace ktp
