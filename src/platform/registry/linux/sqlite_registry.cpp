#include "platform/registry/linux/sqlite_registry.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>

#include "platform/text.h"

namespace ktp {

namespace {

constexpr int64_t kRootKeyId = 1;  // HKEY_LOCAL_MACHINE itself
constexpr int kBusyTimeoutMs = 10000;
constexpr int kLayoutVersion = 2;

// Every key carries its folded path from the root ("COMM\NRXQB7TX1\PARMS"), so opening a key
// is one indexed lookup however deep it lies. Key ids are never reused (AUTOINCREMENT): a
// handle on a deleted key must never land on a key created later under the same name. A key
// takes its sub-keys and values with it when it goes (ON DELETE CASCADE).
const char* const kSchema = R"sql(
CREATE TABLE keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  folded TEXT NOT NULL,
  path TEXT NOT NULL UNIQUE,
  UNIQUE(parent, folded));
CREATE TABLE "values"(
  key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  folded TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY(key, folded));
INSERT INTO keys(id, parent, name, folded, path) VALUES(1, NULL, 'HKEY_LOCAL_MACHINE', '', '');
PRAGMA user_version = 2;  -- kLayoutVersion
)sql";

// Appends the name folded and in UTF-8, as the hive stores it for comparing: the same as
// ToUtf8(FoldCase(name)), in one pass for the usual ASCII names, since every open and query
// needs it.
void AppendFolded(std::string* out, std::u16string_view name) {
    const size_t start = out->size();
    out->resize(start + name.size());
    char* p = out->data() + start;
    for (char16_t c : name) {
        if (c >= 0x80) {
            out->resize(start);
            *out += ToUtf8(FoldCase(name));
            return;
        }
        *p++ = static_cast<char>(c >= u'a' && c <= u'z' ? c - 0x20 : c);
    }
}

std::string Folded(std::u16string_view name) {
    std::string out;
    out.reserve(name.size());
    AppendFolded(&out, name);
    return out;
}

// Calls visit with each non-empty component of a sub-key path: doubled and trailing
// separators are tolerated. Stops early, with visit's result, when that is not success.
template <typename Visit>
LONG ForEachComponent(std::u16string_view subKey, Visit visit) {
    size_t pos = 0;
    while (pos <= subKey.size()) {
        size_t end = subKey.find(u'\\', pos);
        if (end == std::u16string_view::npos) end = subKey.size();
        if (end > pos) {
            if (LONG rc = visit(subKey.substr(pos, end - pos)); rc != ERROR_SUCCESS) return rc;
        }
        pos = end + 1;
    }
    return ERROR_SUCCESS;
}

// A doubled, leading or trailing separator, or nothing at all.
bool HasEmptyComponent(std::u16string_view subKey) {
    return subKey.empty() || subKey.front() == u'\\' || subKey.back() == u'\\' ||
           subKey.find(u"\\\\") != std::u16string_view::npos;
}

void AppendChild(std::string* path, std::u16string_view name) {
    if (!path->empty()) path->push_back('\\');
    AppendFolded(path, name);
}

// Resets a cached statement when it goes out of scope. Every use binds all its parameters,
// so the bindings need no clearing.
struct StatementUse {
    sqlite3_stmt* stmt;
    ~StatementUse() {
        if (stmt != nullptr) sqlite3_reset(stmt);
    }
};

// Not copied: the text must outlive the statement's use (declare it before the StatementUse).
void BindText(sqlite3_stmt* s, int index, const std::string& text) {
    sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

std::string_view ColumnText(sqlite3_stmt* s, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(s, column)));
}

std::u16string ColumnName(sqlite3_stmt* s, int column) {
    return FromUtf8(ColumnText(s, column));
}

// The tail of a query: the stored value into the caller's type, buffer and count.
// Value names are at most this long, in code units.
constexpr size_t kMaxValueName = 16383;

bool IsText(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// A path that starts with a separator names an object path, not a sub-key.
bool IsBadSubKeyPath(std::u16string_view subKey) {
    return !subKey.empty() && subKey[0] == u'\\';
}

LONG CopyValue(DWORD storedType, const void* blob, DWORD size, DWORD* type, uint8_t* data,
               DWORD* cbData) {
    if (type != nullptr) *type = storedType;
    if (data == nullptr) {
        if (cbData != nullptr) *cbData = size;
        return ERROR_SUCCESS;
    }
    if (*cbData < size) {
        *cbData = size;
        return ERROR_MORE_DATA;
    }
    if (size > 0) std::memcpy(data, blob, size);
    // Text stored without its terminator gets one in the reader's buffer when there is room
    // for it, outside the byte count, as the real call does.
    if (IsText(storedType) && size >= 2 && size + 2 <= *cbData &&
        (data[size - 2] != 0 || data[size - 1] != 0)) {
        data[size] = 0;
        data[size + 1] = 0;
    }
    *cbData = size;
    return ERROR_SUCCESS;
}

}  // namespace

namespace {

// An SQLite URI for a file: only '%', '?' and '#' need escaping in a path.
std::string FileUri(const std::filesystem::path& file, const char* query) {
    std::string uri = "file:";
    for (const char c : file.string()) {
        if (c == '%' || c == '?' || c == '#') {
            static const char* digits = "0123456789ABCDEF";
            uri += '%';
            uri += digits[static_cast<unsigned char>(c) >> 4];
            uri += digits[c & 0xF];
        } else {
            uri += c;
        }
    }
    return uri + "?" + query;
}

// What to do about a hive that cannot be used as it is.
constexpr char kDamageRemedy[] =
    "; restore it from a copy, or remove it to have the device root seeded anew";

// Why the first statements on a new connection failed. A file that is not a database at all
// (a damaged header) is damage like any other, and gets the same advice.
std::string PrepareError(sqlite3* db, const std::filesystem::path& hiveFile) {
    const int code = sqlite3_errcode(db) & 0xFF;
    if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) {
        return "registry hive " + hiveFile.string() + " is damaged (" + sqlite3_errmsg(db) + ")" +
               kDamageRemedy;
    }
    return "cannot prepare registry hive " + hiveFile.string() + ": " + sqlite3_errmsg(db);
}

// A read-only connection reads the hive's schema; a hive in write-ahead mode on media that
// cannot hold its shared-memory file fails that with SQLITE_CANTOPEN.
bool Readable(sqlite3* db) {
    return sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) ==
           SQLITE_OK;
}

