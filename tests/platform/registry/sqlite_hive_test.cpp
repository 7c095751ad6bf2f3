// What only the Linux hive has: its file, its read-only access and its waits for other
// writers. The calls themselves are held to the real registry by registry_calls_test.cpp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/linux/hive_stamp.h"
#include "platform/registry/linux/sqlite_registry.h"
#include "support/hive_values.h"
#include "support/temp_dir.h"

namespace ktp {
namespace {

using test::Dword;
using test::SetDwordValue;

// Fixture giving each test its own hive file, opened read-write in reg_ before the test body runs;
// tests open further connections on the same file through HiveFile().
class SqliteHive : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        // An ASSERT inside SetUp ends the test before its body when the open fails, and prints the
        // reason the open reported.
        reg_ = SqliteRegistry::Open(HiveFile(), &error);
        ASSERT_NE(reg_, nullptr) << error;
    }
    std::filesystem::path HiveFile() const { return dir_.path() / "registry.db"; }

    // A failed create is recorded but still returns 0, so the test goes on with a handle that
    // reaches nothing; the caller must close the handle it gets.
    HKEY Create(std::u16string_view path) {
        HKEY key = 0;
        EXPECT_EQ(reg_->RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, &key), ERROR_SUCCESS);
        return key;
    }

    // dir_ is declared before reg_, so reg_ is destroyed first and the hive is closed before its
    // directory goes.
    test::TempDir dir_;
    std::unique_ptr<SqliteRegistry> reg_;
};

