// The registry calls on the hive, in sections:
//   opening                      Open, OpenImage, and the settings of an open registry
//   handles and key paths        Lookup, Find, FindOrCreate
//   keys                         RegOpenKeyExW, RegCreateKeyExW, RegDeleteKeyW, RegCloseKey
//   values                       RegQueryValueExW, RegSetValueExW, RegDeleteValueW
//   enumeration                  RegEnumKeyExW, RegEnumValueW, RegQueryInfoKeyW
//   transactions, read scopes    BeforeWrite, Begin/Commit/RollbackTransaction, read scopes
#include "platform/registry/linux/sqlite_registry.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/text.h"
#include "platform/registry/linux/hive_layout.h"

namespace ktp {

namespace {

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

// A doubled, leading or trailing separator, or nothing at all, in a folded path (UTF-8, so
// the library searches it a word at a time).
bool HasEmptyComponent(std::string_view path) {
    return path.empty() || path.front() == '\\' || path.back() == '\\' ||
           path.find("\\\\") != std::string_view::npos;
}

// Value names are at most this long, in code units.
constexpr size_t kMaxValueName = 16383;

bool IsText(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// A path that starts with a separator names an object path, not a sub-key.
bool IsBadSubKeyPath(std::u16string_view subKey) {
    return !subKey.empty() && subKey[0] == u'\\';
}

// The tail of a query: the stored value into the caller's type, buffer and count.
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

// The id of the key at a folded path, or 0 when there is none.
LONG KeyIdAtPath(HiveStatements& hive, const std::string& path, int64_t* id) {
    *id = 0;
    sqlite3_stmt* s = hive.Prepare("SELECT id FROM keys WHERE path = ?1");
    if (s == nullptr) return ERROR_BADDB;
    StatementUse use{s};
    BindText(s, 1, path);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) *id = sqlite3_column_int64(s, 0);
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? ERROR_SUCCESS : ERROR_CANTREAD;
}

}  // namespace

// --- Opening --------------------------------------------------------------------------

std::unique_ptr<SqliteRegistry> SqliteRegistry::Open(const std::filesystem::path& hiveFile,
                                                     std::string* error, Access access) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    auto file = ktp::HiveFile::Open(hiveFile, access == Access::kReadOnly, error);
    if (!file) return nullptr;
    return std::unique_ptr<SqliteRegistry>(new SqliteRegistry(std::move(file)));
}

std::unique_ptr<SqliteRegistry> SqliteRegistry::OpenImage(std::string_view image,
                                                          std::string* error) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    auto file = ktp::HiveFile::OpenImage(image, error);
    if (!file) return nullptr;
    return std::unique_ptr<SqliteRegistry>(new SqliteRegistry(std::move(file)));
}

SqliteRegistry::SqliteRegistry(std::unique_ptr<class HiveFile> file)
    : file_(std::move(file)),
      hive_(file_->statements()),
      snapshot_(hive_),
      enumeration_(hive_, snapshot_) {}

bool SqliteRegistry::Image(std::string* bytes) {
    std::lock_guard lock(mutex_);
    return file_->Image(bytes);
}

bool SqliteRegistry::LimitPageCache(int kib) {
    std::lock_guard lock(mutex_);
    const std::string pragma = "PRAGMA cache_size = " + std::to_string(-kib);
    return hive_.Exec(pragma.c_str());
}

void SqliteRegistry::SetBusyNotice(std::function<void()> notice) {
    std::lock_guard lock(mutex_);
    hive_.SetBusyNotice(std::move(notice));
}

void SqliteRegistry::ContinueHandlesAt(HKEY next) {
    std::lock_guard lock(mutex_);
    handles_.ContinueAt(next);
}

// --- Handles and key paths --------------------------------------------------------------

LONG SqliteRegistry::Lookup(HKEY key, int64_t* id) const {
    if (key == HKEY_LOCAL_MACHINE) {
        *id = kRootKeyId;
        return ERROR_SUCCESS;
    }
    const int64_t* found = handles_.Find(key);
    if (found == nullptr) return ERROR_INVALID_HANDLE;
    *id = *found;
    return ERROR_SUCCESS;
}