sqlite3* OpenConnection(const std::filesystem::path& hiveFile, SqliteRegistry::Access access,
                        std::string* error) {
    const bool readOnly = access == SqliteRegistry::Access::kReadOnly;
    // Never through a symbolic link: one planted in a shared directory would have us write
    // wherever it points.
    const int flags =
        (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
        SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(hiveFile.c_str(), &db, flags, nullptr);
    if (rc == SQLITE_OK && readOnly && !Readable(db)) {
        // Read-only media with no write-ahead log left: nobody can be changing the hive, so
        // it is read as it lies.
        std::error_code ec;
        if (std::filesystem::file_size(hiveFile.string() + "-wal", ec) > 0 && !ec) {
            *error = "cannot read registry hive " + hiveFile.string() +
                     ": it is read-only and its write-ahead log was never folded in";
            sqlite3_close(db);
            return nullptr;
        }
        sqlite3_close(db);
        db = nullptr;
        rc = sqlite3_open_v2(FileUri(hiveFile, "immutable=1").c_str(), &db, flags | SQLITE_OPEN_URI,
                             nullptr);
    }
    if (rc != SQLITE_OK) {
        *error = "cannot open registry hive " + hiveFile.string() + ": " +
                 (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    // The hive is data from the device root, not code: no schema-defined functions with side
    // effects, and no writes that could damage the file's structure.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    return db;
}

// The schema a hive of ours holds: the name, type and table of every entry, in one text.
bool SchemaOf(sqlite3* db, std::string* schema) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT type, name, tbl_name FROM sqlite_master "
                           "ORDER BY type, name",
                           -1, &s, nullptr) != SQLITE_OK) {
        return false;
    }
    schema->clear();
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        for (int column = 0; column < 3; ++column) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
            *schema += text != nullptr ? text : "";
            *schema += column < 2 ? ' ' : '\n';
        }
    }
    sqlite3_finalize(s);
    return rc == SQLITE_DONE;
}

// The schema of a hive laid out by kSchema, as SchemaOf gives it: made once, in memory.
// Empty when it cannot be made.
const std::string& ExpectedSchema() {
    static const std::string schema = [] {
        sqlite3* reference = nullptr;
        std::string text;
        const bool made =
            sqlite3_open_v2(":memory:", &reference, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY,
                            nullptr) == SQLITE_OK &&
            sqlite3_exec(reference, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK &&
            SchemaOf(reference, &text);
        sqlite3_close(reference);
        return made ? text : std::string();
    }();
    return schema;
}

}  // namespace

std::unique_ptr<SqliteRegistry> SqliteRegistry::Open(const std::filesystem::path& hiveFile,
                                                     std::string* error, Access access) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    sqlite3* db = OpenConnection(hiveFile, access, error);
    if (db == nullptr) return nullptr;
    std::unique_ptr<SqliteRegistry> reg(
        new SqliteRegistry(db, hiveFile, access == Access::kReadOnly));
    sqlite3_busy_handler(db, &SqliteRegistry::OnBusy, reg.get());
    // Taken before this connection makes its write-ahead log and shared memory.
    auto stamp = std::make_unique<HiveStamp>(hiveFile);
    const bool asStamped = stamp->Matches();
    if (access == Access::kReadWrite) {
        // WAL lets readers go on while another process writes; NORMAL sync is still safe
        // against a killed process (a power loss may drop the last commits, never tear one).
        if (!reg->Exec("PRAGMA journal_mode=WAL") || !reg->Exec("PRAGMA synchronous=NORMAL")) {
            *error = PrepareError(db, hiveFile);
            return nullptr;
        }
        if (!reg->CreateSchema(error)) return nullptr;
    }
    if (!reg->Exec("PRAGMA foreign_keys=ON")) {
        *error = PrepareError(db, hiveFile);
        return nullptr;
    }
    if (!reg->CheckHive(!asStamped, error)) return nullptr;
    if (access == Access::kReadWrite) {
        if (!asStamped) stamp->Write();
        reg->stamp_ = std::move(stamp);
        sqlite3_commit_hook(db, &SqliteRegistry::OnCommit, reg.get());
    }
    return reg;
}

std::unique_ptr<SqliteRegistry> SqliteRegistry::OpenImage(std::string_view image,
                                                          std::string* error) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        *error = "cannot open an in-memory registry hive: out of memory";
        sqlite3_close(db);
        return nullptr;
    }
    // SQLite frees the copy with the connection.
    auto* bytes = static_cast<unsigned char*>(sqlite3_malloc64(image.size()));
    if (bytes == nullptr && !image.empty()) {
        *error = "cannot open an in-memory registry hive: out of memory";
        sqlite3_close(db);
        return nullptr;
    }
    std::memcpy(bytes, image.data(), image.size());
    // A memory database keeps no write-ahead log: the image says rollback journal (header
    // bytes 18 and 19) however the file it came from was kept.
    constexpr size_t kHeaderSize = 100;
    if (image.size() >= kHeaderSize) bytes[18] = bytes[19] = 1;
    const int rc =
        sqlite3_deserialize(db, "main", bytes, static_cast<sqlite3_int64>(image.size()),
                            static_cast<sqlite3_int64>(image.size()),
                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
    if (rc != SQLITE_OK) {
        *error = std::string("cannot open an in-memory registry hive: ") + sqlite3_errstr(rc);
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    std::unique_ptr<SqliteRegistry> reg(new SqliteRegistry(db, "(in memory)", false));
    if (!reg->Exec("PRAGMA foreign_keys=ON") || !reg->CheckHive(true, error)) {
        if (error->empty()) *error = "cannot prepare an in-memory registry hive";
        return nullptr;
    }
    return reg;
}

bool SqliteRegistry::Image(std::string* bytes) {
    std::lock_guard lock(mutex_);
    sqlite3_int64 size = 0;
    unsigned char* image = sqlite3_serialize(db_, "main", &size, 0);
    if (image == nullptr) return false;
    bytes->assign(reinterpret_cast<const char*>(image), static_cast<size_t>(size));
    sqlite3_free(image);
    return true;
}

bool SqliteRegistry::HoldsNoHive(const std::filesystem::path& hiveFile) {
    std::error_code ec;
    if (std::filesystem::file_size(hiveFile, ec) == 0 && !ec &&
        std::filesystem::file_size(hiveFile.string() + "-wal", ec) == 0) {
        return true;  // also when there is no write-ahead log at all
    }
    std::string error;
    sqlite3* db = OpenConnection(hiveFile, Access::kReadOnly, &error);
    if (db == nullptr) return false;
    std::string schema = "?";
    const bool empty = SchemaOf(db, &schema) && schema.empty();
    sqlite3_close(db);
    return empty;
}

size_t SqliteRegistry::MaxPathLength() {
    const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    const size_t longest = vfs != nullptr ? static_cast<size_t>(vfs->mxPathname) : 512;
    return longest - std::strlen("-journal");
}

bool SqliteRegistry::CheckHive(bool whole, std::string* error) {
    const std::string damaged = "registry hive " + hiveFile_.string() + " is damaged";
    const std::string remedy = kDamageRemedy;
    {
        sqlite3_stmt* s = Prepare("PRAGMA user_version");
        if (s == nullptr) {
            *error = damaged + " (" + sqlite3_errmsg(db_) + ")" + remedy;
            return false;
        }
        StatementUse use{s};
        if (sqlite3_step(s) != SQLITE_ROW || sqlite3_column_int(s, 0) != kLayoutVersion) {
            *error = "registry hive " + hiveFile_.string() +
                     " is not a hive of this version (remove it to have the device root "
                     "seeded anew)";
            return false;
        }
    }
    if (whole) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, "PRAGMA quick_check(1)", -1, &s, nullptr) != SQLITE_OK) {
            *error = damaged + " (" + sqlite3_errmsg(db_) + ")" + remedy;
            return false;
        }
        std::string verdict;
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            verdict = text != nullptr ? text : "";
        } else {
            verdict = sqlite3_errmsg(db_);
        }
        sqlite3_finalize(s);
        // One line: quick_check lists its findings on several.
        std::replace(verdict.begin(), verdict.end(), '\n', ' ');
        if (verdict != "ok") {
            *error = damaged + " (" + verdict + ")" + remedy;
            return false;
        }
    }
    // Exactly our tables and their indexes: a trigger or view of someone else's would run
    // inside our statements.
    const std::string& expected = ExpectedSchema();
    std::string actual;
    if (expected.empty() || !SchemaOf(db_, &actual)) {
        *error = "cannot check registry hive " + hiveFile_.string() + ": " + sqlite3_errmsg(db_);
        return false;
    }
    if (actual != expected) {
        *error = "registry hive " + hiveFile_.string() +
                 " holds tables, views or triggers that are not the registry's" + remedy;
        return false;
    }
    return true;
}