TEST_F(SqliteHive, HiveRunsInWalModeAndRefusesForeignFiles) {
    // The "-wal" file beside the hive is SQLite's write-ahead log, so its presence right after the
    // open shows the hive is in WAL mode.
    EXPECT_TRUE(std::filesystem::exists(HiveFile().string() + "-wal"));
    const auto junk = dir_.path() / "junk.db";
    {
        std::FILE* f = std::fopen(junk.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("this is not a registry hive, just some text that is long enough", f);
        std::fclose(f);
    }
    std::string error;
    // Text that is not a database must make Open return null, with the file's name in the error.
    EXPECT_EQ(SqliteRegistry::Open(junk, &error), nullptr);
    EXPECT_NE(error.find("junk.db"), std::string::npos) << error;

    // A database laid out some other way is refused, not written into.
    const auto other = dir_.path() / "other.db";
    // A real SQLite database whose tables are not the hive's layout.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE keys(id INTEGER PRIMARY KEY, name TEXT)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    error.clear();
    EXPECT_EQ(SqliteRegistry::Open(other, &error), nullptr);
    EXPECT_NE(error.find("other.db"), std::string::npos) << error;
}

// A writer that meets another connection's transaction waits for it (saying so once), then
// goes ahead.
TEST_F(SqliteHive, WriterWaitsForAnotherWriterAndSaysSo) {
    std::string error;
    auto other = SqliteRegistry::Open(HiveFile(), &error);
    ASSERT_NE(other, nullptr) << error;
    // The key is created before the other connection takes the lock, so only the later value write
    // has to wait.
    const HKEY key = Create(u"Comm\\NRXQB7TX1\\Parms");
    // The open transaction with a write in it holds the hive's single write lock until
    // CommitTransaction.
    ASSERT_EQ(other->BeginTransaction(), ERROR_SUCCESS);
    ASSERT_EQ(other->RegSetValueExW(HKEY_LOCAL_MACHINE, u"Held", REG_NONE, nullptr, 0),
              ERROR_SUCCESS);
    std::atomic<int> notices = 0;
    reg_->SetBusyNotice([&] { ++notices; });
    std::atomic<bool> done = false;
    LONG rc = -1;
    // rc is read only after join, so the thread's write to it is seen; done is atomic because it
    // is checked while the thread still runs.
    std::thread writer([&] {
        rc = SetDwordValue(*reg_, key, u"DriverVersion", 9);
        done = true;
    });
    // After 600 ms the writer must still be blocked: giving up with a busy error would have set
    // done.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_FALSE(done);
    ASSERT_EQ(other->CommitTransaction(), ERROR_SUCCESS);
    writer.join();
    EXPECT_EQ(rc, ERROR_SUCCESS);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(Dword(*reg_, u"Comm\\NRXQB7TX1\\Parms", u"DriverVersion"), 9u);
    reg_->RegCloseKey(key);
}

// Read-only media: the write is refused as the registry refuses a key opened for reading.
TEST_F(SqliteHive, ReadOnlyHiveReportsAccessDeniedAndKeepsItsValues) {
    test::SetDword(*reg_, u"Comm\\GlobalConfig", u"FCCtest", 0);
    std::string error;
    // A second, read-only connection on the file that reg_ still holds open read-write.
    auto readOnly = SqliteRegistry::Open(dir_.path() / "registry.db", &error,
                                         SqliteRegistry::Access::kReadOnly);
    ASSERT_NE(readOnly, nullptr) << error;
    EXPECT_EQ(Dword(*readOnly, u"Comm\\GlobalConfig", u"FCCtest"), 0u);
    HKEY key = 0;
    ASSERT_EQ(readOnly->RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Comm\\GlobalConfig", &key),
              ERROR_SUCCESS);
    // The key opened fine for reading, but any write through it, a value or a new key, must fail
    // with ERROR_ACCESS_DENIED.
    EXPECT_EQ(test::SetDwordValue(*readOnly, key, u"FCCtest", 1), ERROR_ACCESS_DENIED);
    HKEY created = 0;
    EXPECT_EQ(readOnly->RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Comm\\New", &created),
              ERROR_ACCESS_DENIED);
    readOnly->RegCloseKey(key);
    // Reading through the read-write connection shows the refused write left the stored value as
    // it was.
    EXPECT_EQ(Dword(*reg_, u"Comm\\GlobalConfig", u"FCCtest"), 0u);
}

// The stamp that lets an open skip the full check holds while only the registry has written
// the hive (its commits and its closes, from any number of connections) and is lost to
// anything else, even a change that puts the file's modification time back.
TEST(HiveStamp, HoldsOnlyWhileTheRegistryAloneWritesTheHive) {
    using Registry = std::unique_ptr<SqliteRegistry>;
    using Step = std::function<void(const std::filesystem::path& hive, Registry& reg)>;
    // Resetting the pointer destroys the connection, which closes the hive.
    const auto close = [](const std::filesystem::path&, Registry& reg) { reg.reset(); };
    const struct {
        const char* name;
        Step step;
        bool stamped;
    } cases[] = {
        {"open, after its own commits", [](const auto&, Registry&) {}, true},
        {"closed cleanly", close, true},
        {"written by a second connection, then both closed",
         [&](const std::filesystem::path& hive, Registry& reg) {
             std::string error;
             // A second registry connection writes and closes before the first one closes; both
             // are the registry's own writes, so the stamp must still hold.
             auto other = SqliteRegistry::Open(hive, &error);
             ASSERT_NE(other, nullptr) << error;
             test::SetDword(*other, u"Comm\\Other", u"Value", 2);
             other.reset();
             close(hive, reg);
         },
         true},
        {"written by another program",
         [&](const std::filesystem::path& hive, Registry& reg) {
             close(hive, reg);
             // Plain SQLite, not the registry, rewrites every row's type, so the stamp must be
             // lost.
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open(hive.c_str(), &db), SQLITE_OK);
             EXPECT_EQ(
                 sqlite3_exec(db, "UPDATE \"values\" SET type = 3", nullptr, nullptr, nullptr),
                 SQLITE_OK);
             sqlite3_close(db);
         },
         false},
        {"a byte changed in place with its modification time put back",
         [&](const std::filesystem::path& hive, Registry& reg) {
             close(hive, reg);
             // One byte past the first 4096 is overwritten, then the access and modification times
             // saved before are put back, so only the contents differ and a stamp resting on the
             // time alone would wrongly hold.
             struct stat before {};
             ASSERT_EQ(stat(hive.c_str(), &before), 0);
             {
                 std::fstream file(hive, std::ios::in | std::ios::out | std::ios::binary);
                 file.seekp(4096 + 100);
                 file.put('\x5a');
             }
             const timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(utimensat(AT_FDCWD, hive.c_str(), times, 0), 0);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new directory and hive, so no case sees another's changes.
        test::TempDir dir;
        const std::filesystem::path hive = dir.path() / "registry.db";
        std::string error;
        Registry reg = SqliteRegistry::Open(hive, &error);
        ASSERT_NE(reg, nullptr) << error;
        // A registry write before the step gives the stamp something to hold or lose.
        test::SetDword(*reg, u"Comm\\GlobalConfig", u"FCCtest", 1);
        c.step(hive, reg);
        EXPECT_EQ(HiveStamp(hive).Matches(), c.stamped);
    }
}

}  // namespace
}  // namespace ktp
