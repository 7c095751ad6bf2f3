// The hive file, in sections:
//   layout        the tables a hive holds (kSchema) and the files beside it
//   connections   opening a connection on a file, never through a link; the expected schema
//   HiveFile      Open, OpenImage, Image, HoldsNoHive, CheckHive, CreateSchema
//   side files    removing a hive's files, seeding a new hive
#include "platform/registry/linux/hive_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/system_error_text.h"

namespace ktp {

namespace {

// --- Layout ---------------------------------------------------------------------------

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

// The files SQLite keeps beside a hive: its write-ahead log, the log's shared memory and a
// rollback journal.
constexpr const char* kLogSuffix = "-wal";
constexpr const char* kSideFileSuffixes[] = {kLogSuffix, "-shm", "-journal"};
// A hive being seeded is named after the hive with this and six characters of mkstemp's.
constexpr const char* kSeedInfix = ".seed-";
constexpr const char* kSeedUnique = "XXXXXX";

// --- Connections ----------------------------------------------------------------------

std::filesystem::path LogOf(const std::filesystem::path& hiveFile) {
    return hiveFile.string() + kLogSuffix;
}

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
// (a damaged header) is damage like any other, and gets the same advice; a full disk (its
// shared memory cannot grow, say) is said in the words every write's failure uses.
std::string PrepareError(sqlite3* db, const HiveStatements& hive,
                         const std::filesystem::path& hiveFile) {
    const int code = sqlite3_errcode(db) & 0xFF;
    if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) {
        return "registry hive " + hiveFile.string() + " is damaged (" + sqlite3_errmsg(db) + ")" +
               kDamageRemedy;
    }
    const std::string what = "cannot prepare registry hive " + hiveFile.string() + ": ";
    if (hive.WriteError(sqlite3_extended_errcode(db)) == ERROR_DISK_FULL) {
        return what + SystemErrorTextAndCode(ERROR_DISK_FULL);
    }
    return what + sqlite3_errmsg(db);
}

// A read-only connection reads the hive's schema; a hive in write-ahead mode on media that
// cannot hold its shared-memory file fails that with SQLITE_CANTOPEN.
bool Readable(sqlite3* db) {
    return sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) ==
           SQLITE_OK;
}

// The hive is data from the device root, not code: no schema-defined functions with side
// effects, and no writes that could damage the file's structure.
void Defend(sqlite3* db) {
    sqlite3_extended_result_codes(db, 1);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
}