bool SqliteRegistry::CreateSchema(std::string* error) {
    auto layout = [this](int* version) {
        sqlite3_stmt* s = Prepare("PRAGMA user_version");
        if (s == nullptr) return false;
        StatementUse use{s};
        if (sqlite3_step(s) != SQLITE_ROW) return false;
        *version = sqlite3_column_int(s, 0);
        return true;
    };
    int version = 0;
    if (layout(&version) && version == kLayoutVersion) return true;
    // A new hive: the first of several processes to get here lays it out.
    if (!Exec("BEGIN IMMEDIATE")) {
        *error = "registry hive " + hiveFile_.string() + " is busy: " + sqlite3_errmsg(db_);
        return false;
    }
    bool ok = layout(&version);
    if (ok && version == 0) {
        sqlite3_stmt* s = Prepare("SELECT count(*) FROM sqlite_master");
        ok = s != nullptr;
        if (ok) {
            StatementUse use{s};
            ok = sqlite3_step(s) == SQLITE_ROW && sqlite3_column_int(s, 0) == 0;
        }
        ok = ok && Exec(kSchema);
        if (ok) version = kLayoutVersion;
    }
    ok = ok && version == kLayoutVersion && Exec("COMMIT");
    if (!ok) {
        Exec("ROLLBACK");
        *error = "registry hive " + hiveFile_.string() +
                 " is not a hive of this version (remove it to have the device root seeded "
                 "anew)";
    }
    return ok;
}

SqliteRegistry::SqliteRegistry(sqlite3* db, std::filesystem::path hiveFile, bool readOnly)
    : db_(db), hiveFile_(std::move(hiveFile)), readOnly_(readOnly) {}

SqliteRegistry::~SqliteRegistry() {
    // The last connection to close folds the write-ahead log into the file: a clean close
    // of files that were as stamped leaves them stamped.
    const bool asStamped = stamp_ && stamp_->Matches();
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
    if (asStamped && !stamp_->Matches()) stamp_->Write();
}

int SqliteRegistry::BeginWrite() {
    const int begun = Run("BEGIN IMMEDIATE");
    if (begun == SQLITE_OK && stamp_) stamp_->BeforeWrite();
    return begun;
}

void SqliteRegistry::WriteEnded() {
    if (stamp_ && !inTransaction_) stamp_->AfterWrite();
}

int SqliteRegistry::OnCommit(void* self) {
    // Under the write lock, before the commit is written: a statement that commits on its
    // own has had no BEGIN IMMEDIATE to note the stamp at.
    auto* reg = static_cast<SqliteRegistry*>(self);
    if (reg->stamp_) reg->stamp_->BeforeWrite();
    return 0;
}

bool SqliteRegistry::LimitPageCache(int kib) {
    std::lock_guard lock(mutex_);
    const std::string pragma = "PRAGMA cache_size = " + std::to_string(-kib);
    return Exec(pragma.c_str());
}

void SqliteRegistry::SetBusyNotice(std::function<void()> notice) {
    std::lock_guard lock(mutex_);
    busyNotice_ = std::move(notice);
}

int SqliteRegistry::OnBusy(void* self, int count) {
    // The waits of SQLite's own busy timeout: short at first, then a tenth of a second.
    static constexpr int kDelaysMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int kSteps = static_cast<int>(std::size(kDelaysMs));
    constexpr int kNoticeAfterMs = 250;
    int waited = 0;
    for (int i = 0; i < count && i < kSteps; ++i) waited += kDelaysMs[i];
    if (count > kSteps) waited += (count - kSteps) * kDelaysMs[kSteps - 1];
    const int delay = kDelaysMs[count < kSteps ? count : kSteps - 1];
    if (waited >= kBusyTimeoutMs) return 0;
    auto* reg = static_cast<SqliteRegistry*>(self);
    if (waited < kNoticeAfterMs && waited + delay >= kNoticeAfterMs && reg->busyNotice_) {
        reg->busyNotice_();
    }
    sqlite3_sleep(delay);
    return 1;
}

bool SqliteRegistry::Exec(const char* sql) {
    return Run(sql) == SQLITE_OK;
}

int SqliteRegistry::Run(const char* sql) {
    // The busy timeout covers most waits; SQLite skips it where waiting could deadlock, so
    // retry those a few times.
    int rc = SQLITE_BUSY;
    for (int attempt = 0; attempt < 50; ++attempt) {
        rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
        const int primary = rc & 0xFF;
        if (primary != SQLITE_BUSY && primary != SQLITE_LOCKED) return rc;
        sqlite3_sleep(20);
    }
    return rc;
}

bool SqliteRegistry::OutOfSpace() const {
    struct statvfs fs {};
    if (statvfs(hiveFile_.parent_path().c_str(), &fs) == 0 && fs.f_bavail == 0) return true;
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
    // The next page of the hive or of its log would not fit under the limit.
    for (const char* suffix : {"", "-wal"}) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(hiveFile_.string() + suffix, ec);
        if (!ec && size + 65536 > limit.rlim_cur) return true;
    }
    return false;
}

LONG SqliteRegistry::WriteError(int rc) const {
    // SQLite reports a write cut short by a file size limit or a quota as an I/O error; for
    // the registry that is a full disk all the same.
    if ((rc & 0xFF) == SQLITE_IOERR && OutOfSpace()) return ERROR_DISK_FULL;
    switch (rc & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return ERROR_BUSY;
        case SQLITE_FULL:
            return ERROR_DISK_FULL;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
        case SQLITE_CANTOPEN:
            return ERROR_ACCESS_DENIED;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return ERROR_BADDB;
        case SQLITE_NOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            return ERROR_CANTWRITE;
    }
}

bool SqliteRegistry::Step(const char* sql) {
    sqlite3_stmt* s = Prepare(sql);
    if (s == nullptr) return false;
    StatementUse use{s};
    return sqlite3_step(s) == SQLITE_DONE;
}

sqlite3_stmt* SqliteRegistry::Prepare(const char* sql) {
    auto it = statements_.find(sql);
    if (it != statements_.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        return nullptr;
    }
    statements_.emplace(sql, stmt);
    return stmt;
}

