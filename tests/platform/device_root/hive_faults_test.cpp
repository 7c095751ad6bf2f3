// The hive under faults, through the tools: a full file system (a file size limit), a
// read-only root, a corrupted page, a schema someone else added to, and what an interrupted
// first use leaves. Each fault is reported in one line and nothing is half-written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "card/control_codes.h"
#include "platform/registry/linux/sqlite_registry.h"
#include "root_tools.h"
#include "support/hive_values.h"
#include "support/recording_driver.h"
#include "support/registry_keys.h"
#include "support/temp_dir.h"

namespace ktp::test {
namespace {

const std::vector<std::string> kStage = {"stage", "1", "12", "36", "0", "60"};

// A new handheld's root, seeded.
std::filesystem::path SeededRoot(const TempDir& dir) {
    const std::filesystem::path root = dir.path() / "handheld";
    const ProgramResult run = MakeRoot(root);
    EXPECT_EQ(run.exitCode, 0) << run.Both();
    return root;
}

std::vector<std::string> With(const char* program, std::vector<std::string> args) {
    args.insert(args.begin(), program);
    return args;
}

bool Sql(const std::filesystem::path& hive, const char* sql) {
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open(hive.c_str(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The file system fills up while the hive is in use: another connection keeps the hive's
// write-ahead log, and ktp-diag may not grow any file past the log's present size.
TEST(HiveFaults, FullFileSystemFailsTheStageWithNothingStored) {
    TempDir dir;
    const std::filesystem::path root = SeededRoot(dir);
    std::string error;
    auto hive = SqliteRegistry::Open(root / "registry.db", &error);
    ASSERT_NE(hive, nullptr) << error;
    for (int i = 0; i < 8; ++i) {  // a log of some size, so that ktp-diag needs no new pages
        SetValue(*hive, u"Scratch", u"Filler" + std::u16string(1, static_cast<char16_t>(u'A' + i)),
                 REG_BINARY, std::vector<uint8_t>(4000, static_cast<uint8_t>(i)));
    }
    // Room for less than one more page of the log: the first write that needs it is cut
    // short, as on a disk that has just filled up.
    const std::string limit =
        std::to_string(std::filesystem::file_size(root / "registry.db-wal") + 100);
    RecordingDriver driver(root);  // a test that was not stored is announced to nobody

    const ProgramResult run = ShellOn(root, "trap '' XFSZ && exec prlimit --fsize=" + limit + ":" +
                                                limit + " \"$KTP_DIAG\" stage 1 12 36 0 60");
    EXPECT_EQ(run.exitCode, 1) << run.Both();
    EXPECT_TRUE(Contains(run.err,
                         "ktp-diag: stage: the handheld's registry could not be written: There "
                         "is not enough space on the disk. (error 112); nothing was stored"))
        << run.err;
    EXPECT_FALSE(Contains(run.out, "\"result\": 5")) << run.out;
    // ktp-reg gives the system's text for the code too.
    const ProgramResult add =
        ShellOn(root, "trap '' XFSZ && exec prlimit --fsize=" + limit + ":" + limit +
                          " \"$KTP_REG\" add 'HKLM\\Scratch' /v Big /t REG_BINARY /d " +
                          std::string(16000, 'a') + " /f");
    EXPECT_EQ(add.exitCode, 1) << add.Both();
    EXPECT_EQ(add.err,
              "ktp-reg: cannot set the value in HKEY_LOCAL_MACHINE\\Scratch: There is not enough "
              "space on the disk. (error 112)\n");

    EXPECT_EQ(Dword(*hive, kGlobalConfigKey, u"FCCtest"), 0u);
    EXPECT_EQ(Dword(*hive, kGlobalConfigKey, u"TestChan"), 1u);
    EXPECT_EQ(Dword(*hive, kGlobalConfigKey, u"TestRate"), 2u);
    EXPECT_EQ(Dword(*hive, kTcpIpKey, u"EnableDHCP"), 1u);
    EXPECT_TRUE(driver.Requests().empty());
    hive.reset();
    // With room again the hive is whole and the stage goes through.
    const ProgramResult again = RunOn(root, With(kKtpDiag, kStage));
    EXPECT_EQ(again.exitCode, 0) << again.Both();
    EXPECT_TRUE(Contains(again.out, "\"result\": 5")) << again.out;
    ASSERT_EQ(driver.Requests().size(), 1u);
    EXPECT_EQ(driver.Requests()[0].code, CTL_CONFIG_CHANGED);
}

// A disk that is full before the hive is even opened (its shared memory cannot grow): said
// in the words a full disk has everywhere else, not as "disk I/O error".
TEST(HiveFaults, FullFileSystemAtOpenIsSaidAsAFullDisk) {
    TempDir dir;
    const std::filesystem::path root = SeededRoot(dir);
    for (const char* side : {"registry.db-shm", "registry.db-wal"}) {
        std::filesystem::remove(root / side);
    }
    const ProgramResult run = ShellOn(
        root, "trap '' XFSZ && exec prlimit --fsize=16384 \"$KTP_REG\" query 'HKLM\\Ident'");
    EXPECT_EQ(run.exitCode, 1) << run.Both();
    EXPECT_EQ(run.err, "ktp-reg: cannot prepare registry hive " + (root / "registry.db").string() +
                           ": There is not enough space on the disk. (error 112)\n");
}

// Read-only media: a read-only bind mount of the root in a private mount namespace.
TEST(HiveFaults, ReadOnlyRootIsReadAndChangesAreRefused) {
    if (RunProgram({"unshare", "-rm", "true"}).exitCode != 0) {
        GTEST_SKIP() << "no private mount namespace here (unshare -rm)";
    }
    TempDir dir;
    const std::filesystem::path root = SeededRoot(dir);
    const std::string before = FileText(root / "registry.db");
    const std::string mountReadOnly =
        "mount --bind \"$KTP_ROOT\" \"$KTP_ROOT\" && "
        "mount -o remount,bind,ro \"$KTP_ROOT\" && ";
    const auto inReadOnlyRoot = [&](const std::string& command) {
        return RunProgram({"unshare", "-rm", "sh", "-c", mountReadOnly + command},
                          {"KTP_ROOT=" + root.string(), std::string("KTP_REG=") + kKtpReg,
                           std::string("KTP_DIAG=") + kKtpDiag});
    };

    for (const std::string& reader :
         std::vector<std::string>{"\"$KTP_REG\" query 'HKLM\\Comm\\NRXQB7TX1\\Parms\\Configs'",
                                  "\"$KTP_REG\" export 'HKLM\\Comm\\NRXQB7TX1\\Parms\\Configs' " +
                                      (dir.path() / "configs.reg").string() + " /y",
                                  "\"$KTP_DIAG\" load-config", "\"$KTP_DIAG\" status"}) {
        const ProgramResult run = inReadOnlyRoot(reader);
        EXPECT_EQ(run.exitCode, 0) << reader << "\n" << run.Both();
    }
    EXPECT_TRUE(
        Contains(inReadOnlyRoot("\"$KTP_REG\" query 'HKLM\\Comm\\NRXQB7TX1\\Parms\\Configs'").out,
                 "ActiveConfig"));
    for (const std::string& writer : std::vector<std::string>{
             "\"$KTP_DIAG\" stage 1 12 36 0 60",
             "\"$KTP_REG\" add 'HKLM\\Comm\\NRXQB7TX1\\Parms\\Configs' /v ActiveConfig /t "
             "REG_DWORD /d 7 /f"}) {
        const ProgramResult run = inReadOnlyRoot(writer);
        EXPECT_EQ(run.exitCode, 1) << writer << "\n" << run.Both();
        EXPECT_TRUE(Contains(run.err, "is read-only; only reading")) << run.err;
    }
    EXPECT_EQ(FileText(root / "registry.db"), before);
}

struct Damage {
    const char* name;
    std::function<bool(const std::filesystem::path& hive)> apply;
    const char* message;
};

TEST(HiveFaults, DamagedOrTamperedHiveIsRefusedAndLeftAsItIs) {
    const Damage damages[] = {
        {"a corrupted page",
         [](const auto& hive) {
             std::fstream file(hive, std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(4096 + 8);  // into the cells of the second page
             const std::string junk(200, '\x5a');
             file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
             return static_cast<bool>(file);
         },
         "is damaged"},
        {"a damaged header",
         [](const auto& hive) {
             std::fstream file(hive, std::ios::in | std::ios::out | std::ios::binary);
             file.write("Not a hive at all", 16);  // over "SQLite format 3"
             return static_cast<bool>(file);
         },
         "is damaged (file is not a database)"},
        {"a trigger of someone else's",
         [](const auto& hive) {
             return Sql(hive, "CREATE TRIGGER spy AFTER UPDATE ON \"values\" BEGIN SELECT 1; END");
         },
         "holds tables, views or triggers that are not the registry's"},
        {"a view of someone else's",
         [](const auto& hive) { return Sql(hive, "CREATE VIEW peek AS SELECT * FROM keys"); },
         "holds tables, views or triggers that are not the registry's"},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        TempDir dir;
        const std::filesystem::path root = SeededRoot(dir);
        ASSERT_TRUE(damage.apply(root / "registry.db"));
        const std::string before = FileText(root / "registry.db");
        for (const auto& args : {With(kKtpDiag, {"load-config"}), With(kKtpDiag, kStage),
                                 With(kKtpReg, {"query", kConfigsKey})}) {
            const ProgramResult run = RunOn(root, args);
            EXPECT_EQ(run.exitCode, 1) << args[0] << " " << args[1] << "\n" << run.Both();
            EXPECT_TRUE(Contains(run.err, damage.message)) << run.err;
            EXPECT_TRUE(Contains(run.err,
                                 "; restore it from a copy, or remove it to have the "
                                 "device root seeded anew\n"))
                << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
        EXPECT_EQ(FileText(root / "registry.db"), before);
    }
}

// The page numbers the hive's write-ahead log holds frames of.
std::set<uint32_t> PagesInLog(const std::filesystem::path& hive, uint32_t pageSize) {
    const std::string log = FileText(hive.string() + "-wal");
    std::set<uint32_t> pages;
    constexpr size_t kLogHeader = 32, kFrameHeader = 24;
    for (size_t at = kLogHeader; at + kFrameHeader <= log.size(); at += kFrameHeader + pageSize) {
        const auto* b = reinterpret_cast<const unsigned char*>(log.data() + at);
        pages.insert((uint32_t{b[0]} << 24) | (b[1] << 16) | (b[2] << 8) | b[3]);
    }
    return pages;
}

// Overwrites the cells of a b-tree page of the file that the log does not hold a newer copy
// of (the one that would be read), so that only the file's own copy is damaged.
bool DamageAPageOutsideTheLog(const std::filesystem::path& hive) {
    constexpr uint32_t kPageSize = 4096;
    const std::string file = FileText(hive);
    const std::set<uint32_t> logged = PagesInLog(hive, kPageSize);
    for (uint32_t page = 2; page * kPageSize <= file.size(); ++page) {
        const size_t start = (page - 1) * size_t{kPageSize};
        const unsigned char type = static_cast<unsigned char>(file[start]);
        const bool btree = type == 0x02 || type == 0x05 || type == 0x0a || type == 0x0d;
        if (!btree || logged.count(page) > 0) continue;
        std::fstream out(hive, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(static_cast<std::streamoff>(start + 8));
        const std::string junk(200, '\x5a');
        out.write(junk.data(), static_cast<std::streamsize>(junk.size()));
        return static_cast<bool>(out);
    }
    return false;
}

// The full check is skipped on a hive just as the registry left it; a page damaged after a
// clean close, or after a writer was killed with its log not folded in, must still be found.
TEST(HiveFaults, PageDamagedAfterACleanCloseOrAKillIsRefused) {
    const std::pair<const char*, std::function<void(const std::filesystem::path& root)>> ends[] = {
        {"a clean close after a write",
         [](const auto& root) {
             const ProgramResult add = RunOn(root, {kKtpReg, "add", kConfigsKey, "/v", "Extra",
                                                    "/t", "REG_DWORD", "/d", "7", "/f"});
             EXPECT_EQ(add.exitCode, 0) << add.Both();
             EXPECT_FALSE(std::filesystem::exists(root / "registry.db-wal"));
         }},
        {"a writer killed with its log unfolded",
         [](const auto& root) {
             int ready[2];
             ASSERT_EQ(pipe(ready), 0);
             const pid_t child = fork();
             ASSERT_GE(child, 0);
             if (child == 0) {
                 std::string error;
                 auto hive = SqliteRegistry::Open(root / "registry.db", &error);
                 if (!hive) _exit(1);
                 // A value of a key that is there: the keys' pages stay in the file alone.
                 SetDword(*hive, u"Comm\\NRXQB7TX1\\Parms\\Configs", u"Extra", 7);
                 (void)!write(ready[1], "k", 1);
                 pause();
                 _exit(0);
             }
             close(ready[1]);
             char byte = 0;
             EXPECT_EQ(read(ready[0], &byte, 1), 1);
             close(ready[0]);
             kill(child, SIGKILL);
             waitpid(child, nullptr, 0);
             EXPECT_GT(std::filesystem::file_size(root / "registry.db-wal"), 0u);
         }},
    };
    for (const auto& [name, end] : ends) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::filesystem::path root = SeededRoot(dir);
        end(root);
        ASSERT_TRUE(DamageAPageOutsideTheLog(root / "registry.db"));
        for (const auto& args : {With(kKtpReg, {"query", kConfigsKey}),
                                 With(kKtpDiag, {"load-config"}), With(kKtpDiag, kStage)}) {
            const ProgramResult run = RunOn(root, args);
            EXPECT_EQ(run.exitCode, 1) << args[0] << " " << args[1] << "\n" << run.Both();
            EXPECT_TRUE(Contains(run.err, "is damaged")) << run.err;
        }
    }
}

// The hive file's bytes, "(none)" when there is none.
std::string Hive(const std::filesystem::path& root) {
    const std::filesystem::path hive = root / "registry.db";
    return std::filesystem::exists(hive) ? FileText(hive) : "(none)";
}

// An interrupted first use leaves an empty or schema-less hive and seed files. A program
// that only reads names the hive and changes nothing; the next program that changes the
// registry seeds the root and clears the seed files away.
TEST(HiveFaults, UnseededHiveIsSeededOnlyByAChangeAndStaleSeedFilesGo) {
    const struct {
        const char* name;
        std::function<bool(const std::filesystem::path&)> leave;
        const char* state;
    } leftovers[] = {
        {"no file", [](const auto&) { return true; }, " is missing; "},
        {"an empty file", [](const auto& hive) { return static_cast<bool>(std::ofstream(hive)); },
         " is empty; "},
        {"a database without a schema",
         [](const auto& hive) { return Sql(hive, "CREATE TABLE t(x); DROP TABLE t"); },
         " is empty; "},
    };
    for (const auto& leftover : leftovers) {
        SCOPED_TRACE(leftover.name);
        TempDir dir;
        const std::filesystem::path root = dir.path() / "handheld";
        std::filesystem::create_directories(root / "dev");
        std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        ASSERT_TRUE(leftover.leave(root / "registry.db"));
        std::ofstream(root / "registry.db.seed-x1Y2z3") << "half a seed";
        std::ofstream(root / "registry.db.seed-x1Y2z3-wal") << "its log";
        const std::string before = Hive(root);

        for (const auto& args :
             {With(kKtpReg, {"query", kConfigsKey}),
              With(kKtpReg, {"export", kConfigsKey, (dir.path() / "out.reg").string()}),
              With(kKtpDiag, {"status"})}) {
            const ProgramResult read = RunOn(root, args);
            EXPECT_EQ(read.exitCode, 1) << args[0] << " " << args[1] << "\n" << read.Both();
            EXPECT_TRUE(Contains(read.err, "registry hive " + (root / "registry.db").string() +
                                               leftover.state +
                                               "a program that only reads never seeds one"))
                << read.err;
        }
        EXPECT_EQ(Hive(root), before) << "a reader changed the hive";

        const ProgramResult change = MakeRoot(root);
        EXPECT_EQ(change.exitCode, 0) << change.Both();
        const ProgramResult query = RunOn(root, {kKtpReg, "query", kConfigsKey});
        EXPECT_TRUE(Contains(query.out, "ActiveConfig    REG_DWORD    0x1")) << query.Both();
        for (const auto& entry : std::filesystem::directory_iterator(root)) {
            EXPECT_FALSE(Contains(entry.path().filename().string(), "seed")) << entry.path();
        }
    }
}

// A root in use (a test record, an open test or a test journal with something in it) whose
// hive is gone or emptied is never seeded anew: the handheld's own values would vanish
// without a word. Every program refuses and names the files.
TEST(HiveFaults, RootInUseWithoutItsHiveIsRefusedByEveryProgram) {
    const struct {
        const char* history;
        bool emptied;  // else removed
    } cases[] = {
        {"test-record.jsonl", true},
        {"test-record.jsonl.open", false},
        {"test-journal.jsonl", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.history);
        TempDir dir;
        const std::filesystem::path root = SeededRoot(dir);
        const std::filesystem::path hive = root / "registry.db";
        std::ofstream(root / c.history) << "{\"mode\": \"Tx\"}\n";
        if (c.emptied) {
            std::ofstream{hive};
        } else {
            std::filesystem::remove(hive);
        }
        const std::string state = c.emptied ? " is empty" : " is missing";
        for (const auto& args :
             {With(kKtpReg, {"query", kConfigsKey}), With(kKtpReg, {"add", kConfigsKey, "/f"}),
              With(kKtpDiag, kStage), With(kKtpTerm, {"--script", "-"})}) {
            const ProgramResult run = RunOn(root, args);
            EXPECT_EQ(run.exitCode, 1) << args[0] << " " << args[1] << "\n" << run.Both();
            EXPECT_TRUE(Contains(run.err, "registry hive " + hive.string() + state)) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
        // The changing programs name what shows the root is in use.
        const ProgramResult add = RunOn(root, With(kKtpReg, {"add", kConfigsKey, "/f"}));
        EXPECT_TRUE(Contains(add.err, "is in use (it holds " + (root / c.history).string() + ")"))
            << add.err;
        EXPECT_EQ(Hive(root), c.emptied ? "" : "(none)") << "the hive was seeded anew";
    }
}

}  // namespace
}  // namespace ktp::test