sqlite3* OpenConnection(const std::filesystem::path& hiveFile, bool readOnly, std::string* error) {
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
        if (std::filesystem::file_size(LogOf(hiveFile), ec) > 0 && !ec) {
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
    Defend(db);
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

// --- HiveFile -------------------------------------------------------------------------

HiveFile::HiveFile(sqlite3* db, std::filesystem::path path, bool readOnly)
    : path_(std::move(path)),
      readOnly_(readOnly),
      statements_(std::make_unique<HiveStatements>(db, path_)) {}

HiveFile::~HiveFile() {
    const bool asStamped = stamp_ && stamp_->Matches();
    statements_.reset();
    if (asStamped && !stamp_->Matches()) stamp_->Write();
}

std::unique_ptr<HiveFile> HiveFile::Open(const std::filesystem::path& hiveFile, bool readOnly,
                                         std::string* error) {
    sqlite3* db = OpenConnection(hiveFile, readOnly, error);
    if (db == nullptr) return nullptr;
    std::unique_ptr<HiveFile> file(new HiveFile(db, hiveFile, readOnly));
    HiveStatements& hive = file->statements();
    // Taken before this connection makes its write-ahead log and shared memory.
    auto stamp = std::make_unique<HiveStamp>(hiveFile);
    const bool asStamped = stamp->Matches();
    if (!readOnly) {
        // WAL lets readers go on while another process writes; NORMAL sync is still safe
        // against a killed process (a power loss may drop the last commits, never tear one).
        if (!hive.Exec("PRAGMA journal_mode=WAL") || !hive.Exec("PRAGMA synchronous=NORMAL")) {
            *error = PrepareError(db, hive, hiveFile);
            return nullptr;
        }
        if (!file->CreateSchema(error)) return nullptr;
    }
    if (!hive.Exec("PRAGMA foreign_keys=ON")) {
        *error = PrepareError(db, hive, hiveFile);
        return nullptr;
    }
    if (!file->CheckHive(!asStamped, error)) return nullptr;
    if (!readOnly) {
        if (!asStamped) stamp->Write();
        file->stamp_ = std::move(stamp);
        hive.StampWrites(file->stamp_.get());
    }
    return file;
}

std::unique_ptr<HiveFile> HiveFile::OpenImage(std::string_view image, std::string* error) {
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
    Defend(db);
    std::unique_ptr<HiveFile> file(new HiveFile(db, "(in memory)", false));
    if (!file->statements().Exec("PRAGMA foreign_keys=ON") || !file->CheckHive(true, error)) {
        if (error->empty()) *error = "cannot prepare an in-memory registry hive";
        return nullptr;
    }
    return file;
}

bool HiveFile::Image(std::string* bytes) {
    sqlite3_int64 size = 0;
    unsigned char* image = sqlite3_serialize(statements_->db(), "main", &size, 0);
    if (image == nullptr) return false;
    bytes->assign(reinterpret_cast<const char*>(image), static_cast<size_t>(size));
    sqlite3_free(image);
    return true;
}

bool HiveFile::HoldsNoHive(const std::filesystem::path& hiveFile) {
    std::error_code ec;
    if (std::filesystem::file_size(hiveFile, ec) == 0 && !ec &&
        std::filesystem::file_size(LogOf(hiveFile), ec) == 0) {
        return true;  // also when there is no write-ahead log at all
    }
    // Files as the registry last left them hold the hive it left there: no need to open it
    // here only to open it again for use.
    if (HiveStamp(hiveFile).Matches()) return false;
    std::string error;
    sqlite3* db = OpenConnection(hiveFile, true, &error);
    if (db == nullptr) return false;
    std::string schema = "?";
    const bool empty = SchemaOf(db, &schema) && schema.empty();
    sqlite3_close(db);
    return empty;
}

size_t HiveFile::MaxPathLength() {
    const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    const size_t longest = vfs != nullptr ? static_cast<size_t>(vfs->mxPathname) : 512;
    return longest - std::strlen("-journal");
}

bool HiveFile::CheckHive(bool whole, std::string* error) {
    sqlite3* db = statements_->db();
    const std::string damaged = "registry hive " + path_.string() + " is damaged";
    const std::string remedy = kDamageRemedy;
    {
        sqlite3_stmt* s = statements_->Prepare("PRAGMA user_version");
        if (s == nullptr) {
            *error = damaged + " (" + sqlite3_errmsg(db) + ")" + remedy;
            return false;
        }
        StatementUse use{s};
        if (sqlite3_step(s) != SQLITE_ROW || sqlite3_column_int(s, 0) != kLayoutVersion) {
            *error = "registry hive " + path_.string() +
                     " is not a hive of this version (remove it to have the device root "
                     "seeded anew)";
            return false;
        }
    }
    if (whole) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &s, nullptr) != SQLITE_OK) {
            *error = damaged + " (" + sqlite3_errmsg(db) + ")" + remedy;
            return false;
        }
        std::string verdict;
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            verdict = text != nullptr ? text : "";
        } else {
            verdict = sqlite3_errmsg(db);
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
    if (expected.empty() || !SchemaOf(db, &actual)) {
        *error = "cannot check registry hive " + path_.string() + ": " + sqlite3_errmsg(db);
        return false;
    }
    if (actual != expected) {
        *error = "registry hive " + path_.string() +
                 " holds tables, views or triggers that are not the registry's" + remedy;
        return false;
    }
    return true;
}