LONG SqliteRegistry::Lookup(HKEY key, int64_t* id) const {
    if (key == HKEY_LOCAL_MACHINE) {
        *id = kRootKeyId;
        return ERROR_SUCCESS;
    }
    auto it = FindHandle(key);
    if (it == handles_.end() || it->first != key) return ERROR_INVALID_HANDLE;
    *id = it->second;
    return ERROR_SUCCESS;
}

LONG SqliteRegistry::CheckExists(int64_t id) {
    if (id == kRootKeyId) return ERROR_SUCCESS;
    // A key the snapshot's reads have found is there for as long as the snapshot lasts.
    if (readSnapshot_) {
        for (const auto& entry : snapshotKeys_) {
            if (entry.second == id) return ERROR_SUCCESS;
        }
    }
    sqlite3_stmt* s = Prepare("SELECT 1 FROM keys WHERE id = ?1");
    if (s == nullptr) return ERROR_BADDB;
    StatementUse use{s};
    sqlite3_bind_int64(s, 1, id);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) return ERROR_SUCCESS;
    return rc == SQLITE_DONE ? ERROR_KEY_DELETED : ERROR_CANTREAD;
}

LONG SqliteRegistry::Find(int64_t parent, std::u16string_view subKey, int64_t* id) {
    // The folded sub-key path, built in a buffer kept for the purpose so that an open
    // allocates nothing.
    std::string& path = scratch_;
    path.clear();
    ForEachComponent(subKey, [&](std::u16string_view part) {
        if (parent != kRootKeyId || !path.empty()) path.push_back('\\');
        AppendFolded(&path, part);
        return ERROR_SUCCESS;
    });
    // Inside a read snapshot the tree stands still, so a path looked up once answers the
    // same again (found or missing).
    const bool remember = parent == kRootKeyId && readSnapshot_;
    if (remember) {
        for (const auto& [known, knownId] : snapshotKeys_) {
            if (known != path) continue;
            if (knownId == 0) return ERROR_FILE_NOT_FOUND;
            *id = knownId;
            return ERROR_SUCCESS;
        }
    }
    // Below an opened key, one statement finds the key's path and the child's together: if
    // the key was deleted, a key found at that path now would be a newer one.
    sqlite3_stmt* s =
        parent == kRootKeyId
            ? Prepare("SELECT id FROM keys WHERE path = ?1")
            : Prepare(
                  "SELECT (SELECT id FROM keys WHERE path = p.path || ?1) FROM keys p "
                  "WHERE p.id = ?2");
    if (s == nullptr) return ERROR_BADDB;
    StatementUse use{s};
    BindText(s, 1, path);
    if (parent != kRootKeyId) sqlite3_bind_int64(s, 2, parent);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) {
        if (remember) snapshotKeys_.emplace_back(path, 0);
        return parent == kRootKeyId ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    }
    if (rc != SQLITE_ROW) return ERROR_CANTREAD;
    if (sqlite3_column_type(s, 0) == SQLITE_NULL) return ERROR_FILE_NOT_FOUND;
    *id = sqlite3_column_int64(s, 0);
    if (remember) snapshotKeys_.emplace_back(path, *id);
    return ERROR_SUCCESS;
}

LONG SqliteRegistry::FindOrCreate(int64_t parent, std::u16string_view subKey, int64_t* id,
                                  bool* created) {
    // The caller holds the write lock, so the tree stands still meanwhile.
    *created = false;
    std::string path;
    if (parent != kRootKeyId) {
        sqlite3_stmt* s = Prepare("SELECT path FROM keys WHERE id = ?1");
        if (s == nullptr) return ERROR_BADDB;
        StatementUse use{s};
        sqlite3_bind_int64(s, 1, parent);
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_DONE) return ERROR_KEY_DELETED;
        if (rc != SQLITE_ROW) return ERROR_CANTREAD;
        path.assign(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                    static_cast<size_t>(sqlite3_column_bytes(s, 0)));
    }
    // A key that exists already (an import sets values in keys it has, an export's keys are
    // all there) is found with one look-up of its whole path, not one per component.
    if (!HasEmptyComponent(subKey)) {
        std::string whole = path;
        AppendChild(&whole, subKey);
        sqlite3_stmt* s = Prepare("SELECT id FROM keys WHERE path = ?1");
        if (s == nullptr) return ERROR_BADDB;
        StatementUse use{s};
        BindText(s, 1, whole);
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            *id = sqlite3_column_int64(s, 0);
            return ERROR_SUCCESS;
        }
        if (rc != SQLITE_DONE) return ERROR_CANTREAD;
    }
    int64_t current = parent;
    const LONG walked = ForEachComponent(subKey, [&](std::u16string_view part) -> LONG {
        AppendChild(&path, part);
        int64_t child = 0;
        {
            sqlite3_stmt* s = Prepare("SELECT id FROM keys WHERE path = ?1");
            if (s == nullptr) return ERROR_BADDB;
            StatementUse use{s};
            BindText(s, 1, path);
            const int rc = sqlite3_step(s);
            if (rc == SQLITE_ROW) {
                child = sqlite3_column_int64(s, 0);
            } else if (rc != SQLITE_DONE) {
                return ERROR_CANTREAD;
            }
        }
        if (child == 0) {
            const std::string name = ToUtf8(part);
            const std::string folded = Folded(part);
            sqlite3_stmt* s =
                Prepare("INSERT INTO keys(parent, name, folded, path) VALUES(?1, ?2, ?3, ?4)");
            if (s == nullptr) return ERROR_BADDB;
            StatementUse use{s};
            sqlite3_bind_int64(s, 1, current);
            BindText(s, 2, name);
            BindText(s, 3, folded);
            BindText(s, 4, path);
            if (const int rc = sqlite3_step(s); rc != SQLITE_DONE) return WriteError(rc);
            child = sqlite3_last_insert_rowid(db_);
            *created = true;
        }
        current = child;
        return ERROR_SUCCESS;
    });
    if (walked != ERROR_SUCCESS) return walked;
    *id = current;
    return ERROR_SUCCESS;
}

std::vector<std::pair<HKEY, int64_t>>::const_iterator SqliteRegistry::FindHandle(HKEY key) const {
    return std::lower_bound(handles_.begin(), handles_.end(), key,
                            [](const auto& entry, HKEY k) { return entry.first < k; });
}

HKEY SqliteRegistry::NewHandle(int64_t id) {
    // Handles stay clear of the predefined keys (0x80000000 and up) and of 0; after 2^31
    // opens the numbers come round again, skipping those still open.
    for (;;) {
        if (nextHandle_ >= 0x80000000u || nextHandle_ < kFirstHandle) nextHandle_ = kFirstHandle;
        auto it = FindHandle(nextHandle_);
        if (it == handles_.end() || it->first != nextHandle_) {
            handles_.insert(it, {nextHandle_, id});  // at the end, but after the wrap
            return nextHandle_++;
        }
        ++nextHandle_;
    }
}

LONG SqliteRegistry::RegOpenKeyExW(HKEY parent, std::u16string_view subKey, HKEY* result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(mutex_);
    JoinReadSnapshot();
    int64_t start = 0;
    if (LONG rc = Lookup(parent, &start); rc != ERROR_SUCCESS) return rc;
    if (IsBadSubKeyPath(subKey)) return ERROR_BAD_PATHNAME;
    int64_t id = 0;
    LONG rc = ERROR_SUCCESS;
    if (!FindInEnumRun(start, subKey, &id, &rc)) rc = Find(start, subKey, &id);
    if (rc != ERROR_SUCCESS) return rc;
    *result = NewHandle(id);
    return ERROR_SUCCESS;
}