LONG SqliteRegistry::Find(int64_t parent, std::u16string_view subKey, int64_t* id) {
    // Inside a read snapshot the tree stands still, so a path looked up once answers the
    // same again (found or missing).
    const bool remember = parent == kRootKeyId && snapshot_.Open();
    if (remember) {
        int64_t known = 0;
        if (snapshot_.Recall(subKey, &known)) {
            if (known == 0) return ERROR_FILE_NOT_FOUND;
            *id = known;
            return ERROR_SUCCESS;
        }
    }
    // The folded sub-key path, built in a buffer kept for the purpose so that an open
    // allocates nothing.
    std::string& path = scratch_;
    path.clear();
    ForEachComponent(subKey, [&](std::u16string_view part) {
        if (parent != kRootKeyId || !path.empty()) path.push_back('\\');
        AppendFolded(&path, part);
        return ERROR_SUCCESS;
    });
    // Below an opened key, one statement finds the key's path and the child's together: if
    // the key was deleted, a key found at that path now would be a newer one.
    sqlite3_stmt* s =
        parent == kRootKeyId
            ? hive_.Prepare("SELECT id FROM keys WHERE path = ?1")
            : hive_.Prepare(
                  "SELECT (SELECT id FROM keys WHERE path = p.path || ?1) FROM keys p "
                  "WHERE p.id = ?2");
    if (s == nullptr) return ERROR_BADDB;
    StatementUse use{s};
    BindText(s, 1, path);
    if (parent != kRootKeyId) sqlite3_bind_int64(s, 2, parent);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) {
        if (remember) snapshot_.Note(subKey, 0);
        return parent == kRootKeyId ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    }
    if (rc != SQLITE_ROW) return ERROR_CANTREAD;
    if (sqlite3_column_type(s, 0) == SQLITE_NULL) return ERROR_FILE_NOT_FOUND;
    *id = sqlite3_column_int64(s, 0);
    if (remember) snapshot_.Note(subKey, *id);
    return ERROR_SUCCESS;
}

LONG SqliteRegistry::FindOrCreate(int64_t parent, std::u16string_view subKey, int64_t* id,
                                  bool* created) {
    // The caller holds the write lock, so the tree stands still meanwhile.
    *created = false;
    std::string path;
    if (parent != kRootKeyId) {
        sqlite3_stmt* s = hive_.Prepare("SELECT path FROM keys WHERE id = ?1");
        if (s == nullptr) return ERROR_BADDB;
        StatementUse use{s};
        sqlite3_bind_int64(s, 1, parent);
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_DONE) return ERROR_KEY_DELETED;
        if (rc != SQLITE_ROW) return ERROR_CANTREAD;
        path.assign(ColumnText(s, 0));
    }
    // The sub-key folded once: its separators stay where they were, so each component's
    // folded name is the next run between them.
    std::string folded;
    AppendFolded(&folded, subKey);
    // A key that exists already (an import sets values in keys it has, an export's keys are
    // all there) is found with one look-up of its whole path, not one per component.
    if (!HasEmptyComponent(folded)) {  // its separators are the sub-key's
        std::string whole = path;
        if (!whole.empty()) whole.push_back('\\');
        whole += folded;
        if (LONG rc = KeyIdAtPath(hive_, whole, id); rc != ERROR_SUCCESS || *id != 0) return rc;
    }
    // The parent's own depth is in its path: a separator between every two levels.
    const size_t parentDepth = path.empty() ? 0 : std::count(path.begin(), path.end(), '\\') + 1;
    if (parentDepth + KeyDepth(subKey) > kMaxKeyDepth) return ERROR_INVALID_PARAMETER;
    int64_t current = parent;
    size_t foldedAt = 0;
    const LONG walked = ForEachComponent(subKey, [&](std::u16string_view part) -> LONG {
        foldedAt = folded.find_first_not_of('\\', foldedAt);
        const size_t foldedEnd = std::min(folded.find('\\', foldedAt), folded.size());
        const std::string_view foldedPart(folded.data() + foldedAt, foldedEnd - foldedAt);
        foldedAt = foldedEnd;
        if (!path.empty()) path.push_back('\\');
        path += foldedPart;
        int64_t child = 0;
        if (LONG rc = KeyIdAtPath(hive_, path, &child); rc != ERROR_SUCCESS) return rc;
        if (child == 0) {
            if (part.size() > kMaxKeyName) return ERROR_INVALID_PARAMETER;
            const std::string name = ToUtf8(part);
            sqlite3_stmt* s = hive_.Prepare(
                "INSERT INTO keys(parent, name, folded, path) VALUES(?1, ?2, ?3, ?4)");
            if (s == nullptr) return ERROR_BADDB;
            StatementUse use{s};
            sqlite3_bind_int64(s, 1, current);
            BindText(s, 2, name);
            BindText(s, 3, foldedPart);
            BindText(s, 4, path);
            if (const int rc = sqlite3_step(s); rc != SQLITE_DONE) return hive_.WriteError(rc);
            child = sqlite3_last_insert_rowid(hive_.db());
            *created = true;
        }
        current = child;
        return ERROR_SUCCESS;
    });
    if (walked != ERROR_SUCCESS) return walked;
    *id = current;
    return ERROR_SUCCESS;
}