bool HiveFile::CreateSchema(std::string* error) {
    HiveStatements& hive = *statements_;
    auto layout = [&hive](int* version) {
        sqlite3_stmt* s = hive.Prepare("PRAGMA user_version");
        if (s == nullptr) return false;
        StatementUse use{s};
        if (sqlite3_step(s) != SQLITE_ROW) return false;
        *version = sqlite3_column_int(s, 0);
        return true;
    };
    int version = 0;
    if (layout(&version) && version == kLayoutVersion) return true;
    // A new hive: the first of several processes to get here lays it out.
    if (!hive.Exec("BEGIN IMMEDIATE")) {
        *error = "registry hive " + path_.string() + " is busy: " + sqlite3_errmsg(hive.db());
        return false;
    }
    bool ok = layout(&version);
    if (ok && version == 0) {
        sqlite3_stmt* s = hive.Prepare("SELECT count(*) FROM sqlite_master");
        ok = s != nullptr;
        if (ok) {
            StatementUse use{s};
            ok = sqlite3_step(s) == SQLITE_ROW && sqlite3_column_int(s, 0) == 0;
        }
        ok = ok && hive.Exec(kSchema);
        if (ok) version = kLayoutVersion;
    }
    ok = ok && version == kLayoutVersion && hive.Exec("COMMIT");
    if (!ok) {
        hive.Exec("ROLLBACK");
        *error = "registry hive " + path_.string() +
                 " is not a hive of this version (remove it to have the device root seeded "
                 "anew)";
    }
    return ok;
}

// --- Side files -----------------------------------------------------------------------

void RemoveHiveFiles(const std::filesystem::path& hiveFile) {
    std::error_code ignored;
    std::filesystem::remove(hiveFile, ignored);
    for (const char* suffix : kSideFileSuffixes) {
        std::filesystem::remove(hiveFile.string() + suffix, ignored);
    }
    HiveStamp(hiveFile).Remove();
}

bool SeedHive(
    const std::filesystem::path& hiveFile,
    const std::function<bool(const std::filesystem::path& seed, std::string* error)>& fill,
    std::string* error) {
    // A name of our own (mkstemp, mode 0600).
    std::string pattern = hiveFile.string() + kSeedInfix + kSeedUnique;
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        *error = "cannot create a hive file in " + hiveFile.parent_path().string() + ": " +
                 std::strerror(errno);
        return false;
    }
    close(fd);
    const std::filesystem::path seed = pattern;
    if (!fill(seed, error)) {
        RemoveHiveFiles(seed);
        return false;
    }
    // The last connection to close has folded the write-ahead log into the file, so the
    // file alone is the hive.
    if (std::filesystem::exists(LogOf(seed))) {
        *error = "seeded hive " + seed.string() + " kept its write-ahead log";
        RemoveHiveFiles(seed);
        return false;
    }
    // link() never replaces: a hive that appeared meanwhile (put there by hand) stays.
    const bool linked = link(seed.c_str(), hiveFile.c_str()) == 0;
    const int linkErrno = errno;
    RemoveHiveFiles(seed);
    if (!linked && linkErrno != EEXIST) {
        *error = "cannot put the seeded hive in place as " + hiveFile.string() + ": " +
                 std::strerror(linkErrno);
        return false;
    }
    return true;
}

void RemoveUnfinishedSeeds(const std::filesystem::path& hiveFile) {
    // Each seeder holds the lock while its file exists, so none of these is in use.
    const std::string prefix = hiveFile.filename().string() + kSeedInfix;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(hiveFile.parent_path(), ec)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0) {
            std::error_code ignored;
            std::filesystem::remove(entry.path(), ignored);
        }
    }
}

size_t MaxHiveDirectoryLength(std::string_view hiveName) {
    return HiveFile::MaxPathLength() - std::strlen("/") - hiveName.size() -
           std::strlen(kSeedInfix) - std::strlen(kSeedUnique);
}

}  // namespace ktp