LONG SqliteRegistry::RegCreateKeyExW(HKEY parent, std::u16string_view subKey, HKEY* result,
                                     DWORD* disposition) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(mutex_);
    WriteCall ended{this};
    BeforeWrite();
    int64_t start = 0;
    if (LONG rc = Lookup(parent, &start); rc != ERROR_SUCCESS) return rc;
    if (IsBadSubKeyPath(subKey)) return ERROR_BAD_PATHNAME;
    // All missing components appear together or not at all.
    const bool own = !inTransaction_;
    if (own) {
        if (const int begun = BeginWrite(); begun != SQLITE_OK) {
            return WriteError(begun);
        }
    }
    int64_t id = 0;
    bool created = false;
    LONG rc = FindOrCreate(start, subKey, &id, &created);
    if (own) {
        if (rc == ERROR_SUCCESS) {
            if (const int committed = Run("COMMIT"); committed != SQLITE_OK) {
                rc = WriteError(committed);
            }
        }
        if (rc != ERROR_SUCCESS) Exec("ROLLBACK");
    }
    if (rc != ERROR_SUCCESS) return rc;
    *result = NewHandle(id);
    if (disposition != nullptr) {
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    return ERROR_SUCCESS;
}

LONG SqliteRegistry::RegQueryValueExW(HKEY key, std::u16string_view valueName, DWORD* type,
                                      uint8_t* data, DWORD* cbData) {
    if (data != nullptr && cbData == nullptr) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(mutex_);
    JoinReadSnapshot();
    int64_t id = 0;
    if (LONG rc = Lookup(key, &id); rc != ERROR_SUCCESS) return rc;
    const std::string folded = Folded(valueName);
    if (readSnapshot_) {
        const SnapshotKey* values = nullptr;
        if (LONG rc = SnapshotValues(id, &values); rc != ERROR_SUCCESS) return rc;
        for (const SnapshotValue& value : values->values) {
            if (value.folded == folded) {
                return CopyValue(value.type, value.data.data(),
                                 static_cast<DWORD>(value.data.size()), type, data, cbData);
            }
        }
        return ERROR_FILE_NOT_FOUND;
    }
    sqlite3_stmt* s = Prepare("SELECT type, data FROM \"values\" WHERE key = ?1 AND folded = ?2");
    if (s == nullptr) return ERROR_BADDB;
    StatementUse use{s};
    sqlite3_bind_int64(s, 1, id);
    BindText(s, 2, folded);
    const int rc = sqlite3_step(s);
    // A value goes with its key, so only a miss needs to ask whether the key is still there.
    if (rc == SQLITE_DONE) {
        const LONG exists = CheckExists(id);
        return exists == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : exists;
    }
    if (rc != SQLITE_ROW) return ERROR_CANTREAD;
    return CopyValue(static_cast<DWORD>(sqlite3_column_int64(s, 0)), sqlite3_column_blob(s, 1),
                     static_cast<DWORD>(sqlite3_column_bytes(s, 1)), type, data, cbData);
}

LONG SqliteRegistry::SnapshotValues(int64_t id, const SnapshotKey** values) {
    for (const SnapshotKey& known : snapshotValues_) {
        if (known.id == id) {
            *values = &known;
            return ERROR_SUCCESS;
        }
    }
    // The first query of a key in the snapshot reads all its values in one statement: a run
    // of reads mostly asks for several values of the same few keys.
    SnapshotKey loaded{id, {}};
    {
        sqlite3_stmt* s = Prepare("SELECT folded, type, data FROM \"values\" WHERE key = ?1");
        if (s == nullptr) return ERROR_BADDB;
        StatementUse use{s};
        sqlite3_bind_int64(s, 1, id);
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(s, 2));
            const auto size = static_cast<size_t>(sqlite3_column_bytes(s, 2));
            loaded.values.push_back(
                {std::string(name, static_cast<size_t>(sqlite3_column_bytes(s, 0))),
                 static_cast<DWORD>(sqlite3_column_int64(s, 1)),
                 std::vector<uint8_t>(blob, blob + size)});
        }
        if (rc != SQLITE_DONE) return ERROR_CANTREAD;
    }
    if (loaded.values.empty()) {
        if (LONG rc = CheckExists(id); rc != ERROR_SUCCESS) return rc;
    }
    snapshotValues_.push_back(std::move(loaded));
    *values = &snapshotValues_.back();
    return ERROR_SUCCESS;
}