// --- Keys -----------------------------------------------------------------------------

LONG SqliteRegistry::RegOpenKeyExW(HKEY parent, std::u16string_view subKey, HKEY* result) {
    subKey = UpToNul(subKey);
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(mutex_);
    snapshot_.Join();
    int64_t start = 0;
    if (LONG rc = Lookup(parent, &start); rc != ERROR_SUCCESS) return rc;
    if (IsBadSubKeyPath(subKey)) return ERROR_BAD_PATHNAME;
    int64_t id = 0;
    LONG rc = ERROR_SUCCESS;
    if (!enumeration_.FindListed(start, subKey, &id, &rc)) rc = Find(start, subKey, &id);
    if (rc != ERROR_SUCCESS) return rc;
    *result = handles_.Add(id);
    return ERROR_SUCCESS;
}

LONG SqliteRegistry::RegCreateKeyExW(HKEY parent, std::u16string_view subKey, HKEY* result,
                                     DWORD* disposition) {
    subKey = UpToNul(subKey);
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(mutex_);
    HiveStatements::WriteCall ended{hive_};
    BeforeWrite();
    int64_t start = 0;
    if (LONG rc = Lookup(parent, &start); rc != ERROR_SUCCESS) return rc;
    if (IsBadSubKeyPath(subKey)) return ERROR_BAD_PATHNAME;
    int64_t id = 0;
    bool created = false;
    // All missing components appear together or not at all.
    const LONG rc =
        hive_.InWriteTransaction([&] { return FindOrCreate(start, subKey, &id, &created); });
    if (rc != ERROR_SUCCESS) return rc;
    *result = handles_.Add(id);
    if (disposition != nullptr) {
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    return ERROR_SUCCESS;
}

LONG SqliteRegistry::RegDeleteKeyW(HKEY parent, std::u16string_view subKey) {
    subKey = UpToNul(subKey);
    std::lock_guard lock(mutex_);
    HiveStatements::WriteCall ended{hive_};
    BeforeWrite();
    int64_t start = 0;
    if (LONG rc = Lookup(parent, &start); rc != ERROR_SUCCESS) return rc;
    if (IsBadSubKeyPath(subKey)) return ERROR_BAD_PATHNAME;
    // Found and deleted under the write lock, so that nobody deletes it in between.
    return hive_.InWriteTransaction([&]() -> LONG {
        int64_t id = 0;
        if (LONG rc = Find(start, subKey, &id); rc != ERROR_SUCCESS) return rc;
        if (id == kRootKeyId || id == start) return ERROR_ACCESS_DENIED;
        sqlite3_stmt* s = hive_.Prepare("DELETE FROM keys WHERE id = ?1");  // and the subtree
        if (s == nullptr) return ERROR_BADDB;
        StatementUse use{s};
        sqlite3_bind_int64(s, 1, id);
        const int step = sqlite3_step(s);
        return step == SQLITE_DONE ? ERROR_SUCCESS : hive_.WriteError(step);
    });
}

LONG SqliteRegistry::RegCloseKey(HKEY key) {
    std::lock_guard lock(mutex_);
    if (key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
    return handles_.Remove(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// --- Values ---------------------------------------------------------------------------

LONG SqliteRegistry::RegQueryValueExW(HKEY key, std::u16string_view valueName, DWORD* type,
                                      uint8_t* data, DWORD* cbData) {
    valueName = UpToNul(valueName);
    if (data != nullptr && cbData == nullptr) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(mutex_);
    snapshot_.Join();
    int64_t id = 0;
    if (LONG rc = Lookup(key, &id); rc != ERROR_SUCCESS) return rc;
    const std::string folded = Folded(valueName);
    if (snapshot_.Open()) {
        const SnapshotCache::Key* values = nullptr;
        if (LONG rc = snapshot_.Values(id, &values); rc != ERROR_SUCCESS) return rc;
        if (values != nullptr) {
            for (const SnapshotCache::Value& value : values->values) {
                if (value.folded == folded) {
                    return CopyValue(value.type, value.data.data(),
                                     static_cast<DWORD>(value.data.size()), type, data, cbData);
                }
            }
            return ERROR_FILE_NOT_FOUND;
        }
        // The key's first query in the snapshot: the one value, read inside it.
    }
    sqlite3_stmt* s =
        hive_.Prepare("SELECT type, data FROM \"values\" WHERE key = ?1 AND folded = ?2");
    if (s == nullptr) return ERROR_BADDB;
    StatementUse use{s};
    sqlite3_bind_int64(s, 1, id);
    BindText(s, 2, folded);
    const int rc = sqlite3_step(s);
    // A value goes with its key, so only a miss needs to ask whether the key is still there.
    if (rc == SQLITE_DONE) {
        const LONG exists = snapshot_.KeyExists(id);
        return exists == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : exists;
    }
    if (rc != SQLITE_ROW) return ERROR_CANTREAD;
    return CopyValue(static_cast<DWORD>(sqlite3_column_int64(s, 0)), sqlite3_column_blob(s, 1),
                     static_cast<DWORD>(sqlite3_column_bytes(s, 1)), type, data, cbData);
}

LONG SqliteRegistry::RegSetValueExW(HKEY key, std::u16string_view valueName, DWORD type,
                                    const uint8_t* data, DWORD cbData) {
    valueName = UpToNul(valueName);
    if (data == nullptr && cbData != 0) return ERROR_NOACCESS;
    if (valueName.size() > kMaxValueName || cbData > INT_MAX) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(mutex_);
    HiveStatements::WriteCall ended{hive_};
    BeforeWrite();
    int64_t id = 0;
    if (LONG rc = Lookup(key, &id); rc != ERROR_SUCCESS) return rc;
    const std::string name = ToUtf8(valueName);
    const std::string folded = Folded(valueName);
    sqlite3_stmt* s = hive_.Prepare(
        "INSERT INTO \"values\"(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
    if (s == nullptr) return ERROR_BADDB;
    StatementUse use{s};
    sqlite3_bind_int64(s, 1, id);
    BindText(s, 2, name);
    BindText(s, 3, folded);
    sqlite3_bind_int64(s, 4, type);
    // An empty blob, not NULL: a zero-length value is still a value. Not copied (the
    // caller's bytes outlive the step): a value of many megabytes is held once less.
    sqlite3_bind_blob(s, 5, cbData > 0 ? static_cast<const void*>(data) : "",
                      static_cast<int>(cbData), SQLITE_STATIC);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) return ERROR_SUCCESS;
    // The key is gone: its id no longer satisfies the value's reference.
    if (sqlite3_extended_errcode(hive_.db()) == SQLITE_CONSTRAINT_FOREIGNKEY) {
        return ERROR_KEY_DELETED;
    }
    return hive_.WriteError(rc);
}

LONG SqliteRegistry::RegDeleteValueW(HKEY key, std::u16string_view valueName) {
    valueName = UpToNul(valueName);
    std::lock_guard lock(mutex_);
    HiveStatements::WriteCall ended{hive_};
    BeforeWrite();
    int64_t id = 0;
    if (LONG rc = Lookup(key, &id); rc != ERROR_SUCCESS) return rc;
    const std::string folded = Folded(valueName);
    sqlite3_stmt* s = hive_.Prepare("DELETE FROM \"values\" WHERE key = ?1 AND folded = ?2");
    if (s == nullptr) return ERROR_BADDB;
    StatementUse use{s};
    sqlite3_bind_int64(s, 1, id);
    BindText(s, 2, folded);
    if (const int rc = sqlite3_step(s); rc != SQLITE_DONE) return hive_.WriteError(rc);
    if (sqlite3_changes(hive_.db()) > 0) return ERROR_SUCCESS;
    const LONG exists = snapshot_.KeyExists(id);
    return exists == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : exists;
}

// --- Enumeration ----------------------------------------------------------------------

LONG SqliteRegistry::RegEnumKeyExW(HKEY key, DWORD index, std::u16string* name) {
    bool holdsNothing = false;
    return EnumSubKeyTellingEmpty(key, index, name, &holdsNothing);
}

LONG SqliteRegistry::EnumSubKeyTellingEmpty(HKEY key, DWORD index, std::u16string* name,
                                            bool* holdsNothing) {
    *holdsNothing = false;
    if (name == nullptr) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(mutex_);
    snapshot_.Join();
    int64_t id = 0;
    if (LONG rc = Lookup(key, &id); rc != ERROR_SUCCESS) return rc;
    EnumerationCache::Run* run = nullptr;
    if (LONG rc = enumeration_.Enumerate(id, EnumerationCache::Kind::kSubKeys, index, &run);
        rc != ERROR_SUCCESS) {
        return rc;
    }
    // Past the last, the run stays to answer the opens of the sub-keys it listed.
    if (!run->Holds(index)) return ERROR_NO_MORE_ITEMS;
    const EnumerationCache::SubKeyItem& item = run->subKeys[index - run->first];
    name->assign(run->Name(item));
    *holdsNothing = !item.hasValues && !item.hasSubKeys;
    return ERROR_SUCCESS;
}

LONG SqliteRegistry::RegEnumValueW(HKEY key, DWORD index, std::u16string* name, DWORD* type,
                                   std::vector<uint8_t>* data) {
    std::lock_guard lock(mutex_);
    snapshot_.Join();
    int64_t id = 0;
    if (LONG rc = Lookup(key, &id); rc != ERROR_SUCCESS) return rc;
    EnumerationCache::Run* run = nullptr;
    if (LONG rc = enumeration_.Enumerate(id, EnumerationCache::Kind::kValues, index, &run);
        rc != ERROR_SUCCESS) {
        return rc;
    }
    if (!run->Holds(index)) {
        // The run is over and lets its data go.
        enumeration_.Drop(run);
        return ERROR_NO_MORE_ITEMS;
    }
    const EnumerationCache::ValueItem& item = run->values[index - run->first];
    if (name != nullptr) *name = item.name;
    if (type != nullptr) *type = item.type;
    if (data != nullptr) *data = item.data;
    return ERROR_SUCCESS;
}

LONG SqliteRegistry::RegQueryInfoKeyW(HKEY key, DWORD* subKeys, DWORD* values) {
    std::lock_guard lock(mutex_);
    snapshot_.Join();
    int64_t id = 0;
    if (LONG rc = Lookup(key, &id); rc != ERROR_SUCCESS) return rc;
    // Counted from the runs the enumerations that usually follow are served from, when they
    // hold the whole key; a large key is counted by the hive, a window at a time being all
    // that is held of it.
    static constexpr const char* kCountSubKeys = "SELECT count(*) FROM keys WHERE parent = ?1";
    static constexpr const char* kCountValues = "SELECT count(*) FROM \"values\" WHERE key = ?1";
    using Kind = EnumerationCache::Kind;
    for (const Kind kind : {Kind::kSubKeys, Kind::kValues}) {
        DWORD* count = kind == Kind::kSubKeys ? subKeys : values;
        if (count == nullptr) continue;
        EnumerationCache::Run* run = enumeration_.Held(id, kind);
        if (run == nullptr) {
            const LONG rc = enumeration_.Enumerate(id, kind, 0, &run);
            if (rc == ERROR_NO_MORE_ITEMS) {
                *count = 0;
                continue;
            }
            if (rc != ERROR_SUCCESS) return rc;
        }
        if (run->Whole()) {
            *count = static_cast<DWORD>(run->size());
            continue;
        }
        sqlite3_stmt* s = hive_.Prepare(kind == Kind::kSubKeys ? kCountSubKeys : kCountValues);
        if (s == nullptr) return ERROR_BADDB;
        StatementUse use{s};
        sqlite3_bind_int64(s, 1, id);
        if (sqlite3_step(s) != SQLITE_ROW) return ERROR_CANTREAD;
        *count = static_cast<DWORD>(sqlite3_column_int64(s, 0));
    }
    return ERROR_SUCCESS;
}

// --- Transactions and read scopes -------------------------------------------------------

void SqliteRegistry::BeforeWrite() {
    snapshot_.Forget();
    enumeration_.EndAll();
}

LONG SqliteRegistry::BeginTransaction() {
    std::lock_guard lock(mutex_);
    if (hive_.InTransaction()) return ERROR_BUSY;
    BeforeWrite();
    return hive_.BeginTransaction(file_->readOnly());
}

LONG SqliteRegistry::CommitTransaction() {
    std::lock_guard lock(mutex_);
    return hive_.CommitTransaction();
}

void SqliteRegistry::RollbackTransaction() {
    std::lock_guard lock(mutex_);
    hive_.RollbackTransaction();
}

void SqliteRegistry::BeginReadScope() {
    mutex_.lock();
    snapshot_.BeginScope();
}

void SqliteRegistry::EndReadScope() {
    snapshot_.EndScope();
    mutex_.unlock();
}

}  // namespace ktp
