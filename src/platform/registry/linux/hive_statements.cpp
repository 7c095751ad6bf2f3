#include "platform/registry/linux/hive_statements.h"

#include <sys/resource.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <iterator>

#include "platform/registry/linux/hive_stamp.h"

namespace ktp {

namespace {

constexpr int kBusyTimeoutMs = 10000;

}  // namespace

HiveStatements::HiveStatements(sqlite3* db, std::filesystem::path hiveFile)
    : db_(db), hiveFile_(std::move(hiveFile)) {
    sqlite3_busy_handler(db_, &HiveStatements::OnBusy, this);
}

HiveStatements::~HiveStatements() {
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
}

sqlite3_stmt* HiveStatements::Prepare(const char* sql) {
    auto it = statements_.find(sql);
    if (it != statements_.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        return nullptr;
    }
    statements_.emplace(sql, stmt);
    return stmt;
}

int HiveStatements::Run(const char* sql) {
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

bool HiveStatements::Step(const char* sql) {
    sqlite3_stmt* s = Prepare(sql);
    if (s == nullptr) return false;
    StatementUse use{s};
    return sqlite3_step(s) == SQLITE_DONE;
}

int64_t HiveStatements::DataVersion() {
    sqlite3_stmt* s = Prepare("PRAGMA data_version");
    if (s == nullptr) return -1;
    StatementUse use{s};
    return sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
}

int HiveStatements::OnBusy(void* self, int count) {
    // The waits of SQLite's own busy timeout: short at first, then a tenth of a second.
    static constexpr int kDelaysMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int kSteps = static_cast<int>(std::size(kDelaysMs));
    constexpr int kNoticeAfterMs = 250;
    int waited = 0;
    for (int i = 0; i < count && i < kSteps; ++i) waited += kDelaysMs[i];
    if (count > kSteps) waited += (count - kSteps) * kDelaysMs[kSteps - 1];
    const int delay = kDelaysMs[count < kSteps ? count : kSteps - 1];
    if (waited >= kBusyTimeoutMs) return 0;
    auto* hive = static_cast<HiveStatements*>(self);
    if (waited < kNoticeAfterMs && waited + delay >= kNoticeAfterMs && hive->busyNotice_) {
        hive->busyNotice_();
    }
    sqlite3_sleep(delay);
    return 1;
}

bool HiveStatements::OutOfSpace() const {
    // What the file system said, where SQLite kept it.
    const int reason = sqlite3_system_errno(db_);
    if (reason == ENOSPC || reason == EDQUOT || reason == EFBIG) return true;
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

LONG HiveStatements::WriteError(int rc) const {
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

void HiveStatements::StampWrites(HiveStamp* stamp) {
    stamp_ = stamp;
    sqlite3_commit_hook(db_, stamp != nullptr ? &HiveStatements::OnCommit : nullptr, this);
}

int HiveStatements::OnCommit(void* self) {
    // Under the write lock, before the commit is written: a statement that commits on its
    // own has had no BEGIN IMMEDIATE to note the stamp at.
    auto* hive = static_cast<HiveStatements*>(self);
    if (hive->stamp_ != nullptr) hive->stamp_->BeforeWrite();
    return 0;
}

int HiveStatements::BeginWrite() {
    const int begun = Run("BEGIN IMMEDIATE");
    if (begun == SQLITE_OK && stamp_ != nullptr) stamp_->BeforeWrite();
    return begun;
}

void HiveStatements::WriteEnded() {
    if (stamp_ != nullptr && !inTransaction_) stamp_->AfterWrite();
}

LONG HiveStatements::BeginTransaction(bool readOnly) {
    if (const int begun = readOnly ? Run("BEGIN") : BeginWrite(); begun != SQLITE_OK) {
        return WriteError(begun);
    }
    inTransaction_ = true;
    return ERROR_SUCCESS;
}

LONG HiveStatements::CommitTransaction() {
    if (!inTransaction_) return ERROR_INVALID_PARAMETER;
    inTransaction_ = false;
    WriteCall ended{*this};
    if (const int committed = Run("COMMIT"); committed != SQLITE_OK) {
        const LONG failure = WriteError(committed);  // before the rollback's own errno
        Exec("ROLLBACK");
        return failure;
    }
    return ERROR_SUCCESS;
}

void HiveStatements::RollbackTransaction() {
    if (!inTransaction_) return;
    Exec("ROLLBACK");
    inTransaction_ = false;
    WriteEnded();
}

LONG HiveStatements::BeginOwnWrite() {
    const int begun = BeginWrite();
    return begun == SQLITE_OK ? ERROR_SUCCESS : WriteError(begun);
}

LONG HiveStatements::EndOwnWrite(LONG rc) {
    if (rc == ERROR_SUCCESS) {
        if (const int committed = Run("COMMIT"); committed != SQLITE_OK) rc = WriteError(committed);
    }
    if (rc != ERROR_SUCCESS) Exec("ROLLBACK");
    return rc;
}

}  // namespace ktp