LONG SqliteRegistry::RegSetValueExW(HKEY key, std::u16string_view valueName, DWORD type,
                                    const uint8_t* data, DWORD cbData) {
    if (data == nullptr && cbData != 0) return ERROR_NOACCESS;
    if (valueName.size() > kMaxValueName || cbData > INT_MAX) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(mutex_);
    WriteCall ended{this};
    BeforeWrite();
    int64_t id = 0;
    if (LONG rc = Lookup(key, &id); rc != ERROR_SUCCESS) return rc;
    const std::string name = ToUtf8(valueName);
    const std::string folded = Folded(valueName);
    sqlite3_stmt* s = Prepare(
        "INSERT INTO \"values\"(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
    if (s == nullptr) return ERROR_BADDB;
    StatementUse use{s};
    sqlite3_bind_int64(s, 1, id);
    BindText(s, 2, name);
    BindText(s, 3, folded);
    sqlite3_bind_int64(s, 4, type);
    // An empty blob, not NULL: a zero-length value is still a value.
    sqlite3_bind_blob(s, 5, cbData > 0 ? static_cast<const void*>(data) : "",
                      static_cast<int>(cbData), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) return ERROR_SUCCESS;
    // The key is gone: its id no longer satisfies the value's reference.
    if (sqlite3_extended_errcode(db_) == SQLITE_CONSTRAINT_FOREIGNKEY) return ERROR_KEY_DELETED;
    return WriteError(rc);
}

LONG SqliteRegistry::RegDeleteValueW(HKEY key, std::u16string_view valueName) {
    std::lock_guard lock(mutex_);
    WriteCall ended{this};
    BeforeWrite();
    int64_t id = 0;
    if (LONG rc = Lookup(key, &id); rc != ERROR_SUCCESS) return rc;
    const std::string folded = Folded(valueName);
    sqlite3_stmt* s = Prepare("DELETE FROM \"values\" WHERE key = ?1 AND folded = ?2");
    if (s == nullptr) return ERROR_BADDB;
    StatementUse use{s};
    sqlite3_bind_int64(s, 1, id);
    BindText(s, 2, folded);
    if (const int rc = sqlite3_step(s); rc != SQLITE_DONE) return WriteError(rc);
    if (sqlite3_changes(db_) > 0) return ERROR_SUCCESS;
    const LONG exists = CheckExists(id);
    return exists == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : exists;
}

LONG SqliteRegistry::RegDeleteKeyW(HKEY parent, std::u16string_view subKey) {
    std::lock_guard lock(mutex_);
    WriteCall ended{this};
    BeforeWrite();
    int64_t start = 0;
    if (LONG rc = Lookup(parent, &start); rc != ERROR_SUCCESS) return rc;
    if (IsBadSubKeyPath(subKey)) return ERROR_BAD_PATHNAME;
    // Found and deleted under the write lock, so that nobody deletes it in between.
    const bool own = !inTransaction_;
    if (own) {
        if (const int begun = BeginWrite(); begun != SQLITE_OK) {
            return WriteError(begun);
        }
    }
    int64_t id = 0;
    LONG rc = Find(start, subKey, &id);
    if (rc == ERROR_SUCCESS && (id == kRootKeyId || id == start)) rc = ERROR_ACCESS_DENIED;
    if (rc == ERROR_SUCCESS) {
        sqlite3_stmt* s = Prepare("DELETE FROM keys WHERE id = ?1");  // cascades to the subtree
        if (s == nullptr) {
            rc = ERROR_BADDB;
        } else {
            StatementUse use{s};
            sqlite3_bind_int64(s, 1, id);
            const int step = sqlite3_step(s);
            if (step != SQLITE_DONE) rc = WriteError(step);
        }
    }
    if (own) {
        if (rc == ERROR_SUCCESS) {
            if (const int committed = Run("COMMIT"); committed != SQLITE_OK) {
                rc = WriteError(committed);
            }
        }
        if (rc != ERROR_SUCCESS) Exec("ROLLBACK");
    }
    return rc;
}

LONG SqliteRegistry::RegEnumKeyExW(HKEY key, DWORD index, std::u16string* name) {
    if (name == nullptr) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(mutex_);
    JoinReadSnapshot();
    int64_t id = 0;
    if (LONG rc = Lookup(key, &id); rc != ERROR_SUCCESS) return rc;
    EnumRun* run = nullptr;
    if (LONG rc = Enumerate(id, EnumKind::kSubKeys, index, &run); rc != ERROR_SUCCESS) return rc;
    // Past the last, the run stays to answer the opens of the sub-keys it listed.
    if (!run->Holds(index)) return ERROR_NO_MORE_ITEMS;
    name->assign(run->Name(run->subKeys[index - run->first]));
    return ERROR_SUCCESS;
}

LONG SqliteRegistry::RegEnumValueW(HKEY key, DWORD index, std::u16string* name, DWORD* type,
                                   std::vector<uint8_t>* data) {
    std::lock_guard lock(mutex_);
    JoinReadSnapshot();
    int64_t id = 0;
    if (LONG rc = Lookup(key, &id); rc != ERROR_SUCCESS) return rc;
    EnumRun* run = nullptr;
    if (LONG rc = Enumerate(id, EnumKind::kValues, index, &run); rc != ERROR_SUCCESS) return rc;
    if (!run->Holds(index)) {
        // The run is over and lets its data go.
        enumRuns_.erase(enumRuns_.begin() + (run - enumRuns_.data()));
        return ERROR_NO_MORE_ITEMS;
    }
    const ValueItem& item = run->values[index - run->first];
    if (name != nullptr) *name = item.name;
    if (type != nullptr) *type = item.type;
    if (data != nullptr) *data = item.data;
    return ERROR_SUCCESS;
}

LONG SqliteRegistry::RegQueryInfoKeyW(HKEY key, DWORD* subKeys, DWORD* values) {
    std::lock_guard lock(mutex_);
    JoinReadSnapshot();
    int64_t id = 0;
    if (LONG rc = Lookup(key, &id); rc != ERROR_SUCCESS) return rc;
    // Counted from the runs the enumerations that usually follow are served from, when they
    // hold the whole key; a large key is counted by the hive, a window at a time being all
    // that is held of it.
    static constexpr const char* kCountSubKeys = "SELECT count(*) FROM keys WHERE parent = ?1";
    static constexpr const char* kCountValues = "SELECT count(*) FROM \"values\" WHERE key = ?1";
    for (const EnumKind kind : {EnumKind::kSubKeys, EnumKind::kValues}) {
        DWORD* count = kind == EnumKind::kSubKeys ? subKeys : values;
        if (count == nullptr) continue;
        EnumRun* run = HeldRun(id, kind, ViewToken());
        if (run == nullptr) {
            const LONG rc = Enumerate(id, kind, 0, &run);
            if (rc == ERROR_NO_MORE_ITEMS) {
                *count = 0;
                continue;
            }
            if (rc != ERROR_SUCCESS) return rc;
        }
        if (run->first == 0 && run->atEnd) {
            *count = static_cast<DWORD>(run->size());
            continue;
        }
        sqlite3_stmt* s = Prepare(kind == EnumKind::kSubKeys ? kCountSubKeys : kCountValues);
        if (s == nullptr) return ERROR_BADDB;
        StatementUse use{s};
        sqlite3_bind_int64(s, 1, id);
        if (sqlite3_step(s) != SQLITE_ROW) return ERROR_CANTREAD;
        *count = static_cast<DWORD>(sqlite3_column_int64(s, 0));
    }
    return ERROR_SUCCESS;
}

int64_t SqliteRegistry::ViewToken() {
    // Nobody else commits inside a transaction or a read snapshot; this object's own writes
    // end every run.
    constexpr int64_t kInTransaction = -2;
    if (inTransaction_) return kInTransaction;
    if (readSnapshot_) return kInTransaction - snapshotSerial_;
    return DataVersion();
}

SqliteRegistry::EnumRun* SqliteRegistry::HeldRun(int64_t id, EnumKind kind, int64_t view) {
    auto run = std::find_if(enumRuns_.begin(), enumRuns_.end(),
                            [&](const EnumRun& r) { return r.id == id && r.kind == kind; });
    // A view that cannot be told (-1) holds nothing. A run that no longer holds keeps its
    // place for the key to be read into again.
    if (run == enumRuns_.end() || run->view != view || view == -1) return nullptr;
    // The most recently used last, so that the oldest goes first when there are too many.
    std::rotate(run, run + 1, enumRuns_.end());
    return &enumRuns_.back();
}

LONG SqliteRegistry::Enumerate(int64_t id, EnumKind kind, size_t index, EnumRun** run) {
    const int64_t view = ViewToken();
    // A key just opened from its parent's run, in the same view: an empty one answers
    // without a statement.
    if (lastOpened_.id == id && lastOpened_.view == view && view != -1 &&
        !(kind == EnumKind::kValues ? lastOpened_.hasValues : lastOpened_.hasSubKeys)) {
        return ERROR_NO_MORE_ITEMS;
    }
    *run = HeldRun(id, kind, view);
    if (*run == nullptr) {
        // The key is read into the place of its run that ended, if it had one: a large key
        // is read again after every change, and growing its lists afresh each time costs
        // more than the reading.
        auto place = std::find_if(enumRuns_.begin(), enumRuns_.end(),
                                  [&](const EnumRun& r) { return r.id == id && r.kind == kind; });
        if (place != enumRuns_.end()) {
            std::rotate(place, place + 1, enumRuns_.end());
        } else {
            constexpr size_t kMaxRuns = 8;
            if (enumRuns_.size() == kMaxRuns) enumRuns_.erase(enumRuns_.begin());
            enumRuns_.emplace_back();
        }
        EnumRun& fresh = enumRuns_.back();
        fresh.End();
        fresh.id = id;
        fresh.kind = kind;
        fresh.view = view;
        *run = &fresh;
    }
    if (LONG rc = ReadEnumRunTo(*run, index); rc != ERROR_SUCCESS) {
        enumRuns_.erase(enumRuns_.begin() + (*run - enumRuns_.data()));
        return rc;
    }
    return ERROR_SUCCESS;
}

LONG SqliteRegistry::ReadEnumRunTo(EnumRun* run, size_t index) {
    // Callers go through a key in order, so the window that follows is the usual next read;
    // an index behind the window (a walk begun again) starts from the first.
    if (index < run->first) {
        const int64_t id = run->id, view = run->view;
        const EnumKind kind = run->kind;
        run->End();
        run->id = id;
        run->kind = kind;
        run->view = view;
    }
    while (!run->Holds(index) && !(run->read && run->atEnd)) {
        if (run->read) {
            run->first += run->size();
            run->subKeys.clear();
            run->names.clear();
            run->values.clear();
            run->nextOpen = 0;
        }
        if (LONG rc = ReadEnumWindow(run); rc != ERROR_SUCCESS) return rc;
    }
    return ERROR_SUCCESS;
}

LONG SqliteRegistry::ReadEnumWindow(EnumRun* run) {
    // A window of at most kWindow items and about kWindowBytes of data, so that a key of
    // any size is walked in the same memory. Sub-keys come by name straight from the
    // (parent, folded) index, each window after the last name of the one before; their
    // folded names are folded again here when needed, which costs less than reading them.
    // Values come in the order they were first set, which is their row order: the first
    // window sorts the key's rows (most keys fit in it whole), the ones after go on along
    // the table from the last row read up to the key's last.
    constexpr int kWindow = 512;
    constexpr size_t kWindowBytes = 128 * 1024;
    static constexpr const char* kSubKeysSql =
        "SELECT name, id, folded FROM keys WHERE parent = ?1 AND folded > ?2 ORDER BY folded "
        "LIMIT ?3";
    static constexpr const char* kFirstValuesSql =
        "SELECT name, type, data, rowid FROM \"values\" WHERE key = ?1 ORDER BY rowid LIMIT ?3";
    static constexpr const char* kNextValuesSql =
        "SELECT name, type, data, rowid FROM \"values\" NOT INDEXED "
        "WHERE rowid > ?2 AND rowid <= ?4 AND key = ?1 ORDER BY rowid LIMIT ?3";
    static constexpr const char* kLastValueSql = "SELECT max(rowid) FROM \"values\" WHERE key = ?1";
    const bool subKeys = run->kind == EnumKind::kSubKeys;
    const bool first = !run->read;
    if (!subKeys && !first && run->lastRow == 0) {
        sqlite3_stmt* s = Prepare(kLastValueSql);
        if (s == nullptr) return ERROR_BADDB;
        StatementUse use{s};
        sqlite3_bind_int64(s, 1, run->id);
        if (sqlite3_step(s) != SQLITE_ROW) return ERROR_CANTREAD;
        run->lastRow = sqlite3_column_int64(s, 0);
    }
    sqlite3_stmt* s = Prepare(subKeys ? kSubKeysSql : first ? kFirstValuesSql : kNextValuesSql);
    if (s == nullptr) return ERROR_BADDB;
    run->read = true;
    int rc = SQLITE_ROW;
    int rows = 0;
    size_t bytes = 0;
    {
        StatementUse use{s};
        sqlite3_bind_int64(s, 1, run->id);
        if (subKeys) {
            BindText(s, 2, run->afterFolded);
        } else if (!first) {
            sqlite3_bind_int64(s, 2, run->afterRow);
            sqlite3_bind_int64(s, 4, run->lastRow);
        }
        sqlite3_bind_int(s, 3, kWindow);
        while (bytes < kWindowBytes && (rc = sqlite3_step(s)) == SQLITE_ROW) {
            ++rows;
            if (subKeys) {
                SubKeyItem item{};
                item.nameAt = static_cast<uint32_t>(run->names.size());
                AppendFromUtf8(&run->names, ColumnText(s, 0));
                item.nameSize = static_cast<uint32_t>(run->names.size() - item.nameAt);
                item.id = sqlite3_column_int64(s, 1);
                run->subKeys.push_back(item);
                run->afterFolded.assign(ColumnText(s, 2));
                bytes += item.nameSize * sizeof(char16_t) + sizeof item;
            } else {
                const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(s, 2));
                const auto size = static_cast<size_t>(sqlite3_column_bytes(s, 2));
                run->values.push_back(ValueItem{ColumnName(s, 0),
                                                static_cast<DWORD>(sqlite3_column_int64(s, 1)),
                                                std::vector<uint8_t>(blob, blob + size)});
                run->afterRow = sqlite3_column_int64(s, 3);
                bytes +=
                    size + run->values.back().name.size() * sizeof(char16_t) + sizeof(ValueItem);
            }
        }
        if (rc == SQLITE_ROW) rc = SQLITE_DONE;  // cut short by the window's size
    }
    if (rc != SQLITE_DONE) return ERROR_CANTREAD;
    run->atEnd = rows < kWindow && bytes < kWindowBytes;
    if (!subKeys && !first && run->afterRow >= run->lastRow) run->atEnd = true;
    // A key with nothing to list may be one that is gone.
    if (first && rows == 0) return CheckExists(run->id);
    return subKeys ? ReadWhatSubKeysHold(&run->subKeys) : ERROR_SUCCESS;
}

