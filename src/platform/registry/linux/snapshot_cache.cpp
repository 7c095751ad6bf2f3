#include "platform/registry/linux/snapshot_cache.h"

#include <algorithm>

#include "platform/registry/linux/hive_layout.h"

namespace ktp {

void SnapshotCache::Join() {
    if (scopes_ == 0 || hive_.InTransaction()) return;
    // SQLite ends a transaction by itself after some errors; then take a fresh one.
    if (open_ && sqlite3_get_autocommit(hive_.db()) == 0) return;
    open_ = hive_.Step("BEGIN");
    if (open_) ++serial_;
    // What earlier snapshots read still holds while no other connection has committed
    // (the data version counts their commits) and this one has written nothing.
    const int64_t version = open_ ? hive_.DataVersion() : -1;
    if (version < 0 || version != keptVersion_) ForgetKeys();
    keptVersion_ = version;
}

void SnapshotCache::End() {
    if (!open_) return;
    open_ = false;
    if (sqlite3_get_autocommit(hive_.db()) != 0) return;  // already ended by SQLite
    if (!hive_.Step("COMMIT")) hive_.Exec("ROLLBACK");
}

void SnapshotCache::Forget() {
    End();
    ForgetKeys();
    keptVersion_ = -1;
}

int64_t SnapshotCache::ViewToken() {
    // Nobody else commits inside a transaction or a read snapshot; this connection's own
    // writes end everything read before them.
    constexpr int64_t kInTransaction = -2;
    if (hive_.InTransaction()) return kInTransaction;
    if (open_) return kInTransaction - serial_;
    return hive_.DataVersion();
}

bool SnapshotCache::Recall(std::u16string_view path, int64_t* id) {
    // A run of reads mostly opens the key it opened last: no hashing for that one.
    if (last_ != keys_.end() && last_->first == path) {
        *id = last_->second;
        return true;
    }
    const auto known = keys_.find(path);
    if (known == keys_.end()) return false;
    last_ = known;
    *id = known->second;
    return true;
}

void SnapshotCache::Note(std::u16string_view path, int64_t id) {
    last_ = keys_.emplace(path, id).first;
}

void SnapshotCache::ForgetKeys() {
    // Called before every write: clearing costs the map's whole bucket array, even empty,
    // and a big one is given back rather than cleared again and again.
    if (keys_.bucket_count() > kKeptBuckets) {
        Keys().swap(keys_);
    } else if (!keys_.empty()) {
        keys_.clear();
    }
    last_ = keys_.end();
    values_.clear();
    queried_.clear();
}

LONG SnapshotCache::KeyExists(int64_t id) {
    if (id == kRootKeyId) return ERROR_SUCCESS;
    // A key the snapshot's reads have found is there for as long as the snapshot lasts.
    if (open_) {
        for (const auto& entry : keys_) {
            if (entry.second == id) return ERROR_SUCCESS;
        }
    }
    sqlite3_stmt* s = hive_.Prepare("SELECT 1 FROM keys WHERE id = ?1");
    if (s == nullptr) return ERROR_BADDB;
    StatementUse use{s};
    sqlite3_bind_int64(s, 1, id);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) return ERROR_SUCCESS;
    return rc == SQLITE_DONE ? ERROR_KEY_DELETED : ERROR_CANTREAD;
}

LONG SnapshotCache::Values(int64_t id, const Key** values) {
    for (const Key& known : values_) {
        if (known.id == id) {
            *values = &known;
            return ERROR_SUCCESS;
        }
    }
    *values = nullptr;
    if (std::find(queried_.begin(), queried_.end(), id) == queried_.end()) {
        queried_.push_back(id);
        return ERROR_SUCCESS;
    }
    // The second query of a key reads all its values in one statement.
    Key loaded{id, {}};
    {
        sqlite3_stmt* s = hive_.Prepare("SELECT folded, type, data FROM \"values\" WHERE key = ?1");
        if (s == nullptr) return ERROR_BADDB;
        StatementUse use{s};
        sqlite3_bind_int64(s, 1, id);
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(s, 2));
            const auto size = static_cast<size_t>(sqlite3_column_bytes(s, 2));
            loaded.values.push_back({std::string(ColumnText(s, 0)),
                                     static_cast<DWORD>(sqlite3_column_int64(s, 1)),
                                     std::vector<uint8_t>(blob, blob + size)});
        }
        if (rc != SQLITE_DONE) return ERROR_CANTREAD;
    }
    if (loaded.values.empty()) {
        if (LONG rc = KeyExists(id); rc != ERROR_SUCCESS) return rc;
    }
    values_.push_back(std::move(loaded));
    *values = &values_.back();
    return ERROR_SUCCESS;
}

}  // namespace ktp