LONG SqliteRegistry::ReadWhatSubKeysHold(std::vector<SubKeyItem>* subKeys) {
    // A sub-key is walked right after it is listed, and most have nothing to list: knowing
    // which do saves a statement per empty sub-key.
    static constexpr const char* kNextWithValues =
        "SELECT min(key) FROM \"values\" WHERE key >= ?1";
    static constexpr const char* kNextWithSubKeys =
        "SELECT min(parent) FROM keys WHERE parent >= ?1";
    if (subKeys->empty()) return ERROR_SUCCESS;
    const auto [least, most] =
        std::minmax_element(subKeys->begin(), subKeys->end(),
                            [](const SubKeyItem& a, const SubKeyItem& b) { return a.id < b.id; });
    std::vector<std::pair<int64_t, size_t>> byId;  // id, place in the run
    std::vector<int64_t> ids;
    for (const bool values : {true, false}) {
        const char* sql = values ? kNextWithValues : kNextWithSubKeys;
        int64_t first = 0;
        if (LONG rc = NextHolder(sql, least->id, &first); rc != ERROR_SUCCESS) return rc;
        if (first == 0 || first > most->id) continue;  // none of them holds anything
        if (ids.empty()) {
            for (size_t i = 0; i < subKeys->size(); ++i) byId.emplace_back((*subKeys)[i].id, i);
            std::sort(byId.begin(), byId.end());
            for (const auto& entry : byId) ids.push_back(entry.first);
        }
        std::vector<bool> holds;
        if (LONG rc = FindHolders(sql, ids, first, &holds); rc != ERROR_SUCCESS) return rc;
        for (size_t i = 0; i < byId.size(); ++i) {
            SubKeyItem& item = (*subKeys)[byId[i].second];
            (values ? item.hasValues : item.hasSubKeys) = holds[i];
        }
    }
    return ERROR_SUCCESS;
}

LONG SqliteRegistry::NextHolder(const char* nextHolder, int64_t from, int64_t* holder) {
    sqlite3_stmt* s = Prepare(nextHolder);
    if (s == nullptr) return ERROR_BADDB;
    StatementUse use{s};
    sqlite3_bind_int64(s, 1, from);
    if (sqlite3_step(s) != SQLITE_ROW) return ERROR_CANTREAD;
    // Key ids start at 1, so 0 is no key.
    *holder = sqlite3_column_type(s, 0) == SQLITE_NULL ? 0 : sqlite3_column_int64(s, 0);
    return ERROR_SUCCESS;
}

LONG SqliteRegistry::FindHolders(const char* nextHolder, const std::vector<int64_t>& ids,
                                 int64_t holder, std::vector<bool>* holds) {
    // Leapfrog: each step finds the next holder at or after the first key not yet decided
    // and skips every key before it. One index step per holder found and per gap jumped, so
    // keys that hold nothing cost one step together, not one each.
    holds->assign(ids.size(), false);
    size_t i = 0;
    while (holder != 0) {
        i = static_cast<size_t>(
            std::lower_bound(ids.begin() + static_cast<ptrdiff_t>(i), ids.end(), holder) -
            ids.begin());
        if (i < ids.size() && ids[i] == holder) (*holds)[i++] = true;
        if (i == ids.size()) break;
        if (LONG rc = NextHolder(nextHolder, ids[i], &holder); rc != ERROR_SUCCESS) return rc;
    }
    return ERROR_SUCCESS;
}

bool SqliteRegistry::FindInEnumRun(int64_t parent, std::u16string_view subKey, int64_t* id,
                                   LONG* rc) {
    // Only a plain name, and only where a run of the parent's sub-keys is held: a walk of a
    // tree opens each sub-key right after enumerating them.
    if (subKey.empty() || subKey.find(u'\\') != std::u16string_view::npos ||
        std::none_of(enumRuns_.begin(), enumRuns_.end(), [&](const EnumRun& r) {
            return r.id == parent && r.kind == EnumKind::kSubKeys;
        })) {
        return false;
    }
    EnumRun* run = HeldRun(parent, EnumKind::kSubKeys, ViewToken());
    if (run == nullptr) return false;
    // A walk opens the sub-keys in the order listed, by the names listed; anything else is
    // looked up by name, in the hive's order of folded names, which compares bytes as
    // std::string does.
    const std::vector<SubKeyItem>& items = run->subKeys;
    auto foldedName = [&](const SubKeyItem& item) -> const std::string& {
        scratchListed_.clear();
        AppendFolded(&scratchListed_, run->Name(item));
        return scratchListed_;
    };
    size_t at = run->nextOpen;
    if (at >= items.size() || run->Name(items[at]) != subKey) {
        std::string& folded = scratch_;
        folded.clear();
        AppendFolded(&folded, subKey);
        const auto found =
            std::partition_point(items.begin(), items.end(),
                                 [&](const SubKeyItem& item) { return foldedName(item) < folded; });
        if (found == items.end() || foldedName(*found) != folded) {
            // Only a run that holds the whole key knows that the name is not there.
            if (run->first != 0 || !run->atEnd) return false;
            *rc = ERROR_FILE_NOT_FOUND;
            return true;
        }
        at = static_cast<size_t>(found - items.begin());
    }
    const SubKeyItem& item = items[at];
    *id = item.id;
    *rc = ERROR_SUCCESS;
    run->nextOpen = at + 1;
    lastOpened_ = {item.id, run->view, item.hasValues, item.hasSubKeys};
    return true;
}

LONG SqliteRegistry::RegCloseKey(HKEY key) {
    std::lock_guard lock(mutex_);
    if (key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
    auto it = FindHandle(key);
    if (it == handles_.end() || it->first != key) return ERROR_INVALID_HANDLE;
    handles_.erase(it);
    return ERROR_SUCCESS;
}

LONG SqliteRegistry::BeginTransaction() {
    std::lock_guard lock(mutex_);
    if (inTransaction_) return ERROR_BUSY;
    BeforeWrite();
    // A read-only hive still gives a transaction its one snapshot (export reads in one).
    if (const int begun = readOnly_ ? Run("BEGIN") : BeginWrite(); begun != SQLITE_OK) {
        return WriteError(begun);
    }
    inTransaction_ = true;
    return ERROR_SUCCESS;
}

LONG SqliteRegistry::CommitTransaction() {
    std::lock_guard lock(mutex_);
    if (!inTransaction_) return ERROR_INVALID_PARAMETER;
    inTransaction_ = false;
    WriteCall ended{this};
    if (const int committed = Run("COMMIT"); committed != SQLITE_OK) {
        const LONG failure = WriteError(committed);  // before the rollback's own errno
        Exec("ROLLBACK");
        return failure;
    }
    return ERROR_SUCCESS;
}

void SqliteRegistry::RollbackTransaction() {
    std::lock_guard lock(mutex_);
    if (!inTransaction_) return;
    Exec("ROLLBACK");
    inTransaction_ = false;
    WriteEnded();
}

void SqliteRegistry::JoinReadSnapshot() {
    if (readScopes_ == 0 || inTransaction_) return;
    // SQLite ends a transaction by itself after some errors; then take a fresh one.
    if (readSnapshot_ && sqlite3_get_autocommit(db_) == 0) return;
    readSnapshot_ = Step("BEGIN");
    if (readSnapshot_) ++snapshotSerial_;
    // What earlier snapshots read still holds while no other connection has committed
    // (the data version counts their commits) and this one has written nothing.
    const int64_t version = readSnapshot_ ? DataVersion() : -1;
    if (version < 0 || version != keptVersion_) {
        snapshotKeys_.clear();
        snapshotValues_.clear();
    }
    keptVersion_ = version;
}

int64_t SqliteRegistry::DataVersion() {
    sqlite3_stmt* s = Prepare("PRAGMA data_version");
    if (s == nullptr) return -1;
    StatementUse use{s};
    return sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
}

void SqliteRegistry::EndReadSnapshot() {
    if (!readSnapshot_) return;
    readSnapshot_ = false;
    if (sqlite3_get_autocommit(db_) != 0) return;  // already ended by SQLite
    if (!Step("COMMIT")) Exec("ROLLBACK");
}

void SqliteRegistry::BeforeWrite() {
    EndReadSnapshot();
    // This connection's own commits leave the data version as it was.
    snapshotKeys_.clear();
    snapshotValues_.clear();
    keptVersion_ = -1;
    for (EnumRun& run : enumRuns_) run.End();
    lastOpened_ = {};
}

void SqliteRegistry::BeginReadScope() {
    mutex_.lock();
    ++readScopes_;
}

void SqliteRegistry::EndReadScope() {
    if (--readScopes_ == 0) EndReadSnapshot();
    mutex_.unlock();
}

}  // namespace ktp
